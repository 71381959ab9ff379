#include "platform/posix/screen/renderer.h"

#include <algorithm>
#include <optional>

#include "platform/posix/screen/glyphs.h"

namespace posix_console {

namespace {

// Erasing costs a cursor move and three bytes; below this many changed cells
// writing blanks is as cheap.
constexpr int min_cells_for_erase_line = 4;
constexpr int min_cells_for_erase_below = 9;

int colour_bits(std::uint16_t attr) { return attr & 0xFF; }

bool same_look(const Cell& a, const Cell& b) {
    return a.ch == b.ch && colour_bits(a.attr) == colour_bits(b.attr);
}

bool is_default_blank(const Cell& c) { return c.ch == u' ' && colour_bits(c.attr) == default_attribute; }

// Windows orders the colour bits blue, green, red; ECMA-48 red, green, blue.
int ansi_colour(int windows_colour) {
    return ((windows_colour & 1) << 2) | (windows_colour & 2) | ((windows_colour & 4) >> 2);
}

std::string csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    s += final;
    return s;
}

std::string cursor_position(int x, int y) {
    std::string s = "\x1b[";
    if (y != 0 || x != 0) s += std::to_string(y + 1);
    if (x != 0) s += ';' + std::to_string(x + 1);
    s += 'H';
    return s;
}

std::string cursor_column(int x) { return x == 0 ? std::string("\x1b[G") : csi(x + 1, 'G'); }

}  // namespace

Renderer::Renderer(int width, int height)
    : width_(width),
      height_(height),
      shown_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      blank_from_(static_cast<std::size_t>(height), width) {}

void Renderer::set_shown(Shown* row, int& blank_from, int x, const Cell& cell) {
    if (x >= blank_from) {
        if (is_default_blank(cell)) return;
        // The blanks up to x become cells of their own.
        std::fill(row + blank_from, row + x, Shown{Cell{}, true});
        blank_from = x + 1;
    } else if (x + 1 == blank_from && is_default_blank(cell)) {
        blank_from = x;
        while (blank_from > 0 && row[blank_from - 1].known && is_default_blank(row[blank_from - 1].cell))
            --blank_from;
        return;
    }
    row[x] = {cell, true};
}

void Renderer::forget_screen() {
    for (Shown& s : shown_) s.known = false;
    std::fill(blank_from_.begin(), blank_from_.end(), width_);
    forget_cursor();
    colours_ = -1;
}

void Renderer::forget_cursor() {
    row_known_ = false;
    column_known_ = false;
}

void Renderer::set_cursor(int x, int y) {
    cursor_x_ = x;
    cursor_y_ = y;
    row_known_ = true;
    column_known_ = true;
}

void Renderer::set_colours(std::uint16_t attr) {
    int bits = colour_bits(attr);
    if (colours_ == bits) return;
    if (bits == default_attribute) {
        out_ += "\x1b[m";
    } else {
        int fg = (bits & 8 ? 90 : 30) + ansi_colour(bits & 7);
        int bg = (bits & 0x80 ? 100 : 40) + ansi_colour((bits >> 4) & 7);
        out_ += colours_ < 0 ? "\x1b[0;" : "\x1b[";
        out_ += std::to_string(fg) + ';' + std::to_string(bg) + 'm';
    }
    colours_ = bits;
}

void Renderer::move_to(int x, int y) {
    if (row_known_ && column_known_ && y == cursor_y_) {
        if (x == cursor_x_) return;
        if (step_over_shown_text(x)) return;
    }
    std::string best = cursor_position(x, y);
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (row_known_) {
        int k = y - cursor_y_;
        if (k == 0) {
            if (x == 0) consider("\r");
            consider(cursor_column(x));
            if (column_known_) {
                int d = x - cursor_x_;
                if (d < 0 && d >= -4) consider(std::string(static_cast<std::size_t>(-d), '\b'));
                consider(d < 0 ? csi(-d, 'D') : csi(d, 'C'));
                if (d > 0)
                    if (std::optional<std::string> text = shown_text(cursor_x_, x, y)) consider(*text);
            }
        } else {
            // Line feeds only go down to rows that exist, so they never scroll.
            std::string vertical = k > 0 ? (k <= 4 ? std::string(static_cast<std::size_t>(k), '\n')
                                                   : csi(k, 'B'))
                                         : csi(-k, 'A');
            if (column_known_ && x == cursor_x_) consider(vertical);
            if (x == 0) consider("\r" + vertical);
            consider(vertical + cursor_column(x));
        }
    }
    out_ += best;
    set_cursor(x, y);
}

