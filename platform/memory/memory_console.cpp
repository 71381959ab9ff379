// The in-memory console of the test backend: a screen buffer of cells with a
// visible window and a cursor, block scrolling with the clip and fill rules
// of the Windows console, and a queue of input events.
#include <algorithm>
#include <string_view>

#include "platform/input_end.h"
#include "platform/memory/memory_platform.h"

namespace memory_platform {

namespace {

using namespace platform;

// A new MemoryConsole has a size but no cells; this adds them, 80 * 25 = 2000 blanks, so that
// cells.size() matches size.X * size.Y. The index arithmetic in this file relies on that match.
MemoryConsole default_console() {
    MemoryConsole c;
    c.cells.assign(static_cast<std::size_t>(c.size.X) * c.size.Y, CHAR_INFO{u' ', 7});
    return c;
}

// The one console that the control functions and the platform calls below share. A test changes it
// directly through console().
MemoryConsole the_console = default_console();

// Both coordinates are checked on their own, because the index alone does not show a column past
// the end of a row: column 80 of row 0 has the same index as column 0 of row 1.
bool inside_buffer(int x, int y) {
    return x >= 0 && y >= 0 && x < the_console.size.X && y < the_console.size.Y;
}

// Cells lie row by row: in 80 columns, column 5 of row 2 is 2 * 80 + 5 = 165. The caller makes
// sure that the position is inside the buffer.
int cell_index(int x, int y) { return y * the_console.size.X + x; }

bool is_standard(HANDLE h, DWORD which) { return h == standard_handle(which); }

// Apart from 0 and INVALID_HANDLE_VALUE any value passes here; screen and keyboard then refuse the
// standard handles of the wrong direction.
bool usable(HANDLE h) {
    return !the_console.failing && h != 0 && h != INVALID_HANDLE_VALUE;
}

bool screen(HANDLE h) { return usable(h) && !the_console.output_failing && !is_standard(h, STD_INPUT_HANDLE); }

// The counterpart of screen for input. Input_failing switches off only these operations, so a test
// can redirect the input and keep the screen.
bool keyboard(HANDLE h) {
    return usable(h) && !the_console.input_failing && !is_standard(h, STD_OUTPUT_HANDLE) && !is_standard(h, STD_ERROR_HANDLE);
}

// Rectangles are inclusive; an empty one has Left > Right or Top > Bottom.
SMALL_RECT intersect(const SMALL_RECT& a, const SMALL_RECT& b) {
    // Without an overlap the result is empty in the sense of is_empty: columns 0 to 5 and 8 to 9
    // give Left 8 and Right 5.
    return SMALL_RECT{std::max(a.Left, b.Left), std::max(a.Top, b.Top),
                      std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

bool is_empty(const SMALL_RECT& r) { return r.Left > r.Right || r.Top > r.Bottom; }

bool contains(const SMALL_RECT& r, int x, int y) {
    return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

SMALL_RECT whole_buffer() {
    return SMALL_RECT{0, 0, static_cast<SHORT>(the_console.size.X - 1),
                      static_cast<SHORT>(the_console.size.Y - 1)};
}

// Visits nLength consecutive cells from a first cell, continuing at the start
// of the next row and stopping at the end of the buffer. Returns the count.
template <typename Visit>
DWORD for_each_cell_from(COORD first, DWORD length, Visit visit) {
    // The callers repeat this check for their return value, since a count of 0 can also come from
    // a length of 0.
    if (!inside_buffer(first.X, first.Y)) return 0;
    const DWORD total = static_cast<DWORD>(the_console.size.X) * the_console.size.Y;
    const DWORD start = static_cast<DWORD>(cell_index(first.X, first.Y));
    // The start is inside the buffer, so total - start is at least 1 and cannot wrap. In 80x25, a
    // run of 100 from column 70 of row 24 starts at 1990 and is cut to 10 cells.
    const DWORD count = std::min(length, total - start);
    for (DWORD i = 0; i < count; ++i) visit(the_console.cells[start + i], i);
    return count;
}

// Scan codes of a US keyboard, where neighbouring keys have consecutive codes. Characters not
// listed here, such as those typed with shift on the digit row, give 0.
WORD scan_code_of(char16_t c) {
    static constexpr std::u16string_view top_row = u"1234567890-=";
    static constexpr std::u16string_view letters_row1 = u"qwertyuiop";
    static constexpr std::u16string_view letters_row2 = u"asdfghjkl";
    static constexpr std::u16string_view letters_row3 = u"zxcvbnm";
    // A capital comes from the same key as its small letter, so both must find the same place in
    // the rows.
    const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    // The code is the row's first code plus the place in the row: '1' gives 2, '=' gives 2 + 11 =
    // 13, and 'w' in the next row gives 16 + 1 = 17.
    if (auto i = top_row.find(lower); i != top_row.npos) return WORD(2 + i);
    if (auto i = letters_row1.find(lower); i != letters_row1.npos) return WORD(16 + i);
    if (auto i = letters_row2.find(lower); i != letters_row2.npos) return WORD(30 + i);
    if (auto i = letters_row3.find(lower); i != letters_row3.npos) return WORD(44 + i);
    switch (c) {
    case u'\x1b': return 1;
    case u'\b': return 14;
    case u'\t': return 15;
    case u'\r': return 28;
    case u' ': return 57;
    case u'/': return 53;
    default: return 0;
    }
}

WORD virtual_key_of(char16_t c) {
    // Windows uses the capital's code as the virtual key of a letter, so 'a' and 'A' both give
    // 0x41; shift is told only by the control keys.
    if (c >= u'a' && c <= u'z') return WORD(c - u'a' + u'A');
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return WORD(c);
    switch (c) {
    case u'\x1b': return VK_ESCAPE;
    case u'\b': return VK_BACK;
    case u'\t': return VK_TAB;
    case u'\r': return VK_RETURN;
    case u' ': return 0x20;
    case u'-': return 0xBD;
    case u'/': return 0xBF;
    // No key is known for the character. The event that queue_text builds still carries the
    // character itself.
    default: return 0;
    }
}

}  // namespace

MemoryConsole& console() { return the_console; }

// Only the size, window, cells and cursor change. Queued events, counters, failure switches and
// the text attribute stay, so a test that needs them fresh calls reset_console first. The window
// is taken as given and should lie inside the buffer.
void set_console(SHORT columns, SHORT rows, SMALL_RECT window) {
    the_console.size = COORD{columns, rows};
    the_console.window = window;
    the_console.cells.assign(static_cast<std::size_t>(columns) * rows, CHAR_INFO{u' ', 7});
    the_console.cursor = COORD{window.Left, window.Top};
}

// Replaces the whole state, so the wait callback, the idle limit and the counters go back to their
// defaults too.
void reset_console() { the_console = default_console(); }

// The vector's at() throws std::out_of_range for an index outside the buffer. It checks the index
// only, so the column has to be within the row.
CHAR_INFO& cell(int column, int row) { return the_console.cells.at(cell_index(column, row)); }

std::u16string row_text(int row) {
    std::u16string text;
    for (int x = 0; x < the_console.size.X; ++x) text += cell(x, row).UnicodeChar;
    return text;
}

std::u16string row_trimmed(int row) {
    std::u16string text = row_text(row);
    // In a row of blanks find_last_not_of returns npos, and npos + 1 is 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(u' ') + 1);
    return text;
}

INPUT_RECORD key_event(bool down, WORD virtual_key, WORD scan_code, WCHAR character,
                       DWORD control_keys) {
    INPUT_RECORD event = {};
    event.EventType = KEY_EVENT;
    // The second field is the repeat count: each event stands for one keystroke.
    event.Event.KeyEvent = KEY_EVENT_RECORD{down ? 1 : 0, 1,         virtual_key,
                                            scan_code,   character, control_keys};
    return event;
}

void queue_event(const INPUT_RECORD& event) { the_console.input.push_back(event); }

void queue_key(WORD virtual_key, WORD scan_code, WCHAR character, DWORD control_keys) {
    queue_event(key_event(true, virtual_key, scan_code, character, control_keys));
    // A reader that acts on key presses has to skip this second event, which carries the same key
    // and character.
    queue_event(key_event(false, virtual_key, scan_code, character, control_keys));
}

void queue_text(std::u16string_view text) {
    for (char16_t c : text) {
        // Shift shows only as a flag on the letter's own events; no separate events for the shift
        // key are queued.
        const DWORD shift = (c >= u'A' && c <= u'Z') ? SHIFT_PRESSED : 0;
        queue_key(virtual_key_of(c), scan_code_of(c), c, shift);
    }
}

}  // namespace memory_platform

// ---- The platform's console operations --------------------------------------

namespace platform {

using memory_platform::the_console;

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    // The edges are inclusive, so a window from 0 to 79 is 79 - 0 + 1 = 80 columns wide. That size
    // goes into the last field.
    const SMALL_RECT& w = the_console.window;
    *lpInfo = CONSOLE_SCREEN_BUFFER_INFO{
        the_console.size, the_console.cursor, the_console.attributes, w,
        COORD{static_cast<SHORT>(w.Right - w.Left + 1), static_cast<SHORT>(w.Bottom - w.Top + 1)}};
    return 1;
}

BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpInfo) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    *lpInfo = the_console.cursor_info;
    return 1;
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    // A position outside the buffer leaves the cursor where it was and is not counted as a move.
    if (!memory_platform::inside_buffer(dwCursorPosition.X, dwCursorPosition.Y)) return 0;
    the_console.cursor = dwCursorPosition;
    ++the_console.cursor_moves;
    return 1;
}

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    *lpNumberOfAttrsWritten = memory_platform::for_each_cell_from(
        dwWriteCoord, nLength, [&](CHAR_INFO& c, DWORD) { c.Attributes = wAttribute; });
    // A run cut off at the end of the buffer is still a success, and the count tells how much was
    // filled; only a start outside the buffer answers 0.
    return memory_platform::inside_buffer(dwWriteCoord.X, dwWriteCoord.Y);
}

BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, char cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    // The memory console's code page is Latin-1: a byte is its own character.
    const WCHAR character = static_cast<unsigned char>(cCharacter);
    *lpNumberOfCharsWritten = memory_platform::for_each_cell_from(
        dwWriteCoord, nLength, [&](CHAR_INFO& c, DWORD) { c.UnicodeChar = character; });
    return memory_platform::inside_buffer(dwWriteCoord.X, dwWriteCoord.Y);
}

BOOL WriteConsoleOutputCharacterW(HANDLE hConsoleOutput, const WCHAR* lpCharacter, DWORD nLength,
                                  COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    // Counted once per call and not per cell, so a test can tell one long write from many short
    // ones.
    ++the_console.character_writes;
    *lpNumberOfCharsWritten = memory_platform::for_each_cell_from(
        dwWriteCoord, nLength, [&](CHAR_INFO& c, DWORD i) { c.UnicodeChar = lpCharacter[i]; });
    return memory_platform::inside_buffer(dwWriteCoord.X, dwWriteCoord.Y);
}

BOOL WriteConsoleOutputAttribute(HANDLE hConsoleOutput, const WORD* lpAttribute, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    *lpNumberOfAttrsWritten = memory_platform::for_each_cell_from(
        dwWriteCoord, nLength, [&](CHAR_INFO& c, DWORD i) { c.Attributes = lpAttribute[i]; });
    // The source array is read only as far as cells were written, so a run cut at the buffer's end
    // leaves its tail unread.
    return memory_platform::inside_buffer(dwWriteCoord.X, dwWriteCoord.Y);
}

