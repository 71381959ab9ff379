/*
 * Holds the screen as one flat array of cells, row after row, with a dirty flag for each cell and
 * another for each row. A write turns its start into an array index and runs on from there, so it
 * passes into following rows without any row logic and is cut off at the array's end. Each changed
 * cell goes through mark, which keeps the two kinds of flag in agreement. Block moves are built on
 * set_cell, while shift_up moves cells and flags together so that undrawn changes stay with their
 * text.
 */
#include "platform/posix/screen_model.h"

#include <algorithm>

namespace posix_console {

// dirty_ takes its size from cells_, so cells_ has to be declared before it in the class.
ScreenModel::ScreenModel(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      dirty_(cells_.size(), false),
      row_dirty_(static_cast<std::size_t>(height), false) {}

// The row follows from the index: with a width of 80, cell 165 lies in row 2.
void ScreenModel::mark(std::size_t i) {
    dirty_[i] = true;
    row_dirty_[i / static_cast<std::size_t>(width_)] = true;
}

// Clears the cell flags along with the row flag; clearing just one would leave the two in
// disagreement. y is not checked.
void ScreenModel::clean_row(int y) {
    std::fill_n(dirty_.begin() + static_cast<std::ptrdiff_t>(index(0, y)), width_, false);
    row_dirty_[y] = false;
}

void ScreenModel::mark_all_dirty() {
    std::fill(dirty_.begin(), dirty_.end(), true);
    std::fill(row_dirty_.begin(), row_dirty_.end(), true);
}

std::size_t ScreenModel::fill_attribute(int x, int y, std::size_t count, std::uint16_t attr) {
    if (!contains(x, y)) return 0;
    std::size_t first = index(x, y);
    // Comparing count with the cells left, rather than adding it to first, cannot overflow. In an
    // 80 by 25 buffer a start at (70, 24) leaves 10 cells, so a count of 50 is cut to 10.
    std::size_t n = std::min(count, cells_.size() - first);
    for (std::size_t i = first; i < first + n; ++i) {
        cells_[i].attr = attr;
        mark(i);
    }
    return n;
}

std::size_t ScreenModel::fill_character(int x, int y, std::size_t count, char16_t ch) {
    if (!contains(x, y)) return 0;
    std::size_t first = index(x, y);
    std::size_t n = std::min(count, cells_.size() - first);
    for (std::size_t i = first; i < first + n; ++i) {
        // The attribute stays, so text can be replaced without losing its colours.
        cells_[i].ch = ch;
        mark(i);
    }
    return n;
}

// Reads no more than the returned number of characters from chars; a start outside the buffer
// reads none.
std::size_t ScreenModel::write_characters(int x, int y, const char16_t* chars, std::size_t count) {
    if (!contains(x, y)) return 0;
    std::size_t first = index(x, y);
    std::size_t n = std::min(count, cells_.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
        cells_[first + i].ch = chars[i];
        mark(first + i);
    }
    return n;
}

std::size_t ScreenModel::write_attributes(int x, int y, const std::uint16_t* attrs,
                                          std::size_t count) {
    if (!contains(x, y)) return 0;
    std::size_t first = index(x, y);
    std::size_t n = std::min(count, cells_.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
        cells_[first + i].attr = attrs[i];
        mark(first + i);
    }
    return n;
}

void ScreenModel::set_cell(int x, int y, Cell cell) {
    if (!contains(x, y)) return;
    cells_[index(x, y)] = cell;
    // Marked even when the new cell equals the old one.
    mark(index(x, y));
}

namespace {

// r is changed even when false is returned, so callers must not go on using it then.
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
    // The two early exits differ: a source outside the buffer is a failure, while a clip that
    // misses it is a success with nothing to do.
    if (!intersect(source, buffer)) return false;
    Rect limit = buffer;
    if (clip != nullptr && !intersect(limit, *clip)) return true;

    // The copy is taken before the fill and the writes, either of which could overwrite source
    // cells in an overlapping move.
    std::vector<Cell> moved;
    moved.reserve(static_cast<std::size_t>(source.right - source.left + 1) *
                  static_cast<std::size_t>(source.bottom - source.top + 1));
    for (int y = source.top; y <= source.bottom; ++y)
        for (int x = source.left; x <= source.right; ++x) moved.push_back(at(x, y));

    // For a source from column -2 sent to column 5, dx is 7, so the clipped source's column 0
    // lands on column 7.
    const Rect dest{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy};
    for (int y = source.top; y <= source.bottom; ++y)
        for (int x = source.left; x <= source.right; ++x)
            if (inside(limit, x, y) && !inside(dest, x, y)) set_cell(x, y, fill);

    std::size_t i = 0;
    for (int y = dest.top; y <= dest.bottom; ++y)
        for (int x = dest.left; x <= dest.right; ++x, ++i)
            if (contains(x, y) && inside(limit, x, y)) set_cell(x, y, moved[i]);
    return true;
}

int ScreenModel::whole_screen_shift(Rect source, const Rect* clip, int dest_x, int dest_y) const {
    int n = source.top - dest_y;
    bool full_width = source.left <= 0 && source.right >= width_ - 1 && dest_x == source.left;
    bool to_bottom = source.bottom >= height_ - 1 && dest_y == 0;
    bool unclipped = clip == nullptr || (clip->left <= 0 && clip->top <= 0 &&
                                         clip->right >= width_ - 1 && clip->bottom >= height_ - 1);
    // Any doubt gives 0. As dest_y must be 0, n equals the source's top row.
    if (source.left != 0 || !full_width || !to_bottom || !unclipped) return 0;
    if (n < 1 || n >= height_) return 0;
    return n;
}

// Needs n from 1 to height_, which the non-zero results of whole_screen_shift satisfy. Copying
// forwards suits the overlap, since the destination starts before the source.
void ScreenModel::shift_up(int n, Cell fill) {
    std::size_t offset = static_cast<std::size_t>(n) * static_cast<std::size_t>(width_);
    std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(offset), cells_.end(), cells_.begin());
    std::copy(dirty_.begin() + static_cast<std::ptrdiff_t>(offset), dirty_.end(), dirty_.begin());
    // Row flags move by n and not by offset, as there is one for each row.
    std::copy(row_dirty_.begin() + n, row_dirty_.end(), row_dirty_.begin());
    // With 80 by 25 and n 2, offset is 160, so cells 1840 to 1999 are filled and rows 23 and 24
    // marked.
    for (std::size_t i = cells_.size() - offset; i < cells_.size(); ++i) {
        cells_[i] = fill;
        mark(i);
    }
}

}  // namespace posix_console
