/*
 * Feeds text unit by unit into the screen's model, moving its cursor directly and leaving through
 * next_line whenever a row ends, so the cursor is back inside the buffer after each unit.
 */
#include "platform/posix/screen/processed_output.h"

namespace posix_console {

namespace {

constexpr int tab_width = 8;

void next_line(ConsoleScreen& screen, std::uint16_t attr) {
    ScreenModel& m = screen.model;
    m.cursor_x = 0;
    if (m.cursor_y < m.height() - 1) {
        ++m.cursor_y;
        return;
    }
    // On the bottom row the cursor stays and the rows below the top move up by one.
    Rect below_top{0, 1, m.width() - 1, m.height() - 1};
    screen.scroll(below_top, nullptr, 0, 0, Cell{u' ', attr});
}

void put(ConsoleScreen& screen, char16_t ch, std::uint16_t attr) {
    ScreenModel& m = screen.model;
    m.set_cell(m.cursor_x, m.cursor_y, Cell{ch, attr});
    // Wrapping is immediate: filling the last column already starts the next row.
    if (++m.cursor_x == m.width()) next_line(screen, attr);
}

}  // namespace

void write_processed(ConsoleScreen& screen, const char16_t* text, std::size_t count,
                     std::uint16_t attr) {
    ScreenModel& m = screen.model;
    for (std::size_t i = 0; i < count; ++i) {
        switch (char16_t ch = text[i]) {
        case 7:
            break;
        case 8:
            if (m.cursor_x > 0) --m.cursor_x;
            break;
        case 9:
            // Writes at least one blank: from column 3 five, from column 8 eight. A wrap to column
            // 0 ends it too.
            do put(screen, u' ', attr);
            while (m.cursor_x % tab_width != 0);
            break;
        case 10:
            next_line(screen, attr);
            break;
        case 13:
            m.cursor_x = 0;
            break;
        default:
            put(screen, ch, attr);
        }
    }
}

}  // namespace posix_console
