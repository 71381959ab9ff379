// The line editor and the key reader over arbitrary console input on the
// memory console, with output through OUTPUT in between. At every key wait
// inside CRTREAD: 0 <= BUFPOS <= BUFEND <= BUFSIZE - 2 (the line end always
// fits), and the output position is inside the window with the console
// cursor on it. After every line: it ends with 13 10 (or 26), BUFPOS is 0.
// The line buffer is allocated on its own with the chosen size, so a store
// past its end is caught.
//
// Input: the console geometry (buffer size, window, cursor; 6 bytes), the
// line buffer size and switches (2 bytes), then steps. A step byte picks
// CRTREAD, READKEY or a write to OUTPUT; while a read waits, each wait takes
// the next key from the input: a typed character, an editing key, an
// Alt+keypad code, a raw key event or a non-key event.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/crt_device.h"
#include "fuzz/fuzz_input.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/key_events.h"

namespace {

using memory_platform::key_event;
using platform::DWORD;
using platform::SHORT;
using platform::WORD;

struct ScriptDone {};

fuzz_input::Reader* script = nullptr;
bool in_line_editor = false;
TEXT* line = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s: BUFPOS %d BUFEND %d BUFSIZE %d CURRX %u CURRY %u window %u,%u-%u,%u\n",
                 what, line->BUFPOS, line->BUFEND, line->BUFSIZE, CURRX, CURRY, WINDMINX, WINDMINY,
                 WINDMAXX, WINDMAXY);
    std::abort();
}

void check_output_position() {
    if (CURRX < WINDMINX || CURRX > WINDMAXX || CURRY < WINDMINY || CURRY > WINDMAXY) {
        fail("output position outside the window");
    }
    const auto& con = memory_platform::console();
    if (con.cursor.X < 0 || con.cursor.X >= con.size.X || con.cursor.Y < 0 || con.cursor.Y >= con.size.Y) {
        fail("console cursor outside the buffer");
    }
}

// Outside the line editor nothing uses the output position (it is taken
// from the console cursor by the next write or line).
void check_key_wait() {
    if (!in_line_editor) return;
    check_output_position();
    if (line->BUFPOS < 0 || line->BUFPOS > line->BUFEND || line->BUFEND > line->BUFSIZE - 2) {
        fail("line bounds at a key wait");
    }
    const auto& cursor = memory_platform::console().cursor;
    if (cursor.X + 1 != static_cast<int>(CURRX) || cursor.Y + 1 != static_cast<int>(CURRY)) {
        fail("console cursor is not at the edit position");
    }
}

void tap(WORD vk, WORD scan, char16_t ch, DWORD state) {
    key_events::queue(key_events::tap(vk, scan, ch, state));
}

DWORD control_state(std::uint8_t bits) {
    static constexpr DWORD flags[8] = {
        platform::RIGHT_ALT_PRESSED, platform::LEFT_ALT_PRESSED, platform::RIGHT_CTRL_PRESSED,
        platform::LEFT_CTRL_PRESSED, platform::SHIFT_PRESSED,    platform::ENHANCED_KEY,
        0x0020 /* num lock on */,    0x0080 /* caps lock on */};
    DWORD state = 0;
    for (int i = 0; i < 8; ++i) {
        if (bits >> i & 1) state |= flags[i];
    }
    return state;
}

// The keys of the editor and a few the editor ignores, as a keyboard sends them.
void editing_key(std::uint8_t which) {
    constexpr DWORD GREY = platform::ENHANCED_KEY;
    struct Key {
        WORD vk, scan;
        char16_t ch;
        DWORD state;
    };
    static constexpr Key keys[] = {
        {platform::VK_RETURN, 28, 13, 0},    {platform::VK_BACK, 14, 8, 0},
        {platform::VK_ESCAPE, 1, 27, 0},     {0x24, 71, 0, GREY},
        {0x25, 75, 0, GREY},                 {0x27, 77, 0, GREY},
        {0x23, 79, 0, GREY},                 {platform::VK_RETURN, 28, 13, GREY},
        {0x6F, 53, '/', GREY},               {0x26, 72, 0, GREY},
        {0x2E, 83, 0, GREY},                 {0x70, 59, 0, 0},
        {platform::VK_TAB, 15, 9, platform::SHIFT_PRESSED},
        {'Y', 21, 25, platform::LEFT_CTRL_PRESSED},
        {'S', 31, 19, platform::LEFT_CTRL_PRESSED},
        {'Z', 44, 26, platform::LEFT_CTRL_PRESSED},
        {platform::VK_SHIFT, 42, 0, platform::SHIFT_PRESSED},
    };
    const Key& k = keys[which % (sizeof keys / sizeof keys[0])];
    tap(k.vk, k.scan, k.ch, k.state);
}