bool Renderer::step_over_shown_text(int x) {
    // A step right over up to three cells the terminal shows as plain text
    // (the blanks between words): the text is shorter than any sequence.
    int from = cursor_x_;
    if (x <= from || x - from > 3) return false;
    for (int t = from; t < x; ++t) {
        const Shown s = shown(t, cursor_y_);
        if (!s.known || s.cell.ch < 0x20 || s.cell.ch >= 0x7F || colour_bits(s.cell.attr) != colours_)
            return false;
    }
    for (int t = from; t < x; ++t) out_ += static_cast<char>(shown(t, cursor_y_).cell.ch);
    cursor_x_ = x;
    return true;
}

std::optional<std::string> Renderer::shown_text(int from, int to, int y) {
    // Sending again what the terminal already shows moves the cursor as well
    // as a cursor sequence, often for fewer bytes; only plain ASCII in the
    // current colours qualifies.
    std::string text;
    for (int x = from; x < to; ++x) {
        const Shown s = shown(x, y);
        char32_t g = s.known ? cell_glyph(s.cell.ch) : 0;
        if (g < 0x20 || g >= 0x7F || colour_bits(s.cell.attr) != colours_) return std::nullopt;
        text += static_cast<char>(g);
    }
    return text;
}

void Renderer::draw(int x, int y, Cell cell, char32_t glyph) {
    move_to(x, y);
    set_colours(cell.attr);
    append_utf8(glyph, out_);
    set_shown(x, y, cell);
    if (x == width_ - 1) {
        // The cursor waits in the last column for the next glyph to wrap.
        forget_cursor();
    } else if (glyph < 0x80) {
        cursor_x_ = x + 1;
    } else {
        // The terminal's font decides how far a non-ASCII glyph advances; the
        // next glyph is placed by an absolute column.
        column_known_ = false;
    }
}

bool Renderer::changed(const ScreenModel& m, int x, int y) {
    const Shown s = shown(x, y);
    return m.dirty(x, y) && !(s.known && same_look(s.cell, m.at(x, y)));
}

bool Renderer::clearable(const ScreenModel& m, int x, int y) {
    const Shown s = shown(x, y);
    return is_default_blank(m.at(x, y)) && (m.dirty(x, y) || (s.known && is_default_blank(s.cell)));
}

bool Renderer::row_clearable(const ScreenModel& m, int y, int& changes) {
    // Past the shown blanks' start and the marked cells, the model's cells
    // look as the terminal shows them, blank: they are clearable and
    // unchanged. Only the cells before need looking at (all of a row about
    // to scroll away, whose marks were dropped). A whole cleared screen is
    // looked at here cell by cell: the loop is clearable() and changed()
    // for a blank model cell, taken apart.
    const int blank_from = blank_from_[slot(y)];
    int end = y < leaving_rows_ ? width_ : blank_from;
    if (m.row_dirty(y)) end = std::max(end, m.last_marked(y) + 1);
    end = std::min(end, width_);
    const Cell* cell = &m.at(0, y);
    const std::uint8_t* marked = m.row_marks(y);
    const Shown* shown = shown_row(y);
    int row_changes = 0;
    for (int x = 0; x < end; ++x) {
        if (!is_default_blank(cell[x])) return false;
        const bool shown_blank = x >= blank_from || (shown[x].known && is_default_blank(shown[x].cell));
        if (marked[x] == 0) {
            if (!shown_blank) return false;
        } else {
            row_changes += !shown_blank;
        }
    }
    changes += row_changes;
    return true;
}

