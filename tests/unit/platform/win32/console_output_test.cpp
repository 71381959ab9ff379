// The Windows console operations against kernel32 itself: the same random
// sequence of writes, fills, scrolls and cursor moves goes to one screen
// buffer through the platform layer, which gathers attribute writes and
// fills, and to
// another buffer straight through kernel32, one call each. After every
// operation that looks at the console (a read of the cells, a key count, a
// cursor query) both buffers must hold the same cells.
#include "platform/platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The size of the buffers, as the console makes them (the window's).
SHORT width = 0;
SHORT height = 0;

SHORT last(SHORT count) { return static_cast<SHORT>(count - 1); }

struct Buffers {
    ::HANDLE ours = INVALID_HANDLE_VALUE;    // through the platform layer
    ::HANDLE direct = INVALID_HANDLE_VALUE;  // through kernel32
};

::HANDLE make_buffer() {
    ::HANDLE h = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ::CONSOLE_SCREEN_BUFFER_INFO info;
    if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return INVALID_HANDLE_VALUE;
    width = info.dwSize.X;
    height = info.dwSize.Y;
    return h;
}

platform::HANDLE ours(::HANDLE h) { return reinterpret_cast<platform::HANDLE>(h); }

std::vector<::CHAR_INFO> cells(::HANDLE h) {
    std::vector<::CHAR_INFO> v(width * height);
    ::SMALL_RECT region = {0, 0, last(width), last(height)};
    ::ReadConsoleOutputW(h, v.data(), ::COORD{width, height}, ::COORD{0, 0}, &region);
    return v;
}

// Where the two buffers first differ, or "" where they agree.
std::string difference(::HANDLE a, ::HANDLE b) {
    const std::vector<::CHAR_INFO> x = cells(a), y = cells(b);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].Char.UnicodeChar != y[i].Char.UnicodeChar || x[i].Attributes != y[i].Attributes) {
            return "cell " + std::to_string(i % width) + "," + std::to_string(i / width) + ": '" +
                   char(x[i].Char.UnicodeChar) + "' " + std::to_string(x[i].Attributes) + " against '" +
                   char(y[i].Char.UnicodeChar) + "' " + std::to_string(y[i].Attributes);
        }
    }
    return "";
}

