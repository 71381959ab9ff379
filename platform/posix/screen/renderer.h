// Makes the terminal show the screen model with as few bytes as it can: it
// remembers what the terminal shows (cells, cursor, colours), sends only the
// marked cells that differ, moves the cursor only where the next glyph is not
// already under it, changes colours only where the attribute changes and
// turns a scroll of the whole screen into a scroll of the terminal.
//
// Sequences used: CUP (CSI row;col H), CHA (CSI col G), CUU/CUD/CUF/CUB
// (CSI n A/B/C/D), EL (CSI K), ED (CSI J), SGR (CSI m with 30-37, 40-47,
// 90-97, 100-107), CR, LF, BS. The terminal is expected to wrap lazily
// (a glyph in the last column leaves the cursor there until the next one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/screen/screen_model.h"

namespace posix_console {

class Renderer {
public:
    Renderer(int width, int height);

    // What the terminal shows is not known (start-up, after a stop): the next
    // render positions the cursor absolutely and draws every marked cell.
    void forget_screen();
    void forget_cursor();
    void set_cursor(int x, int y);

    // Whether a whole-screen scroll may be sent as line feeds on the bottom
    // row: only when the model is exactly as tall as the terminal.
    bool terminal_scrolls = true;

    // Scrolls the terminal and the model up by n rows together.
    void scroll_up(ScreenModel& model, int n, Cell fill);

    // Appends what makes the terminal show every marked cell and the cursor;
    // the model's marks are cleared.
    void render(ScreenModel& model);

    std::string& output() { return out_; }

private:
    // What the terminal shows in a cell: the unit drawn and its colours,
    // the low 8 bits of an attribute (all the terminal is sent of it), or
    // nothing known. Laid out as a cell, so that a run of cells is recorded
    // as shown in a plain copy; and four bytes: a line drawn at the bottom
    // of a tall screen writes into a row last used a screen's height of
    // lines before.
    struct Shown {
        static constexpr std::uint16_t unknown = 0x100;  // above every colour value
        char16_t ch = 0;
        std::uint16_t colours = unknown;

        static Shown of(const Cell& c) { return {c.ch, static_cast<std::uint16_t>(c.attr & 0xFF)}; }
        bool known() const { return colours != unknown; }
        // Whether the terminal shows the cell as it looks.
        bool shows(const Cell& c) const { return ch == c.ch && colours == (c.attr & 0xFF); }
        bool default_blank() const { return ch == u' ' && colours == default_attribute; }
        bool plain_text(int in_colours) const { return ch >= 0x20 && ch < 0x7F && colours == in_colours; }
    };
    static constexpr Shown shown_blank{u' ', default_attribute};

    // What the terminal shows of a row, per row slot.
    struct ShownRow {
        // Cell by cell, for a row drawn since it was last forgotten (a row
        // never drawn has no cells here).
        std::vector<Shown> cells;
        // The column from which the terminal shows blanks in the default
        // colours to the row's end (the width: none known).
        int blank_from;
        // Nothing before blank_from is known, whatever cells holds there, so
        // that forgetting the screen costs no walk over its cells.
        bool forgotten = true;
    };

    // Rows in a ring like the model's, so that a scroll moves no cells.
    std::size_t slot(int y) const {
        int s = top_ + y;
        return static_cast<std::size_t>(s < height_ ? s : s - height_);
    }
    Shown* shown_row(int y) { return rows_[slot(y)].cells.data(); }
    // The row's shown cells, made unknown first where the row was forgotten
    // (or never had any).
    Shown* known_row(int y);
    // Records that the terminal shows row y blank (erased or scrolled in).
    void show_blank_row(int y) {
        ShownRow& row = rows_[slot(y)];
        row.blank_from = 0;
        row.forgotten = false;
    }
    // What the terminal shows at (x, y): from a row's blank_from on, known
    // blanks in the default colours whatever its cells hold there, so that
    // an erase or a scroll costs no walk over the row; nothing known before
    // that in a forgotten row.
    Shown shown(int x, int y) {
        const ShownRow& row = rows_[slot(y)];
        if (x >= row.blank_from) return shown_blank;
        return row.forgotten ? Shown{} : row.cells[static_cast<std::size_t>(x)];
    }
    // Records that the terminal shows the cell at x of a row.
    static void set_shown(Shown* row, int& blank_from, int x, const Cell& cell);
    // Whether every cell of row y can be erased; adds the cells an erase
    // would change to changes (all of them, or at least enough).
    bool row_clearable(const ScreenModel& m, int y, int& changes, int enough);
    // Draws every marked cell, leaving the cursor where the last one put it.
    void draw_marked(ScreenModel& m);
    void clear_bottom(ScreenModel& m);
    // Draws a marked row's cells that need it, from left to right, and drops
    // its marks; the steps below are its.
    struct Row;
    struct Span {
        int from;
        int to;
    };
    void render_row(ScreenModel& m, int y);
    // The columns that may need drawing.
    Span span_to_draw(const ScreenModel& m, const Row& row) const;
    // The column from which the row is erased to its end (width_: none).
    int tail_to_erase(const ScreenModel& m, const Row& row, Span span) const;
    void erase_to_row_end(Row& row, int x);
    // Draws a surrogate pair (or its halves) at x if either half needs it.
    void draw_pair(Row& row, int x, int to, bool needed);
    // Whether the cell at x is plain text that can go out where the cursor
    // is, or just after a few cells sent again.
    bool text_goes_on_at_cursor(const Row& row, int x);
    // Sends the run of plain text from x to at most last; returns the column
    // after it.
    int draw_text(Row& row, int x, int last);
    // draw_text's loop where the terminal shows the row's blank end, from x
    // to at most last; text goes on past what it wrote.
    static int draw_text_at_blank_end(Row& row, int x, int last, int colours, char*& text);
    void draw(Row& row, int x, Cell cell, char32_t glyph);
    void move_to(int x, int y);
    // On the cursor's row, with its column known: reaches column x by
    // sending again the few cells before it, if that is shortest.
    bool step_over_shown_text(int x);
    std::optional<std::string> shown_text(int from, int to, int y);
    void set_colours(std::uint16_t attr);

    int width_;
    int height_;
    int top_ = 0;
    std::vector<ShownRow> rows_;
    // While a scroll draws what stays: the rows at the top that are about to
    // leave, whose marks were dropped undrawn.
    int leaving_rows_ = 0;

    // The terminal's cursor and colours as far as they are known.
    int cursor_x_ = 0;
    int cursor_y_ = 0;
    bool row_known_ = false;
    bool column_known_ = false;
    int colours_ = -1;  // low 8 bits of the attribute shown, -1 unknown

    std::string out_;
};

}  // namespace posix_console
