// Window messages of the console hand-off, over user32.
#include "platform/platform.h"

#include <windows.h>

// Windows maps the name to its A or W form by a macro; ours has one form.
#undef BroadcastSystemMessage

namespace platform {

LONG BroadcastSystemMessage(DWORD flags, DWORD* lpInfo, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return ::BroadcastSystemMessageA(flags, reinterpret_cast<::DWORD*>(lpInfo), Msg, wParam, lParam);
}

std::intptr_t SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(reinterpret_cast<::HWND>(hWnd), Msg, wParam, lParam);
}

}  // namespace platform
