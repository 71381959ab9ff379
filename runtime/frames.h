// Frames and the stack pointer, on the frame-pointer chain that every routine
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

#include "runtime/linkage.h"

// The frame of the routine that uses it (a macro, so that it is that
// routine's own frame and not a helper's).
#define CURRENT_FRAME() (static_cast<FRAMEPOINTER>(__builtin_frame_address(0)))

// A nil frame yields nil for both.
inline CODEPOINTER frame_return_address(FRAMEPOINTER frame) {
    return frame ? static_cast<CODEPOINTER const*>(frame)[1] : nullptr;
}

inline FRAMEPOINTER frame_caller(FRAMEPOINTER frame) {
    return frame ? static_cast<FRAMEPOINTER const*>(frame)[0] : nullptr;
}

// The stack pointer of the caller of the routine whose frame this is, as it
// was at the call: just above the return address.
inline std::uintptr_t frame_caller_stack_pointer(FRAMEPOINTER frame) {
    return reinterpret_cast<std::uintptr_t>(frame) + 2 * sizeof(void*);
}

// The current stack pointer.
__attribute__((always_inline)) inline std::uintptr_t current_stack_pointer() {
    std::uintptr_t sp;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(sp));
#elif defined(__i386__)
    asm volatile("mov %%esp, %0" : "=r"(sp));
#else
#error "frames.h knows only i386 and x86-64"
#endif
    return sp;
}