// The source block, cut to the buffer, moves to the destination (its origin
// shifted by the same cut); only cells inside the clip block change; cells of
// the source that the moved block does not cover get the fill cell.
BOOL ScrollConsoleScreenBufferA(HANDLE hConsoleOutput, const SMALL_RECT* lpScrollRectangle,
                                const SMALL_RECT* lpClipRectangle, COORD dwDestinationOrigin,
                                const CHAR_INFO* lpFill) {
    using memory_platform::contains;
    using memory_platform::intersect;
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    const SMALL_RECT buffer = memory_platform::whole_buffer();
    const SMALL_RECT source = intersect(*lpScrollRectangle, buffer);
    // A block wholly outside the buffer has nothing to move, and the call fails before any cell
    // changes.
    if (memory_platform::is_empty(source)) return 0;
    // The shift is measured from the rectangle as given, before the cut. A block from column -2
    // sent to column 3 moves by 5, so its first real column, 0, lands on 5.
    const int dx = dwDestinationOrigin.X - lpScrollRectangle->Left;
    const int dy = dwDestinationOrigin.Y - lpScrollRectangle->Top;
    // Without a clip block the whole buffer may change.
    const SMALL_RECT clip = lpClipRectangle ? intersect(*lpClipRectangle, buffer) : buffer;
    const SMALL_RECT destination = {SHORT(source.Left + dx), SHORT(source.Top + dy),
                                    SHORT(source.Right + dx), SHORT(source.Bottom + dy)};

    // Source and destination may overlap. Moving down by one row, row 0 is written over row 1
    // before row 1 is read, so the contents have to come from this copy.
    const std::vector<CHAR_INFO> before = the_console.cells;
    // The fill character of this call is an 8-bit one, Latin-1 here.
    const CHAR_INFO fill = {static_cast<WCHAR>(lpFill->UnicodeChar & 0xFF), lpFill->Attributes};
    for (int y = source.Top; y <= source.Bottom; ++y) {
        for (int x = source.Left; x <= source.Right; ++x) {
            // Cells that the moved block covers must not be filled, or content already moved there
            // would be lost. When rows 1 to 24 move up by one, the destination is rows 0 to 23 and
            // only row 24 is filled.
            if (contains(clip, x, y) && !contains(destination, x, y)) {
                the_console.cells[memory_platform::cell_index(x, y)] = fill;
            }
            const int tx = x + dx;
            const int ty = y + dy;
            // Content that lands outside the clip block is dropped, though its old place has been
            // filled if that is inside the clip.
            if (contains(clip, tx, ty) && memory_platform::inside_buffer(tx, ty)) {
                the_console.cells[memory_platform::cell_index(tx, ty)] =
                    before[memory_platform::cell_index(x, y)];
            }
        }
    }
    return 1;
}

