// The screen model keeps a row's end as one cell repeated, spelled out only
// where an operation needs single cells. Whatever it holds that way, every
// cell and mark reads as in a plain grid of cells given the same operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/screen/screen_model.h"

using namespace posix_console;

namespace {

// A grid of cells and marks, every cell stored, written the simplest way.
struct PlainGrid {
    int width;
    int height;
    // Declared before marks, which takes its length from cells.size(); members are initialised in
    // the order they are declared.
    std::vector<Cell> cells;
    std::vector<bool> marks;

    // Nothing is marked at first and the cells are default ones. A new ScreenModel has to read the
    // same, since cells not yet written are compared too.
    PlainGrid(int w, int h)
        : width(w), height(h), cells(static_cast<std::size_t>(w * h)), marks(cells.size(), false) {}

    // Applies f to count cells from (x, y) on, up to the buffer's end.
    template <typename F>
    std::size_t each(int x, int y, std::size_t count, F f) {
        // Without the check on x, a start at x == width would slip to the first cell of the next
        // row.
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        std::size_t done = 0;
        auto i = static_cast<std::size_t>(y * width + x);
        // The index runs on from one row to the next and stops at the buffer's end. On a 4 by 2
        // grid, five cells from (3, 1) start at index 7 and only one is done.
        for (; i < cells.size() && done < count; ++i, ++done) {
            f(cells[i], done);
            // A cell is marked even when f leaves its value as it was.
            marks[i] = true;
        }
        return done;
    }
    // The rotation carries the marks along with their cells and brings the top n rows to the
    // bottom, where they are overwritten with fill and marked. n must not exceed height; when it
    // is equal, every row is replaced.
    void shift_up(int n, Cell fill) {
        const auto moved = static_cast<std::ptrdiff_t>(n * width);
        std::rotate(cells.begin(), cells.begin() + moved, cells.end());
        std::rotate(marks.begin(), marks.begin() + moved, marks.end());
        std::fill(cells.end() - moved, cells.end(), fill);
        std::fill(marks.end() - moved, marks.end(), true);
    }
    void clean_row(int y) {
        std::fill_n(marks.begin() + static_cast<std::ptrdiff_t>(y * width), width, false);
    }
};

::testing::AssertionResult same(const ScreenModel& m, const PlainGrid& g) {
    // Counts the marks again from the plain grid, to check the totals and bounds the model
    // reports.
    std::size_t marked = 0;
    for (int y = 0; y < g.height; ++y) {
        int count = 0, first = g.width, last = -1;
        for (int x = 0; x < g.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * g.width + x);
            if (!(m.at(x, y) == g.cells[i]))
                return ::testing::AssertionFailure()
                       << "cell " << x << "," << y << " holds " << unsigned(m.at(x, y).ch) << "/" << m.at(x, y).attr
                       << ", not " << unsigned(g.cells[i].ch) << "/" << g.cells[i].attr;
            if (m.dirty(x, y) != g.marks[i])
                return ::testing::AssertionFailure() << "cell " << x << "," << y << " marked " << m.dirty(x, y);
            if (g.marks[i]) {
                ++count;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
        if (m.marked_in_row(y) != count)
            return ::testing::AssertionFailure() << "row " << y << " counts " << m.marked_in_row(y) << " marks, not "
                                                 << count;
        // The first and last marked columns are compared only for a row that has marks.
        if (count > 0 && (m.first_marked(y) != first || m.last_marked(y) != last))
            return ::testing::AssertionFailure() << "row " << y << " marked from " << m.first_marked(y) << " to "
                                                 << m.last_marked(y);
        // The bounds on marked rows may be wider than necessary, but they must not leave out a row
        // with a mark.
        if (count > 0 && (y < m.first_marked_row() || y > m.last_marked_row()))
            return ::testing::AssertionFailure() << "marked row " << y << " outside the marked rows' bounds";
        marked += static_cast<std::size_t>(count);
    }
    if (m.marked() != marked)
        return ::testing::AssertionFailure() << m.marked() << " cells marked, not " << marked;
    return ::testing::AssertionSuccess();
}

TEST(ScreenModel, RandomOperationsReadAsAPlainGrid) {
    // The values 7 and blank appear twice, so written cells often equal their neighbours and can
    // become part of a repeated row end.
    const std::uint16_t attrs[] = {7, 7, 0x1E, 0x70, 0x107};
    const char16_t chars[] = {u' ', u' ', u'a', u'Z', u'\u4e2d'};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const int w = 1 + pick(12), h = 1 + pick(6);
        ScreenModel m(w, h);
        PlainGrid g(w, h);
        std::pair<int, int> last_run{0, 0};  // where the last run was written
        for (int step = 0; step < 300; ++step) {
            // x may equal w and y may equal h, one step outside, where an operation has to do
            // nothing and report 0.
            const int x = pick(w + 1), y = pick(h + 1);
            // Runs that end inside a row, at a row's end, or further on.
            const int lengths[] = {1, pick(w + 1), w - x, w - x + w * pick(3), pick(w * h + 2)};
            // With w = 8 and x = 3 the third length, 5, stops exactly at the row's end, and the
            // fourth may add one or two whole rows to it. The last can exceed the whole buffer.
            const auto count = static_cast<std::size_t>(std::max(0, lengths[pick(5)]));
            const std::uint16_t attr = attrs[pick(5)];
            const char16_t ch = chars[pick(5)];
            std::u16string text;
            for (std::size_t k = 0; k < count; ++k) text += chars[pick(5)];
            std::vector<std::uint16_t> attr_run;
            for (std::size_t k = 0; k < count; ++k) attr_run.push_back(attrs[pick(5)]);
            std::string op;
            // Both stay 0 for operations that report no count, so the comparison after the switch
            // holds for those.
            std::size_t got = 0, want = 0;
            switch (pick(11)) {
            case 0:
                op = "fill_attribute";
                got = m.fill_attribute(x, y, count, attr);
                want = g.each(x, y, count, [&](Cell& c, std::size_t) { c.attr = attr; });
                break;
            case 1:
                op = "fill_character";
                got = m.fill_character(x, y, count, ch);
                want = g.each(x, y, count, [&](Cell& c, std::size_t) { c.ch = ch; });
                break;
            case 2:
                op = "write_characters";
                got = m.write_characters(x, y, text.data(), count);
                want = g.each(x, y, count, [&](Cell& c, std::size_t i) { c.ch = text[i]; });
                break;
            case 3:
                op = "write_attributes";
                got = m.write_attributes(x, y, attr_run.data(), count);
                want = g.each(x, y, count, [&](Cell& c, std::size_t i) { c.attr = attr_run[i]; });
                break;
            case 4:
                op = "set_cell";
                m.set_cell(x, y, Cell{ch, attr});
                // Uses each for its range check, so a set_cell outside the screen is expected to
                // change nothing.
                g.each(x, y, 1, [&](Cell& c, std::size_t) { c = Cell{ch, attr}; });
                break;
            case 5: {
                op = "shift_up";
                // Goes up to h, where no old row is left.
                const int n = 1 + pick(h);
                m.shift_up(n, Cell{ch, attr});
                g.shift_up(n, Cell{ch, attr});
                break;
            }
            case 6:
                op = "clean_row";
                // y can be h here, and the plain grid's clean_row would then write past its marks.
                if (y < h) {
                    m.clean_row(y);
                    g.clean_row(y);
                }
                break;
            case 7:
                op = "mark_all_dirty";
                m.mark_all_dirty();
                std::fill(g.marks.begin(), g.marks.end(), true);
                break;
            case 8: {
                // The cells of a run just written within a row, one by one as
                // the console device sets their attributes.
                op = "set_recent_attribute after write_characters";
                // Cuts the run at the row's end, since the quick attribute change is only for a
                // run within one row.
                const std::size_t in_row = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(w - x, 0)));
                got = m.write_characters(x, y, text.data(), in_row);
                want = g.each(x, y, in_row, [&](Cell& c, std::size_t i) { c.ch = text[i]; });
                for (int k = x; k < x + static_cast<int>(want); ++k) {
                    const std::uint16_t a = attrs[pick(5)];
                    // Directly after the write every cell of the run must be accepted, in order
                    // from left to right.
                    ASSERT_TRUE(m.set_recent_attribute(k, y, a)) << k << "," << y << ", seed " << seed;
                    g.each(k, y, 1, [&](Cell& c, std::size_t) { c.attr = a; });
                }
                last_run = {x, y};
                break;
            }
            case 9: {
                // After any other operation, anywhere (mostly about the last
                // run written), it sets a cell of that run or leaves all alone.
                op = "set_recent_attribute";
                // Half of the tries fall around the start of the last run, from one column before
                // it to two after and at most one row away. The others go anywhere, including one
                // step outside the screen.
                const bool near = pick(2) == 0;
                const int ax = near ? last_run.first + pick(4) - 1 : pick(w + 2) - 1;
                const int ay = near ? last_run.second + pick(3) - 1 : pick(h + 2) - 1;
                // Either answer is allowed. On true the cell must be on the screen and marked
                // already, and only its attribute changes. On false the grid is left alone, and
                // the comparison below shows whether the model was too.
                if (m.set_recent_attribute(ax, ay, attr)) {
                    ASSERT_TRUE(ax >= 0 && ay >= 0 && ax < w && ay < h) << ax << "," << ay << ", seed " << seed;
                    ASSERT_TRUE(g.marks[static_cast<std::size_t>(ay * w + ax)]) << ax << "," << ay << ", seed " << seed;
                    g.cells[static_cast<std::size_t>(ay * w + ax)].attr = attr;
                }
                break;
            }
            default:
                op = "clean every row";
                for (int r = 0; r < h; ++r) {
                    m.clean_row(r);
                    g.clean_row(r);
                }
            }
            ASSERT_EQ(got, want) << op << " at " << x << "," << y << ", seed " << seed << " step " << step;
            // Comparing after every step ties a difference to the operation that caused it.
            ASSERT_TRUE(same(m, g)) << "after " << op << " at " << x << "," << y << " for " << count << ", seed "
                                    << seed << " step " << step;
        }
    }
}

