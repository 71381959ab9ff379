// The stack of protected clean-up blocks and the propagation of a run-time
// error through it.
#include "runtime/cleanup.h"

#include "runtime/errors.h"
#include "runtime/termination.h"

namespace {
constinit thread_local cleanup_block* innermost = nullptr;
}

void push_cleanup_block(cleanup_block& B) {
    B.outer = innermost;
    innermost = &B;
}

void pop_cleanup_block(cleanup_block& B) {
    innermost = B.outer;
}

bool cleanup_block_active() {
    return innermost != nullptr;
}

void propagate_into_cleanup_blocks() {
    while (cleanup_block* block = innermost) {
        // Off the stack first: an error raised by the clean-up itself goes on
        // to the outer blocks instead of coming back here.
        innermost = block->outer;
        if (block->resume) std::longjmp(*block->resume, 1);
        block->cleanup(block->data);
    }
    if (ERRORADDR) HALT(static_cast<std::uint8_t>(ERRORCODE & 0xFF));
    RUNERROR(217);
}