void Renderer::clear_bottom(ScreenModel& m) {
    // Only marked cells that are to be blank count as changes: with fewer
    // than the threshold of them, no erase can pay and the rows need no scan
    // (a prompt below a cleared screen would scan all the blank rows).
    if (m.marked() < static_cast<std::size_t>(min_cells_for_erase_below)) return;
    // The erase takes the bottom row with it: if that row cannot go, no
    // erase can (the usual case while text scrolls up from the bottom).
    int bottom_changes = 0;
    if (!row_clearable(m, height_ - 1, bottom_changes)) return;
    int blanks = 0;
    for (int y = m.first_marked_row(); y <= m.last_marked_row() && blanks < min_cells_for_erase_below; ++y) {
        if (!m.row_dirty(y)) continue;
        const Cell* cell = &m.at(0, y);
        const std::uint8_t* marked = m.row_marks(y);
        for (int x = m.first_marked(y); x <= m.last_marked(y); ++x)
            blanks += marked[x] != 0 && is_default_blank(cell[x]);
    }
    if (blanks < min_cells_for_erase_below) return;
    int top = height_;
    int changes = 0;
    for (int y = height_ - 1; y >= 0; --y) {
        int row_changes = 0;
        if (!row_clearable(m, y, row_changes)) break;
        top = y;
        changes += row_changes;
    }
    if (top == height_ || changes < min_cells_for_erase_below) return;
    move_to(0, top);
    set_colours(default_attribute);
    out_ += "\x1b[J";
    for (int y = top; y < height_; ++y) {
        blank_from_[slot(y)] = 0;
        m.clean_row(y);
    }
}

void Renderer::render_row(ScreenModel& m, int y) {
    // A row's cells, marks and shown cells each lie together.
    const Cell* cell = &m.at(0, y);
    const std::uint8_t* marked = m.row_marks(y);
    Shown* shown_row = this->shown_row(y);
    int& blank_from = blank_from_[slot(y)];
    auto shown_cell = [&](int x) { return x >= blank_from ? Shown{Cell{}, true} : shown_row[x]; };
    auto changed_at = [&](int x) {
        if (marked[x] == 0) return false;
        const Shown s = shown_cell(x);
        return !(s.known && same_look(s.cell, cell[x]));
    };
    auto surrogate_at = [&](int x) {
        const Shown s = shown_cell(x);
        return is_surrogate(cell[x].ch) || (s.known && is_surrogate(s.cell.ch));
    };
    auto next_to_marked = [&](int x) {
        return (x > 0 && marked[x - 1] != 0) || (x + 1 < width_ && marked[x + 1] != 0);
    };
    // Printable ASCII in the current colours, short of the last column
    // (where the cursor stays).
    auto plain_text = [&](int x) {
        return cell[x].ch >= 0x20 && cell[x].ch < 0x7F && colour_bits(cell[x].attr) == colours_ &&
               x + 1 < width_;
    };
    auto shown_plain_text = [&](int x) {
        const Shown s = shown_cell(x);
        return s.known && s.cell.ch >= 0x20 && s.cell.ch < 0x7F && colour_bits(s.cell.attr) == colours_;
    };
    auto clearable_at = [&](int x) {
        if (!is_default_blank(cell[x])) return false;
        const Shown s = shown_cell(x);
        return marked[x] != 0 || (s.known && is_default_blank(s.cell));
    };

    // Only the marked cells and their neighbours can need drawing: a cell
    // next to a surrogate is drawn together with it (a pair shares one
    // glyph, and a lone half is drawn on its own). Each cell is looked at
    // before anything of it is drawn.
    auto needs_drawing = [&](int x) { return changed_at(x) || (surrogate_at(x) && next_to_marked(x)); };
    int from = std::max(m.first_marked(y) - 1, 0);
    const int to = std::min(m.last_marked(y) + 1, width_ - 1);
    // A pair is a high half and the low half right of it: one that starts
    // left of the span is drawn from its start.
    if (from > 0 && is_high_surrogate(cell[from - 1].ch) && is_low_surrogate(cell[from].ch)) --from;

    // The blank tail of the row is erased when enough of it changes (one
    // marked cell makes at most three cells to draw). Past the shown blanks'
    // start and the marked cells, every cell is such a blank already.
    int tail = width_;
    int tail_changes = 0;
    if (m.marked_in_row(y) > 1) {
        tail = std::min(width_, std::max(blank_from, m.last_marked(y) + 1));
        while (tail > 0 && clearable_at(tail - 1)) --tail;
        for (int x = std::max(tail, from); x <= to; ++x) tail_changes += needs_drawing(x);
    }
    const bool erase_tail = tail_changes >= min_cells_for_erase_line;

    for (int x = from; x <= to;) {
        const bool needed = needs_drawing(x);
        if (erase_tail && x >= tail && needed) {
            move_to(x, y);
            set_colours(default_attribute);
            out_ += "\x1b[K";
            blank_from = std::min(blank_from, x);
            break;
        }
        const Cell& c = cell[x];
        if (is_high_surrogate(c.ch) && x + 1 < width_ && is_low_surrogate(cell[x + 1].ch)) {
            const Cell& low = cell[x + 1];
            // The low half may lie just past the span; it needs drawing only
            // through its high half then.
            if (needed || (x + 1 <= to && needs_drawing(x + 1))) {
                PairGlyph g = pair_glyph(code_point_of_pair(c.ch, low.ch));
                draw(x, y, c, g.glyph);
                if (g.covers_both)
                    set_shown(shown_row, blank_from, x + 1, low);
                else
                    draw(x + 1, y, low, U' ');
            }
            x += 2;
            continue;
        }
        if (!needed) {
            ++x;
        } else if (plain_text(x) && row_known_ && column_known_ && y == cursor_y_ &&
                   (x == cursor_x_ || step_over_shown_text(x))) {
            // A run of plain text at the cursor in the current colours, the
            // bulk of all output: what draw does, without its general steps.
            // It goes on over a few cells the terminal already shows as plain
            // text, sent again, as move_to would step over them. It stops
            // where a tail to erase begins.
            const int last = erase_tail ? std::min(to, tail - 1) : to;
            const std::size_t at = out_.size();
            out_.resize(at + static_cast<std::size_t>(to - x + 1));
            char* text = &out_[at];
            int t = x;
            for (;;) {
                *text++ = static_cast<char>(cell[t].ch);
                set_shown(shown_row, blank_from, t, cell[t]);
                ++t;
                if (t <= last && plain_text(t) && needs_drawing(t)) continue;
                int gap = t;
                while (gap <= last && gap - t < 3 && shown_plain_text(gap) && !needs_drawing(gap)) ++gap;
                if (gap == t || gap > last || !plain_text(gap) || !needs_drawing(gap)) break;
                for (; t < gap; ++t) *text++ = static_cast<char>(shown_cell(t).cell.ch);
            }
            out_.resize(static_cast<std::size_t>(text - out_.data()));
            cursor_x_ = t;
            x = t;
        } else {
            draw(x, y, c, cell_glyph(c.ch));
            ++x;
        }
    }
    m.clean_row(y);
}

