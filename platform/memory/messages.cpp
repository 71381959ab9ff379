// Window messages in memory: every broadcast and message is noted; the
// answers come from functions a test sets, standing in for a host.
#include "platform/memory/memory_process.h"
#include "platform/platform.h"

namespace memory_platform {

namespace {
std::vector<WindowMessage> messages;
std::function<platform::LONG(const WindowMessage&)> broadcast_answer;
std::function<std::intptr_t(const WindowMessage&)> message_receiver;
}  // namespace

// The reference is to the live list: messages sent later appear in it, and reset_messages()
// empties it.
const std::vector<WindowMessage>& window_messages() { return messages; }

void set_broadcast_answer(std::function<platform::LONG(const WindowMessage&)> answer) {
    broadcast_answer = std::move(answer);
}

void set_message_receiver(std::function<std::intptr_t(const WindowMessage&)> receiver) {
    message_receiver = std::move(receiver);
}

void reset_messages() {
    messages.clear();
    // An empty function brings back the defaults, 1 for a broadcast and 0 for a sent message.
    broadcast_answer = nullptr;
    message_receiver = nullptr;
}

}  // namespace memory_platform

namespace platform {

LONG BroadcastSystemMessage(DWORD flags, DWORD* lpInfo, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null lpInfo is noted as recipients 0; the caller's value is only read, never written back.
    memory_platform::WindowMessage m{true, flags, lpInfo ? *lpInfo : 0, 0, Msg, wParam, lParam};
    // Noted before the answer runs, so the answer finds its own message last in window_messages().
    // It is handed the local m, which stays valid if a nested send makes the list grow.
    memory_platform::messages.push_back(m);
    return memory_platform::broadcast_answer ? memory_platform::broadcast_answer(m) : 1;
}

std::intptr_t SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    memory_platform::WindowMessage m{false, 0, 0, hWnd, Msg, wParam, lParam};
    memory_platform::messages.push_back(m);
    return memory_platform::message_receiver ? memory_platform::message_receiver(m) : 0;
}

}  // namespace platform
