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
      rows_(static_cast<std::size_t>(height), ShownRow{{}, width, true}) {}

Renderer::Shown* Renderer::known_row(int y) {
    ShownRow& row = rows_[slot(y)];
    if (row.forgotten || row.cells.empty()) {
        row.cells.assign(static_cast<std::size_t>(width_), Shown{});
        row.forgotten = false;
    }
    return row.cells.data();
}

void Renderer::set_shown(Shown* row, int& blank_from, int x, const Cell& cell) {
    if (x >= blank_from) {
        if (is_default_blank(cell)) return;
        // The blanks up to x become cells of their own.
        std::fill(row + blank_from, row + x, shown_blank);
        blank_from = x + 1;
    } else if (x + 1 == blank_from && is_default_blank(cell)) {
        blank_from = x;
        while (blank_from > 0 && row[blank_from - 1].default_blank()) --blank_from;
        return;
    }
    row[x] = Shown::of(cell);
}

// One model row against what the terminal shows of it: its cells, marks
// and shown cells each lie together.
struct Renderer::Row {
    int y;
    int width;
    // The model's cells and marks one by one before the row end, which is
    // one cell repeated.
    const Cell* cells;
    const std::uint8_t* marks;
    ScreenModel::RowEnd end;
    Shown* shown_cells;
    int& blank_from;

    const Cell& cell(int x) const { return x < end.from ? cells[x] : end.cell; }
    bool marked(int x) const { return x < end.from ? marks[x] != 0 : end.marked; }
    // Whether the row end is blanks in the default colours.
    bool blank_end() const { return is_default_blank(end.cell); }

    Shown shown(int x) const { return x >= blank_from ? shown_blank : shown_cells[x]; }
    void set_shown(int x, const Cell& c) {
        // Text appended where the shown blanks start, the usual case.
        if (x == blank_from && !is_default_blank(c)) {
            shown_cells[x] = Shown::of(c);
            blank_from = x + 1;
        } else {
            Renderer::set_shown(shown_cells, blank_from, x, c);
        }
    }
    bool changed(int x) const {
        if (!marked(x)) return false;
        return !shown(x).shows(cell(x));
    }
    bool surrogate(int x) const {
        const Shown s = shown(x);
        return is_surrogate(cell(x).ch) || (s.known() && is_surrogate(s.ch));
    }
    bool next_to_marked(int x) const {
        return (x > 0 && marked(x - 1)) || (x + 1 < width && marked(x + 1));
    }
    // Only the marked cells and their neighbours can need drawing: a cell
    // next to a surrogate is drawn together with it (a pair shares one
    // glyph, and a lone half is drawn on its own).
    bool needs_drawing(int x) const { return changed(x) || (surrogate(x) && next_to_marked(x)); }
    bool clearable(int x) const {
        if (!is_default_blank(cell(x))) return false;
        return marked(x) || shown(x).default_blank();
    }
    // A high half with the low half right of it.
    bool pair_at(int x) const {
        return is_high_surrogate(cell(x).ch) && x + 1 < width && is_low_surrogate(cell(x + 1).ch);
    }
    // Printable ASCII in the given colours, short of the last column (where
    // the cursor stays).
    bool plain_text(int x, int colours) const {
        const Cell& c = cell(x);
        return c.ch >= 0x20 && c.ch < 0x7F && colour_bits(c.attr) == colours && x + 1 < width;
    }
    bool shown_plain_text(int x, int colours) const { return shown(x).plain_text(colours); }
};

void Renderer::forget_screen() {
    for (ShownRow& row : rows_) {
        row.blank_from = width_;
        row.forgotten = true;
    }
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
    // To the start of the cursor's row nothing is shorter than a carriage
    // return (the start of each line scrolling up): no other way is built.
    if (row_known_ && y == cursor_y_ && x == 0) {
        out_ += '\r';
        set_cursor(x, y);
        return;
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
    for (int t = from; t < x; ++t)
        if (!shown(t, cursor_y_).plain_text(colours_)) return false;
    for (int t = from; t < x; ++t) out_ += static_cast<char>(shown(t, cursor_y_).ch);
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
        char32_t g = s.known() ? cell_glyph(s.ch) : 0;
        if (g < 0x20 || g >= 0x7F || s.colours != colours_) return std::nullopt;
        text += static_cast<char>(g);
    }
    return text;
}