void Renderer::draw_marked(ScreenModel& m) {
    if (m.marked() == 0) return;
    clear_bottom(m);
    // Rendering a row drops its marks: the bounds close in as it goes.
    for (int y = m.first_marked_row(); y <= m.last_marked_row(); ++y)
        if (m.row_dirty(y)) render_row(m, y);
}

void Renderer::scroll_up(ScreenModel& m, int n, Cell fill) {
    n = std::min(n, height_);
    // The rows that stay are drawn before the terminal moves them up: text
    // written just above the scroll goes out in the order it was written.
    for (int y = 0; y < n; ++y) m.clean_row(y);
    leaving_rows_ = n;
    draw_marked(m);
    leaving_rows_ = 0;
    move_to(row_known_ && column_known_ ? cursor_x_ : 0, height_ - 1);
    // Lines that come in take the current background: keep it the default.
    set_colours(default_attribute);
    out_.append(static_cast<std::size_t>(n), '\n');
    for (int y = 0; y < n; ++y) blank_from_[slot(y)] = 0;
    top_ = (top_ + n) % height_;
    m.shift_up(n, fill);
    // A fill that looks like the terminal's own blank lines needs no drawing.
    if (same_look(fill, Cell{}))
        for (int y = height_ - n; y < height_; ++y) m.clean_row(y);
}

void Renderer::render(ScreenModel& m) {
    draw_marked(m);
    move_to(m.cursor_x, m.cursor_y);
}

}  // namespace posix_console