// After a run is written, whatever changes its row's storage or marks ends
// the quick way for its attributes: it sets no cell the model does not show.
TEST(ScreenModel, ARecentRunEndsWithTheNextOtherOperation) {
    // One operation that has to end the run, held as a plain function pointer, which a lambda
    // without captures converts to.
    struct Case {
        const char* what;
        void (*after)(ScreenModel&);
    };
    const Case cases[] = {
        {"a fill over the row, which becomes all row end", [](ScreenModel& m) { m.fill_character(0, 1, 8, u' '); }},
        {"a fill of attributes over the row", [](ScreenModel& m) { m.fill_attribute(0, 1, 8, 7); }},
        {"the row shown", [](ScreenModel& m) { m.clean_row(1); }},
        {"a shift", [](ScreenModel& m) { m.shift_up(1, Cell{}); }},
        {"a cell set", [](ScreenModel& m) { m.set_cell(0, 0, Cell{}); }},
        {"a write into two rows", [](ScreenModel& m) { m.write_characters(6, 0, u"abcd", 4); }},
    };
    for (const Case& c : cases) {
        ScreenModel m(8, 3);
        // The run covers columns 2 and 3 of row 1. It is made of blanks, so its cells look like
        // the rest of the row.
        ASSERT_EQ(m.write_characters(2, 1, u"  ", 2), 2u);
        // Shows that the run can be changed at this point; otherwise the refusal expected below
        // would prove nothing.
        ASSERT_TRUE(m.set_recent_attribute(2, 1, 7)) << c.what;
        c.after(m);
        // Column 3 was part of the run and would have been accepted before c.after.
        EXPECT_FALSE(m.set_recent_attribute(3, 1, 0x1E)) << c.what;
        // Searches the whole screen for the refused attribute, since a shift moves the run's row
        // and a stray write could land elsewhere.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_NE(m.at(x, y).attr, 0x1E) << c.what << " " << x << "," << y;
    }
}

}  // namespace
