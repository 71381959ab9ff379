// Frames on the frame-pointer chain that every routine
// of this system keeps (built with -fno-omit-frame-pointer).
//
// A frame pointer points at the saved frame pointer of the caller; the word
// above it is the return address into the caller:
//   [frame]                  the caller's frame
//   [frame + sizeof(void*)]  the return address (the code just after the call)
// This holds on i386 and on x86-64 alike. The main program's frame links to
// nil, because process entry clears the frame register before calling it.
#pragma once

#include <cstdint>

// The frame of the routine that uses it (a macro, so that it is that
// routine's own frame and not a helper's).
#define CURRENT_FRAME() (static_cast<void*>(__builtin_frame_address(0)))

// A nil frame yields nil for both.
inline void* frame_return_address(void* frame) {
    return frame ? static_cast<void* const*>(frame)[1] : nullptr;
}

inline void* frame_caller(void* frame) {
    return frame ? static_cast<void* const*>(frame)[0] : nullptr;
}

// The stack pointer of the caller of the routine whose frame this is, as it
// was at the call: just above the return address.
inline std::uintptr_t frame_caller_stack_pointer(void* frame) {
    return reinterpret_cast<std::uintptr_t>(frame) + 2 * sizeof(void*);
}
