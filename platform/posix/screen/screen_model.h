// The console screen buffer as the program sees it: a grid of cells (one
// UTF-16 code unit and one attribute word each) and the cursor. Every cell an
// operation writes is marked for the renderer, which sends the terminal what
// it needs to show the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace posix_console {

// A new console's colours, light grey on black: the terminal shows them in
// its own default colours.
constexpr std::uint16_t default_attribute = 7;

struct Cell {
    char16_t ch = u' ';
    std::uint16_t attr = default_attribute;
    bool operator==(const Cell&) const = default;
};

// Inclusive cell rectangle, 0-based.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

class ScreenModel {
public:
    ScreenModel(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    const Cell& at(int x, int y) const {
        const StoredRow& row = rows_[row_slot(y)];
        return x < row.end.from ? row.cells[static_cast<std::size_t>(x)] : row.end.cell;
    }
    bool dirty(int x, int y) const {
        const StoredRow& row = rows_[row_slot(y)];
        return x < row.end.from ? row.marks[static_cast<std::size_t>(x)] != 0 : row.end.marked;
    }
    bool row_dirty(int y) const { return rows_[row_slot(y)].marked.count > 0; }

    // A row's end, from column `from` on, is one cell repeated, all of it
    // marked or none: a fill, a clear or a scroll does not walk over it, and
    // a row holds storage only for the cells before its end.
    struct RowEnd {
        int from = 0;
        Cell cell;
        bool marked = false;
    };
    const RowEnd& row_end(int y) const { return rows_[row_slot(y)].end; }
    // A row's cells and their marks (0: not marked), one by one from column
    // 0; only those before the row's end are these.
    const Cell* row_cells(int y) const { return rows_[row_slot(y)].cells.data(); }
    const std::uint8_t* row_marks(int y) const { return rows_[row_slot(y)].marks.data(); }
    // The first and last marked column of a marked row.
    int first_marked(int y) const { return rows_[row_slot(y)].marked.first; }
    int last_marked(int y) const { return rows_[row_slot(y)].marked.last; }
    // Marked cells in a row, and in all.
    int marked_in_row(int y) const { return rows_[row_slot(y)].marked.count; }
    std::size_t marked() const { return marked_; }
    // Every marked row lies between these two (first > last: none).
    int first_marked_row() const { return first_marked_row_; }
    int last_marked_row() const { return last_marked_row_; }
    void clean_row(int y);
    void mark_all_dirty();

    int cursor_x = 0;
    int cursor_y = 0;

    // The write operations go on from (x, y) into the following rows and stop
    // at the end of the buffer; each returns the number of cells it wrote.
    std::size_t fill_attribute(int x, int y, std::size_t count, std::uint16_t attr);
    std::size_t fill_character(int x, int y, std::size_t count, char16_t ch);
    std::size_t write_characters(int x, int y, const char16_t* chars, std::size_t count);
    std::size_t write_attributes(int x, int y, const std::uint16_t* attrs, std::size_t count) {
        // The console device sets a run's attributes one cell per call, on
        // cells it has just written: that case is kept to a few instructions.
        if (count != 1 || !contains(x, y)) return write_attribute_cells(x, y, attrs, count);
        StoredRow& row = rows_[row_slot(y)];
        if (x >= row.end.from) return write_attribute_cells(x, y, attrs, count);
        row.cells[static_cast<std::size_t>(x)].attr = attrs[0];
        mark(x, y, row.marks[static_cast<std::size_t>(x)]);
        return 1;
    }
    // Sets the attribute of a cell of the run the last character write
    // wrote within one row, while nothing else has changed the model since
    // (see recent_): the console device sets those attributes one call a
    // cell right after writing the run. For any other cell it does nothing
    // and returns false.
    bool set_recent_attribute(int x, int y, std::uint16_t attr) {
        if (y != recent_.y || x < recent_.first || x >= recent_.end) return false;
        recent_.cells[x].attr = attr;
        return true;
    }
    void set_cell(int x, int y, Cell cell);

    // Moves the source block (clipped to the buffer) to the destination
    // origin; only cells inside the clip block (the whole buffer when null)
    // change, and cells of the source the move leaves uncovered get the fill
    // cell. False when the source lies outside the buffer.
    bool scroll(Rect source, const Rect* clip, int dest_x, int dest_y, Cell fill);

    // The number of rows by which such a scroll moves the whole buffer up
    // (full width, up to the bottom row, nothing clipped away), else 0.
    int whole_screen_shift(Rect source, const Rect* clip, int dest_x, int dest_y) const;

    // Moves every row up by n, rows (and marks) included; the n rows that come
    // in at the bottom hold the fill cell and are marked (each is all one
    // row end).
    void shift_up(int n, Cell fill);

private:
    // The first and last marked column of a row and its marked cells.
    struct RowMarks {
        int first = 0;
        int last = -1;
        int count = 0;
    };
    // A row's cells before its end, one by one, and their marks (0: not
    // marked); there may be more, left from before. What a row holds lies
    // together: a line written at the bottom of a tall screen touches a row
    // last used a screen's height of lines before.
    struct StoredRow {
        std::vector<Cell> cells;
        std::vector<std::uint8_t> marks;
        RowMarks marked;
        RowEnd end;
    };

    // The rows are a ring: a shift moves its start instead of the cells.
    std::size_t row_slot(int y) const {
        int slot = top_ + y;
        return static_cast<std::size_t>(slot < height_ ? slot : slot - height_);
    }
    // Where a walk of `left` cells from column x stops in its row.
    int row_part_end(int x, std::size_t left) const {
        return static_cast<int>(std::min(static_cast<std::size_t>(width_), static_cast<std::size_t>(x) + left));
    }
    // Stores the cells of a row end before column `end` one by one.
    void spell_out(std::size_t slot, int end);
    // Makes room for the cells before column `end` in a row's storage.
    static void make_room(StoredRow& row, int end);
    // Applies f(cell, i) to each cell from (x, y) on for count cells, row by
    // row, up to the end of the buffer, marking each; returns the number of
    // cells. Where f does the same to every cell, a run that reaches a row's
    // end is applied to the row end once.
    template <bool same_for_every_cell, typename F>
    std::size_t for_cells(int x, int y, std::size_t count, F f);
    // Marks the cells first to end - 1 of a row, stored one by one; returns
    // how many were not marked.
    int mark_stored(std::size_t slot, int first, int end);
    // Marks the cell at (x, y), whose mark is m.
    void mark(int x, int y, std::uint8_t& m) {
        if (m != 0) return;
        m = 1;
        note_marks(y, x, x, 1);
    }
    // Records that the cells first to last of row y were marked, added of
    // them for the first time.
    void note_marks(int y, int first, int last, int added);
    std::size_t write_attribute_cells(int x, int y, const std::uint16_t* attrs, std::size_t count);

    // The run of the last character write where it stayed within one row:
    // its cells are stored and marked. Every later operation on the model
    // forgets it (an empty run), but a single stored cell's attribute
    // write, which leaves its cells stored and marked (and the row's
    // storage where it is: cells points into it).
    struct RecentRun {
        int y = -1;
        int first = 0;
        int end = 0;
        Cell* cells = nullptr;
    };
    RecentRun recent_;
    void forget_recent_run() { recent_ = RecentRun{}; }

    int width_;
    int height_;
    int top_ = 0;
    std::vector<StoredRow> rows_;
    std::size_t marked_ = 0;
    int first_marked_row_;
    int last_marked_row_ = -1;
};

}  // namespace posix_console
