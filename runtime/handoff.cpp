// The console text hand-off (ZORVOUTPUT), run in each termination after the
// standard streams are flushed, and the capture of the console it sends.
#include "runtime/handoff.h"

#include <string>
#include <vector>

#include "platform/platform.h"

using namespace platform;

TSTARTCOMMUNICATIONREC STARTCOMMUNICATIONREC;
TCONSOLEINFOREC CONSOLEINFOREC;

namespace {

// The cells of the last capture, two 16-bit units per cell (character, then
// attribute). Owned by the base run-time: its finaliser releases it, and the
// capture of the hand-off, which comes after finalisation, fills it anew.
std::u16string console_text;

// A query counts as refused when the broadcast returned 0; a broadcast that
// fails (-1) counts as not refused.
bool refused(UINT message, WPARAM first, LPARAM second) {
    DWORD recipients = BSM_APPLICATIONS;
    return BroadcastSystemMessage(BSF_QUERY, &recipients, message, first, second) == 0;
}

// On the 32-bit build an address fits the record's 4-byte fields exactly.
std::uint32_t record_address(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

bool GETCONSOLETEXT() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    bool opened_here = false;
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        // The standard output is no console (redirected): read the console's
        // active screen buffer itself.
        console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, 0);
        if (console == INVALID_HANDLE_VALUE) return false;
        opened_here = true;
        if (!GetConsoleScreenBufferInfo(console, &info)) {
            CloseHandle(console);
            return false;
        }
    }

    CONSOLEINFOREC.CURSORSAVEX = static_cast<std::uint16_t>(info.dwCursorPosition.X);
    CONSOLEINFOREC.CURSORSAVEY = static_cast<std::uint16_t>(info.dwCursorPosition.Y);
    CONSOLEINFOREC.SCREENWIDTH = static_cast<std::uint16_t>(info.dwSize.X);
    CONSOLEINFOREC.SCREENHEIGHT = static_cast<std::uint16_t>(info.dwSize.Y);
    CONSOLEINFOREC.ATTRIBUTES = info.wAttributes;

    const std::uint32_t width = CONSOLEINFOREC.SCREENWIDTH;
    const std::uint32_t height = CONSOLEINFOREC.SCREENHEIGHT;
    console_text.assign(static_cast<std::size_t>(2) * width * height, u'\0');
    CONSOLEINFOREC.TEKSTAS = record_address(console_text.data());
    CONSOLEINFOREC.LENGTH = static_cast<std::int32_t>(console_text.size());

    std::vector<CHAR_INFO> row(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        SMALL_RECT region{0, static_cast<SHORT>(y), static_cast<SHORT>(width - 1), static_cast<SHORT>(y)};
        ReadConsoleOutputW(console, row.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0}, &region);
        WIDECHAR* cells = console_text.data() + static_cast<std::size_t>(2) * y * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            cells[2 * x] = row[x].UnicodeChar;
            cells[2 * x + 1] = row[x].Attributes;
        }
    }

    // Only the handle opened here is closed: the standard output handle stays
    // open, since a termination that starts over writes its report there.
    if (opened_here) CloseHandle(console);
    return true;
}

void ZORVOUTPUT() {
    const DWORD process_id = GetCurrentProcessId();
    const DWORD thread_id = GetCurrentThreadId();
    const auto start_record = reinterpret_cast<LPARAM>(&STARTCOMMUNICATIONREC);

    if (!refused(handoff_query, process_id, start_record)) {
        if (!refused(handoff_query_tid, thread_id, process_id)) return;  // no host
        if (!refused(handoff_query, thread_id, start_record)) return;
    }
    if (!GETCONSOLETEXT()) return;
    SendMessageA(STARTCOMMUNICATIONREC.ZORVHANDLE, handoff_data, 0, reinterpret_cast<LPARAM>(&CONSOLEINFOREC));
}

void release_console_text() { std::u16string().swap(console_text); }

const WIDECHAR* console_text_buffer() { return console_text.data(); }
