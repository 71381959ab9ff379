// Test tool (Windows): a development host for the console hand-off. It owns
// a hidden top-level window, runs a program in its own console and notes every
// hand-off message the program sends while it ends.
//
//   handoff_host MODE LOG_FILE STDOUT_FILE PROGRAM
//
// MODE "silent": refuses no query (no host is there, as far as the program
// can tell). MODE "host": refuses the first 0xC333 query, fills the
// program's STARTCOMMUNICATIONREC with its window, and on the data message
// 0xC334 reads the program's CONSOLEINFOREC and cell buffer and compares them
// with the console as it is at that moment. STDOUT_FILE "-" gives the program
// the console as standard output; a path redirects it to that file.
//
// The log has one line per message received, then "exit STATUS":
//   query C333 wparam=pid|tid|N lparam=HEX
//   query C336 wparam=pid|tid|N lparam=pid|tid|N
//   data wparam=N cursor=X,Y size=WxH attributes=A length=L reserved=R cells=match|mismatch report=yes|no
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct StartRecord {  // the program's TSTARTCOMMUNICATIONREC
    std::uint32_t id;
    std::uint32_t window;
};
struct ConsoleInfoRecord {  // the program's TCONSOLEINFOREC
    std::uint32_t cursor_x, cursor_y, width, height;
    std::uint16_t attributes, reserved;
    std::int32_t length;
    std::uint32_t cells;
};
static_assert(sizeof(StartRecord) == 8 && sizeof(ConsoleInfoRecord) == 28);

constexpr UINT QUERY = 0xC333, DATA = 0xC334, QUERY_TID = 0xC336;
constexpr std::uint32_t HOST_ID = 0x54534F48;  // "HOST"

bool refuse_first_query = false;
bool first_query_seen = false;
HWND host_window = nullptr;
PROCESS_INFORMATION child{};
std::string log_text;

void log_line(const std::string& line) { log_text += line + "\n"; }

std::string who(std::uintptr_t value) {
    if (value == child.dwProcessId) return "pid";
    if (value == child.dwThreadId) return "tid";
    return std::to_string(value);
}

std::string hex(std::uintptr_t value) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(value));
    return buf;
}

// Writes our window into the program's start record, at the address the
// query carries, in the process whose id it carries.
void announce_ourselves(DWORD process_id, LPARAM record_address) {
    HANDLE process = OpenProcess(PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, process_id);
    StartRecord record{HOST_ID, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(host_window))};
    SIZE_T written = 0;
    if (!process || !WriteProcessMemory(process, reinterpret_cast<void*>(record_address), &record, sizeof record, &written))
        log_line("cannot write the start record");
    if (process) CloseHandle(process);
}

// The console as it is now, every cell of its screen buffer.
bool read_console(CONSOLE_SCREEN_BUFFER_INFO& info, std::vector<CHAR_INFO>& cells) {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    bool ok = GetConsoleScreenBufferInfo(console, &info);
    if (ok) {
        cells.resize(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y);
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            SMALL_RECT region{0, y, static_cast<SHORT>(info.dwSize.X - 1), y};
            ok = ok && ReadConsoleOutputW(console, cells.data() + static_cast<std::size_t>(y) * info.dwSize.X,
                                          COORD{info.dwSize.X, 1}, COORD{0, 0}, &region);
        }
    }
    CloseHandle(console);
    return ok;
}

void take_data(WPARAM wparam, LPARAM lparam) {
    ConsoleInfoRecord record{};
    SIZE_T got = 0;
    if (!ReadProcessMemory(child.hProcess, reinterpret_cast<void*>(lparam), &record, sizeof record, &got)) {
        log_line("data cannot read the console record");
        return;
    }
    std::vector<std::uint16_t> units(record.length > 0 ? static_cast<std::size_t>(record.length) : 0);
    bool cells_read = ReadProcessMemory(child.hProcess, reinterpret_cast<void*>(static_cast<std::uintptr_t>(record.cells)),
                                        units.data(), units.size() * 2, &got);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::vector<CHAR_INFO> cells;
    bool console_read = read_console(info, cells);

    bool match = cells_read && console_read && units.size() == 2 * cells.size();
    std::wstring text;
    for (std::size_t i = 0; match && i < cells.size(); ++i) {
        match = units[2 * i] == cells[i].Char.UnicodeChar && units[2 * i + 1] == cells[i].Attributes;
        text += static_cast<wchar_t>(units[2 * i]);
    }
    match = match && record.cursor_x == static_cast<std::uint32_t>(info.dwCursorPosition.X) &&
            record.cursor_y == static_cast<std::uint32_t>(info.dwCursorPosition.Y) &&
            record.width == static_cast<std::uint32_t>(info.dwSize.X) &&
            record.height == static_cast<std::uint32_t>(info.dwSize.Y) && record.attributes == info.wAttributes &&
            record.length == 2 * info.dwSize.X * info.dwSize.Y;
    bool report = text.find(L"Runtime error ") != std::wstring::npos;
    bool probe_text = text.find(L"hand-off probe") != std::wstring::npos;

    log_line("data wparam=" + std::to_string(wparam) + " cursor=" + std::to_string(record.cursor_x) + "," +
             std::to_string(record.cursor_y) + " size=" + std::to_string(record.width) + "x" +
             std::to_string(record.height) + " attributes=" + std::to_string(record.attributes) +
             " length=" + std::to_string(record.length) + " reserved=" + std::to_string(record.reserved) +
             " cells=" + (match ? "match" : "mismatch") + " report=" + (report ? "yes" : "no") +
             " text=" + (probe_text ? "yes" : "no"));
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case QUERY:
        log_line("query C333 wparam=" + who(wparam) + " lparam=" + hex(static_cast<std::uintptr_t>(lparam)));
        if (refuse_first_query && !first_query_seen) {
            first_query_seen = true;
            announce_ourselves(static_cast<DWORD>(wparam), lparam);
            return BROADCAST_QUERY_DENY;
        }
        first_query_seen = true;
        return TRUE;
    case QUERY_TID:
        log_line("query C336 wparam=" + who(wparam) + " lparam=" + who(static_cast<std::uintptr_t>(lparam)));
        return TRUE;
    case DATA:
        take_data(wparam, lparam);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: handoff_host silent|host LOG_FILE STDOUT_FILE|- PROGRAM\n");
        return 120;
    }
    refuse_first_query = std::wstring(argv[1]) == L"host";

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"handoff_host";
    RegisterClassW(&window_class);
    // Never shown: a hidden top-level window still receives the broadcasts.
    host_window = CreateWindowExW(0, L"handoff_host", L"hand-off host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, window_class.hInstance, nullptr);
    if (!host_window) return 121;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE redirected = INVALID_HANDLE_VALUE;
    if (std::wstring(argv[3]) != L"-") {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        redirected = CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
        if (redirected == INVALID_HANDLE_VALUE) return 122;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = redirected;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring command = std::wstring(L"\"") + argv[4] + L"\"";
    if (!CreateProcessW(argv[4], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return 123;

    // Take messages until the program has ended, then the ones still queued.
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &child.hProcess, FALSE, 30000, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (woke != WAIT_OBJECT_0 + 1) break;  // ended, or the time is up
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    log_line("exit " + std::to_string(status));
    if (redirected != INVALID_HANDLE_VALUE) CloseHandle(redirected);

    HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    if (out == INVALID_HANDLE_VALUE || !WriteFile(out, log_text.data(), static_cast<DWORD>(log_text.size()), &written, nullptr))
        return 124;
    CloseHandle(out);
    return 0;
}
