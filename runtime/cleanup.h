// Protected clean-up blocks: an explicit stack of clean-ups that run-time
// operations push around temporaries they hold (strings, locks).
//
// When a run-time error is recorded while a block is active, the clean-ups run
// innermost first, each block taken off the stack before its clean-up runs;
// then the program halts with the recorded error (run-time error 217 when no
// address was recorded). Nothing is unwound: the clean-ups run on top of the
// interrupted operation's frames, which are still intact, so this is safe to
// reach from a fault that was redirected into the error path.
//
// A block may instead end the propagation (the frame walk of the error report
// holds one): the stack is cut back to the blocks outside it and execution
// resumes at its jump buffer with longjmp.
//
// Usage in an operation that holds a temporary:
//     WIDECHAR* temp = new WIDECHAR[n];
//     cleanup_guard guard(release_temp, temp);   // runs release_temp(temp)
//     ...                                        // on normal exit as well
#pragma once

#include <csetjmp>

struct cleanup_block {
    void (*cleanup)(void* data) = nullptr;  // nil for a block that ends propagation
    void* data = nullptr;
    std::jmp_buf* resume = nullptr;         // set for a block that ends propagation
    cleanup_block* outer = nullptr;
};

// Pushes B as the innermost block.
void push_cleanup_block(cleanup_block& B);
// Takes B off the stack on the normal way out; B must be the innermost block.
void pop_cleanup_block(cleanup_block& B);
bool cleanup_block_active();

// Called by the error recording when a block is active: runs the clean-ups
// innermost first and halts, or resumes at the first block that ends the
// propagation. Does not return.
[[noreturn]] void propagate_into_cleanup_blocks();

// A block whose clean-up runs when the guard goes out of scope, and also
// when a run-time error passes through it (then the scope is never left).
class cleanup_guard {
public:
    cleanup_guard(void (*cleanup)(void* data), void* data) {
        block_.cleanup = cleanup;
        block_.data = data;
        push_cleanup_block(block_);
    }
    ~cleanup_guard() {
        pop_cleanup_block(block_);
        block_.cleanup(block_.data);
    }
    cleanup_guard(const cleanup_guard&) = delete;
    cleanup_guard& operator=(const cleanup_guard&) = delete;

private:
    cleanup_block block_;
};
