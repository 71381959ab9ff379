// A console device started on the memory console, for the device's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/crt_device.h"
#include "platform/memory/memory_platform.h"

namespace console_test {

using platform::SHORT;
using platform::SMALL_RECT;
using platform::WORD;

// The pending I/O result. Not null-checked: gcc's check of a thread_local's
// address tests the flags of an add that the static linker relaxes into a
// lea, so the sanitizer build would see a null pointer that is none.
__attribute__((noinline, no_sanitize_undefined)) inline std::uint16_t io_result() { return INOUTRES; }

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        reset_console_state();
    }

    // A buffer of the given size showing the given window (0-based,
    // inclusive), in the given colours; then the device's start-up.
    static void start(SHORT columns, SHORT rows, SMALL_RECT window, WORD attributes = 7) {
        memory_platform::set_console(columns, rows, window);
        memory_platform::console().attributes = attributes;
        CRT_init();
    }

    static memory_platform::MemoryConsole& con() { return memory_platform::console(); }

    // Puts the console cursor at a cell given in device coordinates.
    static void put_cursor(std::uint32_t x, std::uint32_t y) {
        con().cursor = platform::COORD{SHORT(x - 1), SHORT(y - 1)};
    }

    // The console cursor in device coordinates.
    static std::pair<std::uint32_t, std::uint32_t> cursor() {
        return {std::uint32_t(con().cursor.X + 1), std::uint32_t(con().cursor.Y + 1)};
    }

    // Every buffer row as text, one byte per cell (the tests use 7-bit text).
    static std::vector<std::string> screen() {
        std::vector<std::string> rows;
        for (int y = 0; y < con().size.Y; ++y) {
            std::string row;
            for (int x = 0; x < con().size.X; ++x) row += char(memory_platform::cell(x, y).UnicodeChar);
            rows.push_back(row);
        }
        return rows;
    }

    // Every cell's attribute as a map: 'T' for attribute `text`, '.' for
    // `other`, '?' for anything else.
    static std::vector<std::string> attributes(WORD text, WORD other) {
        std::vector<std::string> rows;
        for (int y = 0; y < con().size.Y; ++y) {
            std::string row;
            for (int x = 0; x < con().size.X; ++x) {
                const WORD a = memory_platform::cell(x, y).Attributes;
                row += a == text ? 'T' : a == other ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The dialogue's prompt for element n, as one write statement.
    static void write_prompt(TEXT& out, std::uint32_t n) {
        write_text_pchar_as_array(0, out, "Vvedi ", 6, false);
        write_text_uint(0, out, n);
        write_text_pchar_as_array(0, out, " element :>", 11, false);
        write_end(out);
    }

    // Gives OUTPUT a buffer of its own, smaller than its built-in one, which
    // is filled with a character that no test writes; put back by the
    // destructor.
    struct OwnOutputBuffer {
        WIDECHAR chars[5] = {};
        OwnOutputBuffer() {
            std::fill(std::begin(OUTPUT.BUFFER), std::end(OUTPUT.BUFFER), u'#');
            OUTPUT.BUFPTR = chars;
            OUTPUT.BUFSIZE = std::int32_t(std::size(chars));
        }
        ~OwnOutputBuffer() {
            OUTPUT.BUFPTR = OUTPUT.BUFFER;
            OUTPUT.BUFSIZE = TEXTRECBUFSIZE;
        }
    };

    // Fills the whole buffer with one character and attribute.
    static void fill_buffer(char16_t c, WORD attribute) {
        for (auto& cell : con().cells) cell = platform::CHAR_INFO{c, attribute};
    }

    // Draws rows of text into the buffer from its top-left cell.
    static void draw(const std::vector<std::string>& rows) {
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < rows[y].size(); ++x) {
                memory_platform::cell(int(x), int(y)).UnicodeChar = char16_t(rows[y][x]);
            }
        }
    }
};

}  // namespace console_test