void alt_code(std::uint8_t count, bool left_alt) {
    std::vector<int> digits;
    for (int i = 0; i < count % 7; ++i) digits.push_back(script->byte() % 10);
    const DWORD alt = left_alt ? platform::LEFT_ALT_PRESSED : platform::RIGHT_ALT_PRESSED;
    key_events::queue(key_events::alt_code(digits, alt));
}

// One key wait: check the invariants, then queue the next key.
void next_key() {
    check_key_wait();
    if (script->done()) throw ScriptDone{};
    const std::uint8_t kind = script->byte();
    switch (kind % 6) {
    case 0:
    case 1: {
        const char16_t c = script->character();
        const bool digit = c >= u'0' && c <= u'9';
        tap(WORD(digit ? c : 0x41), 0, c, 0);
        break;
    }
    case 2:
        editing_key(script->byte());
        break;
    case 3:
        alt_code(script->byte(), kind & 0x80);
        break;
    case 4: {
        const bool down = kind & 0x80;
        const WORD vk = script->byte();
        const WORD scan = script->byte();
        const char16_t ch = script->character();
        memory_platform::queue_event(key_event(down, vk, scan, ch, control_state(script->byte())));
        break;
    }
    default: {
        platform::INPUT_RECORD event = {};
        static constexpr WORD other[] = {platform::MOUSE_EVENT, platform::WINDOW_BUFFER_SIZE_EVENT,
                                         platform::MENU_EVENT, platform::FOCUS_EVENT};
        event.EventType = other[script->byte() % 4];
        memory_platform::queue_event(event);
        break;
    }
    }
}

void read_line() {
    in_line_editor = true;
    CRTREAD(*line);
    in_line_editor = false;
    if (line->BUFPOS != 0) fail("line handed over with BUFPOS not 0");
    if (line->BUFEND < 1 || line->BUFEND > line->BUFSIZE) fail("line length");
    const bool ctrl_z = line->BUFPTR[line->BUFEND - 1] == 26;
    const bool line_end = line->BUFEND >= 2 && line->BUFPTR[line->BUFEND - 2] == 13 &&
                          line->BUFPTR[line->BUFEND - 1] == 10;
    if (!line_end && !(CHECKEOF && ctrl_z)) fail("line without its end");
    check_output_position();
}

void write_output() {
    std::u16string text;
    for (int n = script->byte() % 80; n > 0 && !script->done(); --n) text.push_back(script->character());
    write_text_widestr(0, OUTPUT, text);
    write_end(OUTPUT);
    if (INOUTRES != 0) fail("write left a code");
    check_output_position();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Reader in(data, size);
    script = &in;

    // Geometry: a buffer up to 100 x 40 and a window inside it, the cursor
    // somewhere in the window.
    const SHORT columns = SHORT(1 + in.byte() % 100);
    const SHORT rows = SHORT(1 + in.byte() % 40);
    const SHORT left = SHORT(in.byte() % columns);
    const SHORT top = SHORT(in.byte() % rows);
    const SHORT right = SHORT(left + in.byte() % (columns - left));
    const SHORT bottom = SHORT(top + in.byte() % (rows - top));
    const int buffer_size = 2 + in.byte() % 255;
    const std::uint8_t switches = in.byte();

    memory_platform::reset();
    memory_platform::set_console(columns, rows, platform::SMALL_RECT{left, top, right, bottom});
    memory_platform::console().cursor =
        platform::COORD{SHORT(left + (switches >> 1) % (right - left + 1)), SHORT(top + (switches >> 4) % (bottom - top + 1))};
    memory_platform::console().on_input_wait = next_key;
    reset_io_state();
    reset_console_state();
    CHECKEOF = switches & 1;
    CRT_init();

    // INPUT with a line buffer of the chosen size, allocated on its own.
    auto buffer = std::make_unique<WIDECHAR[]>(buffer_size);
    INPUT.BUFPTR = buffer.get();
    INPUT.BUFSIZE = buffer_size;
    line = &INPUT;

    try {
        while (!in.done()) {
            const std::uint8_t step = in.byte();
            switch (step % 4) {
            case 0:
            case 1: read_line(); break;
            case 2: READKEY(); break;
            default: write_output(); break;
            }
        }
    } catch (const ScriptDone&) {
    } catch (const memory_platform::KeyWaitGaveUp&) {
        fail("a key wait gave up although keys were coming");
    }
    in_line_editor = false;
    memory_platform::console().on_input_wait = nullptr;
    INPUT.BUFPTR = INPUT.BUFFER;
    INPUT.BUFSIZE = TEXTRECBUFSIZE;
    CHECKEOF = false;
    return 0;
}
