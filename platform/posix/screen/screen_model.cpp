/*
 * Keeps the screen as a ring of rows, each split into cells stored one by one and an end that is a
 * single repeated cell with a single mark. A write first turns as much of the end as it needs into
 * stored cells, changes them, sets their marks and passes the number of newly set marks to
 * note_marks. The totals and bounds kept there stay right only if each cell is counted once, so
 * marks are counted before they are overwritten. clean_row takes a row's marks out of the totals
 * again, and shift_up relies on it before it turns the ring.
 */
#include "platform/posix/screen/screen_model.h"

#include <algorithm>

namespace posix_console {

ScreenModel::ScreenModel(int width, int height)
    : width_(width),
      height_(height),
      rows_(static_cast<std::size_t>(height)),
      first_marked_row_(height) {}

// Storage only grows, and cells and marks grow together, so one size check serves both. Growing
// can move the storage, so a pointer into the row has to be taken after this call.
void ScreenModel::make_room(StoredRow& row, int end) {
    const auto stored = static_cast<std::size_t>(end);
    if (row.cells.size() < stored) {
        row.cells.resize(stored);
        row.marks.resize(stored);
    }
}

// Changes how the row is held, not what it shows: with the end at column 3 and end 8, columns 3 to
// 7 become stored copies and the row end starts at 8.
void ScreenModel::spell_out(std::size_t slot, int end) {
    StoredRow& row = rows_[slot];
    RowEnd& e = row.end;
    if (e.from >= end) return;
    make_room(row, end);
    std::fill(row.cells.begin() + e.from, row.cells.begin() + end, e.cell);
    // The copies inherit the end's mark, so the row's mark count stays true without a call to
    // note_marks.
    std::fill(row.marks.begin() + e.from, row.marks.begin() + end, e.marked ? 1 : 0);
    e.from = end;
}

// The cells must be stored already. The totals are not touched here: the caller has to hand the
// result to note_marks.
int ScreenModel::mark_stored(std::size_t slot, int first, int end) {
    // Counted in a loop of their own: a fill of a whole row is a few
    // instructions a cell.
    std::uint8_t* marks = rows_[slot].marks.data() + first;
    const int n = end - first;
    int added = 0;
    for (int k = 0; k < n; ++k) added += marks[k] == 0;
    std::fill_n(marks, n, 1);
    return added;
}

void ScreenModel::note_marks(int y, int first, int last, int added) {
    // With nothing newly marked, the cells lie within the bounds already.
    if (added == 0) return;
    if (marked_ == 0) {
        first_marked_row_ = y;
        last_marked_row_ = y;
    } else {
        first_marked_row_ = std::min(first_marked_row_, y);
        last_marked_row_ = std::max(last_marked_row_, y);
    }
    RowMarks& r = rows_[row_slot(y)].marked;
    // An unmarked row rests at first 0 and last -1, so taking the minimum would wrongly pull first
    // to column 0; the bounds are set outright instead.
    if (r.count == 0) {
        r.first = first;
        r.last = last;
    } else {
        r.first = std::min(r.first, first);
        r.last = std::max(r.last, last);
    }
    r.count += added;
    marked_ += static_cast<std::size_t>(added);
}

void ScreenModel::clean_row(int y) {
    // set_recent_attribute changes a cell without marking it, counting on the mark being there.
    // Once the marks are dropped such a change would never be drawn, so the run is forgotten
    // first.
    forget_recent_run();
    StoredRow& row = rows_[row_slot(y)];
    RowMarks& r = row.marked;
    if (r.count == 0) return;
    RowEnd& e = row.end;
    // Marks at or after e.from are leftovers that mean nothing. With columns 2 to 79 marked and
    // the end at 10, only 2 to 9 are cleared one by one, and e.marked covers the rest.
    const int stored_last = std::min(r.last, e.from - 1);
    if (r.first <= stored_last) std::fill(row.marks.begin() + r.first, row.marks.begin() + stored_last + 1, 0);
    e.marked = false;
    marked_ -= static_cast<std::size_t>(r.count);
    r = RowMarks{};
    // The screen's bounds are reset only when the last mark goes; until then they may take in rows
    // that are clean.
    if (marked_ == 0) {
        first_marked_row_ = height_;
        last_marked_row_ = -1;
    }
}

void ScreenModel::mark_all_dirty() {
    forget_recent_run();
    for (StoredRow& row : rows_) {
        std::fill_n(row.marks.begin(), row.end.from, 1);
        row.end.marked = true;
        row.marked = RowMarks{0, width_ - 1, width_};
    }
    marked_ = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    first_marked_row_ = 0;
    last_marked_row_ = height_ - 1;
}

// With a width of 80, an unmarked row end at 10 and a uniform run from column 4 to the edge, f
// runs on cells 4 to 9 and once on the end, which adds 70 to both done and added.
template <bool same_for_every_cell, typename F>
std::size_t ScreenModel::for_cells(int x, int y, std::size_t count, F f) {
    forget_recent_run();
    if (!contains(x, y)) return 0;
    std::size_t done = 0;
    for (; y < height_ && done < count; ++y, x = 0) {
        const std::size_t slot = row_slot(y);
        const int first = x;
        const int end = row_part_end(x, count - done);
        RowEnd& e = rows_[slot].end;
        const bool to_row_end = same_for_every_cell && end == width_;
        // A uniform run starting inside the row end splits it at its first column, so that the
        // cells to the left keep their old value. A run that stops short of the edge, or differs
        // by cell, needs all its cells stored.
        spell_out(slot, to_row_end ? first : end);
        const int stored_end = to_row_end ? e.from : end;
        // Taken after spell_out, which may have moved the storage.
        Cell* cell = rows_[slot].cells.data();
        for (; x < stored_end; ++x, ++done) f(cell[x], done);
        int added = mark_stored(slot, first, stored_end);
        if (to_row_end) {
            f(e.cell, done);
            done += static_cast<std::size_t>(width_ - e.from);
            if (!e.marked) added += width_ - e.from;
            // The merge below needs this: from first on, stored cells and end are now all marked,
            // so they can share one mark. It stops at first because marks further left may differ.
            e.marked = true;
            // Stored cells now like the row end become part of it.
            while (e.from > first && cell[e.from - 1] == e.cell) --e.from;
        }
        note_marks(y, first, end - 1, added);
    }
    return done;
}

std::size_t ScreenModel::fill_attribute(int x, int y, std::size_t count, std::uint16_t attr) {
    return for_cells<true>(x, y, count, [attr](Cell& c, std::size_t) { c.attr = attr; });
}

std::size_t ScreenModel::fill_character(int x, int y, std::size_t count, char16_t ch) {
    return for_cells<true>(x, y, count, [ch](Cell& c, std::size_t) { c.ch = ch; });
}

std::size_t ScreenModel::write_characters(int x, int y, const char16_t* chars, std::size_t count) {
    // for_cells's walk, with the cells a run takes from a row end stored
    // whole in one pass (the end's attribute, the run's character) rather
    // than spelled out first and then written over: text written on a row
    // that scrolled in is all such cells.
    forget_recent_run();
    if (!contains(x, y)) return 0;
    const int first_x = x;
    const int first_y = y;
    std::size_t done = 0;
    for (; y < height_ && done < count; ++y, x = 0) {
        const std::size_t slot = row_slot(y);
        const int first = x;
        const int end = row_part_end(x, count - done);
        spell_out(slot, first);
        StoredRow& row = rows_[slot];
        // This gives room without moving row.end.from, which still tells below which cells were
        // stored before.
        make_room(row, end);
        // Stored already from first to stored_end, the row end's after.
        const int stored_end = std::min(end, row.end.from);
        const char16_t* text = chars + done;
        Cell* cell = row.cells.data() + first;
        for (int k = 0; k < stored_end - first; ++k) cell[k].ch = text[k];
        // For five characters at column 8 with the end at 10, cells 8 and 9 keep their own
        // attributes, 10 to 12 take the end's, and the end then starts at 13.
        const std::uint16_t attr = row.end.cell.attr;
        for (int k = stored_end - first; k < end - first; ++k) cell[k] = Cell{text[k], attr};
        int added = mark_stored(slot, first, stored_end);
        std::fill(row.marks.begin() + stored_end, row.marks.begin() + end, 1);
        // Cells taken from the end are counted by the end's mark, since whatever marks held in
        // their places was stale.
        if (!row.end.marked) added += end - stored_end;
        // A write wholly before the row end must not pull the end back over stored cells.
        row.end.from = std::max(row.end.from, end);
        note_marks(y, first, end - 1, added);
        done += static_cast<std::size_t>(end - first);
    }
    // Only a run that fitted into its first row is remembered. The pointer is to column 0, so the
    // run's cells are indexed by screen column.
    if (done > 0 && done <= static_cast<std::size_t>(width_ - first_x)) {
        recent_ = RecentRun{first_y, first_x, first_x + static_cast<int>(done), rows_[row_slot(first_y)].cells.data()};
    }
    return done;
}

std::size_t ScreenModel::write_attribute_cells(int x, int y, const std::uint16_t* attrs,
                                               std::size_t count) {
    // Each cell gets its own attribute, so the row end cannot be changed as one; i runs on across
    // rows.
    return for_cells<false>(x, y, count, [attrs](Cell& c, std::size_t i) { c.attr = attrs[i]; });
}

void ScreenModel::set_cell(int x, int y, Cell cell) {
    forget_recent_run();
    if (!contains(x, y)) return;
    const std::size_t slot = row_slot(y);
    // Stores the cell itself too, so the references taken next are to a live cell and mark.
    spell_out(slot, x + 1);
    rows_[slot].cells[static_cast<std::size_t>(x)] = cell;
    mark(x, y, rows_[slot].marks[static_cast<std::size_t>(x)]);
}

namespace {

// Narrows r even when the result is empty. Edges are inclusive: columns 0 to 79 against 80 to 90
// give left 80 and right 79, hence false.
bool intersect(Rect& r, const Rect& with) {
    r.left = std::max(r.left, with.left);
    r.top = std::max(r.top, with.top);
    r.right = std::min(r.right, with.right);
    r.bottom = std::min(r.bottom, with.bottom);
    return r.left <= r.right && r.top <= r.bottom;
}

bool inside(const Rect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

bool ScreenModel::scroll(Rect source, const Rect* clip, int dest_x, int dest_y, Cell fill) {
    const Rect buffer{0, 0, width_ - 1, height_ - 1};
    // The destination origin belongs to the source's top-left corner as
    // given; clipping the source to the buffer moves the origin with it.
    int dx = dest_x - source.left;
    int dy = dest_y - source.top;
    if (!intersect(source, buffer)) return false;
    Rect limit = buffer;
    // A clip that misses the buffer is a successful move that changes nothing.
    if (clip != nullptr && !intersect(limit, *clip)) return true;

    // Source and destination may overlap, so the block is copied out before any cell is written.
    std::vector<Cell> moved;
    moved.reserve(static_cast<std::size_t>(source.right - source.left + 1) *
                  static_cast<std::size_t>(source.bottom - source.top + 1));
    for (int y = source.top; y <= source.bottom; ++y)
        for (int x = source.left; x <= source.right; ++x) moved.push_back(at(x, y));

    const Rect dest{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy};
    for (int y = source.top; y <= source.bottom; ++y)
        for (int x = source.left; x <= source.right; ++x)
            if (inside(limit, x, y) && !inside(dest, x, y)) set_cell(x, y, fill);

    // i advances for skipped cells as well, keeping moved in step with the destination.
    std::size_t i = 0;
    for (int y = dest.top; y <= dest.bottom; ++y)
        for (int x = dest.left; x <= dest.right; ++x, ++i)
            if (contains(x, y) && inside(limit, x, y)) set_cell(x, y, moved[i]);
    return true;
}

// Only decides and changes nothing. In an 80 by 25 buffer, rows 1 to 24 moved to row 0 at full
// width give 1.
int ScreenModel::whole_screen_shift(Rect source, const Rect* clip, int dest_x, int dest_y) const {
    int n = source.top - dest_y;
    bool full_width = source.left <= 0 && source.right >= width_ - 1 && dest_x == source.left;
    bool to_bottom = source.bottom >= height_ - 1 && dest_y == 0;
    bool unclipped = clip == nullptr || (clip->left <= 0 && clip->top <= 0 &&
                                         clip->right >= width_ - 1 && clip->bottom >= height_ - 1);
    if (source.left != 0 || !full_width || !to_bottom || !unclipped) return 0;
    if (n < 1 || n >= height_) return 0;
    return n;
}

void ScreenModel::shift_up(int n, Cell fill) {
    forget_recent_run();
    n = std::clamp(n, 0, height_);
    // The n rows at the top leave with their marks and come back as the
    // bottom rows, filled and marked.
    for (int y = 0; y < n; ++y) clean_row(y);
    // The leaving rows had to be cleaned before this, as row_slot depends on top_. With height 25,
    // top_ 20 and n 7 the start wraps to 2; n equal to height_ leaves it where it was.
    top_ = static_cast<int>(row_slot(n));
    if (marked_ > 0) {
        // The first bound may still name a row that has just left, so it stops at 0. A mark that
        // remains lies at row n or below, so the last bound cannot fall under 0.
        first_marked_row_ = std::max(first_marked_row_ - n, 0);
        last_marked_row_ -= n;
    }
    for (int y = height_ - n; y < height_; ++y) {
        // An end at column 0 makes all the stored cells stale without touching them. clean_row
        // left the count at 0, so all width_ cells are newly marked.
        rows_[row_slot(y)].end = RowEnd{0, fill, true};
        note_marks(y, 0, width_ - 1, width_);
    }
}

}  // namespace posix_console