BOOL ReadConsoleOutputW(HANDLE hConsoleOutput, CHAR_INFO* lpBuffer, COORD dwBufferSize,
                        COORD dwBufferCoord, SMALL_RECT* lpReadRegion) {
    if (!memory_platform::screen(hConsoleOutput)) return 0;
    SMALL_RECT region = memory_platform::intersect(*lpReadRegion, memory_platform::whole_buffer());
    // No more than fits into the caller's buffer from its start cell.
    region.Right = std::min<int>(region.Right, region.Left + dwBufferSize.X - dwBufferCoord.X - 1);
    // A caller's buffer of 5 rows used from row 2 has room for 3, so a region from row 10 ends at
    // 10 + 5 - 2 - 1 = 12 at the latest.
    region.Bottom = std::min<int>(region.Bottom, region.Top + dwBufferSize.Y - dwBufferCoord.Y - 1);
    // Also reached when the caller's buffer has no room behind its start cell; the caller's region
    // is then left as it was.
    if (memory_platform::is_empty(region)) return 0;
    for (int y = region.Top; y <= region.Bottom; ++y) {
        for (int x = region.Left; x <= region.Right; ++x) {
            const int bx = dwBufferCoord.X + (x - region.Left);
            const int by = dwBufferCoord.Y + (y - region.Top);
            // The caller's buffer has its own row width, dwBufferSize.X, which need not match the
            // console's.
            lpBuffer[by * dwBufferSize.X + bx] = memory_platform::cell(x, y);
        }
    }
    *lpReadRegion = region;
    return 1;
}

HWND SetActiveWindow(HWND) {
    ++the_console.set_active_window_calls;
    return 0;  // a console program has no window of its own here
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    // The one case where the mode can be read though the input is no console to the other calls:
    // the standard input is a terminal in line mode. With failing set even this is refused.
    bool line_mode_terminal = the_console.input_failing && the_console.input_in_line_mode &&
                              !the_console.failing && hConsoleHandle == memory_platform::standard_handle(STD_INPUT_HANDLE);
    if (!memory_platform::keyboard(hConsoleHandle) && !line_mode_terminal) return 0;
    // A console's input mode as it starts.
    *lpMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return 1;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, DWORD* lpcNumberOfEvents) {
    if (!memory_platform::keyboard(hConsoleInput)) return 0;
    *lpcNumberOfEvents = static_cast<DWORD>(the_console.input.size());
    return 1;
}

BOOL ReadConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead) {
    // A refused handle returns before the count is written, so the caller must not read the count
    // after that.
    if (!memory_platform::keyboard(hConsoleInput)) return 0;
    // A real console would wait for an event here; the tests never make it.
    DWORD n = 0;
    // Events leave the queue as they are read. An empty queue gives a count of 0 and the answer 0,
    // so callers wait or ask for the number of events first.
    while (n < nLength && !the_console.input.empty()) {
        lpBuffer[n++] = the_console.input.front();
        the_console.input.pop_front();
    }
    *lpNumberOfEventsRead = n;
    return n > 0;
}

// A key wait on input that is no console ends as on the real platforms:
// the input-end handler, else exit status 100.
// The memory console's input never ends; a test that waits on an empty
// queue is stopped by the idle limit instead.
void WaitForConsoleInput(HANDLE hConsoleInput) {
    // Counted before the handle check, so a wait that ends the program counts as well.
    ++the_console.input_waits;
    // This call does not return, so the code below runs only for a working keyboard.
    if (!memory_platform::keyboard(hConsoleInput)) end_of_console_input();
    // Runs before the queue is looked at, so events it adds end this very wait. The test for
    // emptiness is needed because calling an empty std::function throws.
    if (the_console.on_input_wait) the_console.on_input_wait();
    if (!the_console.input.empty()) {
        // Only waits in a row count towards the limit; a single queued event starts the count
        // anew.
        the_console.idle_waits = 0;
        return;
    }
    // Below the limit the function returns with the queue still empty, so a caller has to check
    // again and wait in a loop. With a limit of 3, two idle waits return and the third throws.
    if (++the_console.idle_waits >= the_console.idle_wait_limit) {
        // Cleared before the throw, so a test that catches it and waits again gets the full number
        // of idle waits.
        the_console.idle_waits = 0;
        throw memory_platform::KeyWaitGaveUp{};
    }
}

}  // namespace platform