void Renderer::draw(Row& row, int x, Cell cell, char32_t glyph) {
    move_to(x, row.y);
    set_colours(cell.attr);
    append_utf8(glyph, out_);
    row.set_shown(x, cell);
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

bool Renderer::row_clearable(const ScreenModel& m, int y, int& changes, int enough) {
    // Past the shown blanks' start and the marked cells, the model's cells
    // look as the terminal shows them, blank: they are clearable and
    // unchanged. Only the cells before need looking at (all of a row about
    // to scroll away, whose marks were dropped). The stored cells are looked
    // at one by one: the loop is clearable() and changed() for a blank model
    // cell, taken apart. The row end is one cell: only its shown cells are
    // looked at, and only until enough changes are counted.
    const ShownRow& terminal_row = rows_[slot(y)];
    const int blank_from = terminal_row.blank_from;
    int end = y < leaving_rows_ ? width_ : blank_from;
    if (m.row_dirty(y)) end = std::max(end, m.last_marked(y) + 1);
    end = std::min(end, width_);
    const ScreenModel::RowEnd& row_end = m.row_end(y);
    const int stored = std::min(end, row_end.from);
    const Cell* cell = m.row_cells(y);
    const std::uint8_t* marked = m.row_marks(y);
    const Shown* shown = terminal_row.cells.data();
    const bool forgotten = terminal_row.forgotten;
    auto shown_blank = [&](int x) { return x >= blank_from || (!forgotten && shown[x].default_blank()); };
    int row_changes = 0;
    for (int x = 0; x < stored; ++x) {
        if (!is_default_blank(cell[x])) return false;
        if (marked[x] == 0) {
            if (!shown_blank(x)) return false;
        } else {
            row_changes += !shown_blank(x);
        }
    }
    if (stored < end) {
        if (!is_default_blank(row_end.cell)) return false;
        const int shown_end = std::min(end, blank_from);
        if (row_end.marked) {
            for (int x = stored; x < shown_end && row_changes < enough; ++x) row_changes += !shown_blank(x);
        } else {
            for (int x = stored; x < shown_end; ++x)
                if (!shown_blank(x)) return false;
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
    if (!row_clearable(m, height_ - 1, bottom_changes, min_cells_for_erase_below)) return;
    int blanks = 0;
    for (int y = m.first_marked_row(); y <= m.last_marked_row() && blanks < min_cells_for_erase_below; ++y) {
        if (!m.row_dirty(y)) continue;
        const Cell* cell = m.row_cells(y);
        const std::uint8_t* marked = m.row_marks(y);
        const ScreenModel::RowEnd& row_end = m.row_end(y);
        const int first = m.first_marked(y), last = m.last_marked(y);
        for (int x = first; x <= std::min(last, row_end.from - 1); ++x)
            blanks += marked[x] != 0 && is_default_blank(cell[x]);
        if (row_end.marked && row_end.from <= last && is_default_blank(row_end.cell))
            blanks += last - std::max(first, row_end.from) + 1;
    }
    if (blanks < min_cells_for_erase_below) return;
    int top = height_;
    int changes = 0;
    for (int y = height_ - 1; y >= 0; --y) {
        int row_changes = 0;
        if (!row_clearable(m, y, row_changes, min_cells_for_erase_below - changes)) break;
        top = y;
        changes += row_changes;
    }
    if (top == height_ || changes < min_cells_for_erase_below) return;
    move_to(0, top);
    set_colours(default_attribute);
    out_ += "\x1b[J";
    for (int y = top; y < height_; ++y) {
        show_blank_row(y);
        m.clean_row(y);
    }
}

void Renderer::render_row(ScreenModel& m, int y) {
    Row row{y, width_, m.row_cells(y), m.row_marks(y), m.row_end(y), known_row(y), rows_[slot(y)].blank_from};
    // Each cell is looked at before anything of it is drawn.
    const Span span = span_to_draw(m, row);
    const int tail = tail_to_erase(m, row, span);
    for (int x = span.from; x <= span.to;) {
        const bool needed = row.needs_drawing(x);
        if (x >= tail && needed) {
            erase_to_row_end(row, x);
            break;
        }
        if (row.pair_at(x)) {
            draw_pair(row, x, span.to, needed);
            x += 2;
        } else if (!needed) {
            ++x;
        } else if (text_goes_on_at_cursor(row, x)) {
            x = draw_text(row, x, std::min(span.to, tail - 1));
        } else {
            draw(row, x, row.cell(x), cell_glyph(row.cell(x).ch));
            ++x;
        }
    }
    m.clean_row(y);
}

Renderer::Span Renderer::span_to_draw(const ScreenModel& m, const Row& row) const {
    // Only the marked cells and their neighbours can need drawing.
    int from = std::max(m.first_marked(row.y) - 1, 0);
    int to = std::min(m.last_marked(row.y) + 1, width_ - 1);
    // A pair that starts left of the span is drawn from its start.
    if (from > 0 && row.pair_at(from - 1)) --from;
    // Past the row end's start and the shown blanks' start, a row end of
    // blanks looks as the terminal shows it.
    if (row.blank_end()) to = std::min(to, std::max(row.end.from, row.blank_from));
    return {from, to};
}

int Renderer::tail_to_erase(const ScreenModel& m, const Row& row, Span span) const {
    // The blank tail of the row is erased when enough of it changes (one
    // marked cell makes at most three cells to draw). Past the shown blanks'
    // start and the marked cells, every cell is such a blank already.
    if (m.marked_in_row(row.y) <= 1) return width_;
    int tail = std::min(width_, std::max(row.blank_from, m.last_marked(row.y) + 1));
    // A row end of blanks is clearable where it is marked or shown blank.
    if (row.blank_end() && tail > row.end.from)
        tail = row.end.marked ? row.end.from : std::max(row.end.from, std::min(tail, row.blank_from));
    while (tail > 0 && row.clearable(tail - 1)) --tail;
    int changes = 0;
    for (int x = std::max(tail, span.from); x <= span.to; ++x) changes += row.needs_drawing(x);
    return changes >= min_cells_for_erase_line ? tail : width_;
}

void Renderer::erase_to_row_end(Row& row, int x) {
    move_to(x, row.y);
    set_colours(default_attribute);
    out_ += "\x1b[K";
    row.blank_from = std::min(row.blank_from, x);
}

void Renderer::draw_pair(Row& row, int x, int to, bool needed) {
    const Cell& high = row.cell(x);
    const Cell& low = row.cell(x + 1);
    // The low half may lie just past the span; it needs drawing only through
    // its high half then.
    if (!needed && !(x + 1 <= to && row.needs_drawing(x + 1))) return;
    PairGlyph g = pair_glyph(code_point_of_pair(high.ch, low.ch));
    draw(row, x, high, g.glyph);
    if (g.covers_both)
        row.set_shown(x + 1, low);
    else
        draw(row, x + 1, low, U' ');
}

bool Renderer::text_goes_on_at_cursor(const Row& row, int x) {
    return row.plain_text(x, colours_) && row_known_ && column_known_ && row.y == cursor_y_ &&
           (x == cursor_x_ || step_over_shown_text(x));
}

namespace {

// The end of a run of cells from x to at most last where the terminal shows
// blanks, each of which goes out as it is: marked printable ASCII in the
// given colours, no blank in the default colours but up to three such blanks
// before more of the text (which need no drawing there, marked or not: the
// blanks between words). Not inlined, so that its loop keeps all it needs
// in registers.
[[gnu::noinline]] int text_run_end(const Cell* cell, const std::uint8_t* marked, int x, int last, int colours) {
    const bool default_colours = colours == default_attribute;
    const char16_t lowest = default_colours ? u'!' : u' ';
    auto text = [&](int at) {
        const Cell c = cell[at];
        return c.ch >= lowest && c.ch < 0x7F && colour_bits(c.attr) == colours && marked[at] != 0;
    };
    int end = x;
    for (;;) {
        while (end <= last && text(end)) ++end;
        if (!default_colours) return end;
        int gap = end;
        while (gap <= last && gap - end < 3 && is_default_blank(cell[gap])) ++gap;
        if (gap == end || gap > last || !text(gap)) return end;
        end = gap + 1;
    }
}

}  // namespace

int Renderer::draw_text_at_blank_end(Row& r, int x, int last, int colours, char*& text) {
    // Where the terminal shows the row's blank end, a cell of plain text
    // needs drawing when it is marked and no blank in the default colours:
    // this is draw_text's loop for those cells, taken apart (the bulk of
    // text written at the bottom of a scrolling screen). Returns the column
    // after the run. Every cell from x to last is stored and shown blank.
    // Locals throughout: a char store could alias anything else.
    const bool default_colours = colours == default_attribute;
    const char16_t lowest = default_colours ? u'!' : u' ';
    const Cell* cell = r.cells;
    const std::uint8_t* marked = r.marks;
    auto drawn = [&](int at) {
        const Cell c = cell[at];
        return c.ch >= lowest && c.ch < 0x7F && colour_bits(c.attr) == colours && marked[at] != 0;
    };
    // Up to three cells that need no drawing before more such text are sent
    // again as the blanks the terminal shows, as draw_text steps over them:
    // the column after such a gap from `from` on, or `from` where there is
    // none. The run takes the gaps of blanks in the default colours; this
    // is for gaps with other cells (not marked, say).
    auto gap_end = [&](int from) {
        if (!default_colours) return from;
        int gap = from;
        while (gap <= last && gap - from < 3 && !r.needs_drawing(gap)) ++gap;
        return gap == from || gap > last || !drawn(gap) ? from : gap;
    };
    Shown* shown = r.shown_cells;
    char* out = text;
    for (;;) {
        // The run's end first, then its bytes and shown cells in plain
        // copies.
        const int end = text_run_end(cell, marked, x, last, colours);
        for (int k = x; k < end; ++k) out[k - x] = static_cast<char>(cell[k].ch);
        for (int k = x; k < end; ++k) shown[k] = Shown::of(cell[k]);
        out += end - x;
        x = end;
        // A gap with other cells that need no drawing goes out as blanks too.
        const int gap = gap_end(x);
        if (gap == x) break;
        for (; x < gap; ++x) {
            *out++ = ' ';
            shown[x] = shown_blank;
        }
    }
    text = out;
    return x;
}

int Renderer::draw_text(Row& row, int x, int last) {
    // A run of plain text at the cursor in the current colours, the bulk of
    // all output: what draw does, without its general steps. It goes on over
    // a few cells the terminal already shows as plain text, sent again, as
    // move_to would step over them. It ends at last (where a tail to erase
    // begins). The row's shown blank start and the colours are kept in
    // locals: the text is written through a char pointer, which could point
    // at anything else.
    int blank_from = row.blank_from;
    Row r{row.y, row.width, row.cells, row.marks, row.end, row.shown_cells, blank_from};
    const int colours = colours_;
    const std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(last - x + 1));
    char* text = &out_[at];
    int t = x;
    for (;;) {
        *text++ = static_cast<char>(r.cell(t).ch);
        r.set_shown(t, r.cell(t));
        ++t;
        if (t == blank_from) {
            t = draw_text_at_blank_end(r, t, std::min({last, width_ - 2, r.end.from - 1}), colours, text);
            blank_from = t;
        }
        if (t <= last && r.plain_text(t, colours) && r.needs_drawing(t)) continue;
        int gap = t;
        while (gap <= last && gap - t < 3 && r.shown_plain_text(gap, colours) && !r.needs_drawing(gap)) ++gap;
        if (gap == t || gap > last || !r.plain_text(gap, colours) || !r.needs_drawing(gap)) break;
        for (; t < gap; ++t) *text++ = static_cast<char>(r.shown(t).ch);
    }
    out_.resize(static_cast<std::size_t>(text - out_.data()));
    row.blank_from = blank_from;
    cursor_x_ = t;
    return t;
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
    for (int y = 0; y < n; ++y) show_blank_row(y);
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
