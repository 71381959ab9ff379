// Window messages of the console hand-off. A POSIX system has no window
// messages and no development host listening for them: a broadcast reaches
// nobody, so nobody refuses it (non-zero), and a message to a window is
// never delivered. The hand-off therefore ends after its first two queries.
#include "platform/platform.h"

namespace platform {

LONG BroadcastSystemMessage(DWORD, DWORD*, UINT, WPARAM, LPARAM) { return 1; }

std::intptr_t SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace platform