TEST(Win32ConsoleOutput, GatheredWritesAndFillsLeaveTheCellsAsSingleCallsDo) {
    Buffers b{make_buffer(), make_buffer()};
    ASSERT_NE(b.ours, INVALID_HANDLE_VALUE);
    ASSERT_NE(b.direct, INVALID_HANDLE_VALUE);
    std::mt19937 random(20240601);
    auto pick = [&](int n) { return static_cast<SHORT>(random() % n); };
    for (int step = 0; step < 4000; ++step) {
        const ::COORD at = {pick(width + 3), pick(height)};  // a few columns past the edge
        const platform::COORD our_at = {at.X, at.Y};
        platform::DWORD done = 0;
        ::DWORD direct_done = 0;
        switch (random() % 11) {
        case 0:
        case 1:
        case 2: {
            // A run as the console device writes it: its characters, then
            // the attribute of each of its cells, one call each, now and then
            // one cell skipped, repeated or outside the run.
            std::u16string run;
            for (int n = 1 + pick(12); n > 0; --n) run += static_cast<char16_t>('a' + pick(26));
            const auto n = static_cast<::DWORD>(run.size());
            // A buffer query first, as the device's output driver starts with.
            platform::CONSOLE_SCREEN_BUFFER_INFO info;
            if (pick(4) != 0) platform::GetConsoleScreenBufferInfo(ours(b.ours), &info);
            platform::WriteConsoleOutputCharacterW(
                ours(b.ours), reinterpret_cast<const platform::WCHAR*>(run.data()), n, our_at, &done);
            ::WriteConsoleOutputCharacterW(b.direct, reinterpret_cast<const wchar_t*>(run.data()), n, at,
                                           &direct_done);
            for (::DWORD i = 0; i < n; ++i) {
                SHORT x = static_cast<SHORT>(at.X + i);
                const int odd = pick(12);
                if (odd == 0) continue;
                if (odd == 1) x = pick(width + 3);
                const ::WORD attribute = static_cast<::WORD>(pick(3) == 0 ? pick(256) : 7);
                platform::WriteConsoleOutputAttribute(ours(b.ours), &attribute, 1, platform::COORD{x, at.Y},
                                                      &done);
                ::WriteConsoleOutputAttribute(b.direct, &attribute, 1, ::COORD{x, at.Y}, &direct_done);
            }
            break;
        }
        case 3: {
            const ::WORD attribute = static_cast<::WORD>(pick(256));
            platform::WriteConsoleOutputAttribute(ours(b.ours), &attribute, 1, our_at, &done);
            ::WriteConsoleOutputAttribute(b.direct, &attribute, 1, at, &direct_done);
            break;
        }
        case 4: {
            const ::WORD attribute = static_cast<::WORD>(pick(256));
            const auto n = static_cast<::DWORD>(pick(2 * width));
            platform::FillConsoleOutputAttribute(ours(b.ours), attribute, n, our_at, &done);
            ::FillConsoleOutputAttribute(b.direct, attribute, n, at, &direct_done);
            platform::FillConsoleOutputCharacterA(ours(b.ours), ' ', n, our_at, &done);
            ::FillConsoleOutputCharacterA(b.direct, ' ', n, at, &direct_done);
            break;
        }
        case 8: {
            // Rows cleared as the console device clears its window: each
            // row's attributes and then its blanks, row after row; now and
            // then the rows of a narrower window, or one row beyond the last.
            const SHORT left = pick(4) == 0 ? pick(width) : 0;
            const auto n = static_cast<::DWORD>(pick(4) == 0 ? 1 + pick(width) : width);
            const ::WORD attribute = static_cast<::WORD>(pick(4) == 0 ? pick(256) : 7);
            const char blank = pick(8) == 0 ? 'x' : ' ';
            const SHORT last = static_cast<SHORT>(at.Y + pick(height + 1));
            for (SHORT row = at.Y; row <= last; ++row) {
                const platform::COORD our_cell = {left, row};
                const ::COORD cell = {left, row};
                // Now and then a row of another attribute or character.
                const ::WORD row_attribute = pick(8) == 0 ? static_cast<::WORD>(pick(256)) : attribute;
                const char row_blank = pick(8) == 0 ? 'y' : blank;
                platform::FillConsoleOutputAttribute(ours(b.ours), row_attribute, n, our_cell, &done);
                ::FillConsoleOutputAttribute(b.direct, row_attribute, n, cell, &direct_done);
                platform::FillConsoleOutputCharacterA(ours(b.ours), row_blank, n, our_cell, &done);
                ::FillConsoleOutputCharacterA(b.direct, row_blank, n, cell, &direct_done);
            }
            break;
        }
        case 5: {
            // The window scrolled up one row, as a line end on the last row does.
            const ::WORD attribute = static_cast<::WORD>(pick(256));
            const platform::SMALL_RECT source = {0, 1, last(width), last(height)};
            const platform::SMALL_RECT clip = {0, 0, last(width), last(height)};
            const platform::CHAR_INFO fill = {u' ', attribute};
            platform::ScrollConsoleScreenBufferA(ours(b.ours), &source, &clip, platform::COORD{0, 0}, &fill);
            const ::SMALL_RECT os_source = {0, 1, last(width), last(height)};
            const ::SMALL_RECT os_clip = {0, 0, last(width), last(height)};
            ::CHAR_INFO os_fill;
            os_fill.Char.AsciiChar = ' ';
            os_fill.Attributes = attribute;
            ::ScrollConsoleScreenBufferA(b.direct, &os_source, &os_clip, ::COORD{0, 0}, &os_fill);
            break;
        }
        case 6:
            platform::SetConsoleCursorPosition(ours(b.ours), our_at);
            ::SetConsoleCursorPosition(b.direct, at);
            break;
        default: {
            // Something looks at the console: the cells must agree by then.
            switch (random() % 3) {
            case 0: {
                std::vector<platform::CHAR_INFO> read(width * height);
                platform::SMALL_RECT region = {0, 0, last(width), last(height)};
                platform::ReadConsoleOutputW(ours(b.ours), read.data(), platform::COORD{width, height},
                                             platform::COORD{0, 0}, &region);
                break;
            }
            case 1: {
                platform::DWORD events = 0;
                platform::GetNumberOfConsoleInputEvents(ours(::GetStdHandle(STD_INPUT_HANDLE)),
                                                        &events);
                break;
            }
            default: {
                platform::CONSOLE_SCREEN_BUFFER_INFO info;
                platform::GetConsoleScreenBufferInfo(ours(b.ours), &info);
                break;
            }
            }
            const std::string d = difference(b.ours, b.direct);
            ASSERT_EQ(d, "") << "after step " << step;
        }
        }
    }
    ::CloseHandle(b.ours);
    ::CloseHandle(b.direct);
}

}  // namespace
