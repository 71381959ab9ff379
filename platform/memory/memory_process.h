// Control of the in-memory backend's process, fault and window-message
// operations, for unit tests of the fault translation and the hand-off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace memory_platform {

// ---- Faults ----------------------------------------------------------------

// The filter SetUnhandledExceptionFilter last installed (nullptr: none).
platform::LPTOP_LEVEL_EXCEPTION_FILTER installed_exception_filter();

// The context RaiseException hands the filter (the memory backend has no
// thread to capture; tests choose it).
void set_raise_context(const platform::CONTEXT& context);

// One RaiseException call: what the filter received, what it answered and
// the context as it left it. Nothing resumes anywhere: RaiseException returns.
struct RaisedException {
    platform::DWORD code;
    platform::DWORD flags;
    std::vector<std::uintptr_t> arguments;
    bool filter_called;
    platform::LONG verdict;
    platform::DWORD code_after;      // the record's code as the filter left it
    platform::CONTEXT context_after;
};
const std::vector<RaisedException>& raised_exceptions();

// ---- Process ---------------------------------------------------------------

// ReadProcessMemory reads only inside the ranges made readable here (it
// copies the real bytes there); anything else fails as unreadable memory.
void make_readable(const void* start, std::size_t size);

void set_process_ids(platform::DWORD process_id, platform::DWORD thread_id);

// ---- Console control events ----------------------------------------------

// The routine SetConsoleCtrlHandler last registered (nullptr: none). Nothing
// in the backend calls it; a test does, as the console would on Ctrl+C.
platform::PHANDLER_ROUTINE installed_console_ctrl_handler();

// ---- Window messages -------------------------------------------------------

struct WindowMessage {
    bool broadcast;             // BroadcastSystemMessage, else SendMessageA
    platform::DWORD flags;      // broadcast flags
    platform::DWORD recipients; // broadcast recipients as passed in
    platform::HWND window;      // SendMessageA's window
    platform::UINT message;
    platform::WPARAM wparam;
    platform::LPARAM lparam;
};
const std::vector<WindowMessage>& window_messages();

// What a broadcast returns: 0 means a recipient refused the query. By
// default nobody refuses (1). The answer may act as a host would, e.g. fill
// a record at the address in lparam.
void set_broadcast_answer(std::function<platform::LONG(const WindowMessage&)> answer);

// Called for each SendMessageA, while the sender waits; its result is the
// call's result. By default nobody receives (0).
void set_message_receiver(std::function<std::intptr_t(const WindowMessage&)> receiver);

// Back to the start state: no filter, nothing readable, ids 1000 and 2000,
// no control routine, no messages, nobody refusing or receiving. reset()
// calls it; its parts are these.
void reset_process();
void reset_faults();
void reset_console_control();
void reset_process_info();
void reset_messages();

}  // namespace memory_platform
