// Recording a run-time error: the error number, where it happened and the
// frame whose callers the backtrace lists; then the program halts.
#include "platform/cpu/frames.h"
#include "runtime/cleanup.h"
#include "runtime/errors.h"
#include "runtime/termination.h"

std::uint16_t ERRORCODE = 0;
CODEPOINTER ERRORADDR = nullptr;
FRAMEPOINTER ERRORBASE = nullptr;
TERRORPROC ERRORPROC = nullptr;
bool error_address_is_fault = false;
bool fault_error_pending = false;

void HANDLEERRORADDRFRAME(std::int32_t ERRNUM, CODEPOINTER ADDR, FRAMEPOINTER FRAME) {
    // Taken up first: an error the hook raises is a check's.
    const bool at_fault = fault_error_pending;
    fault_error_pending = false;
    if (ERRORPROC) ERRORPROC(ERRNUM, ADDR, FRAME);
    ERRORCODE = static_cast<std::uint16_t>(ERRNUM);
    ERRORADDR = ADDR;
    error_address_is_fault = at_fault;
    ERRORBASE = FRAME;
    if (cleanup_block_active()) propagate_into_cleanup_blocks();
    HALT(static_cast<std::uint8_t>(ERRORCODE & 0xFF));
}

// The error lies at FRAME's return address, and the backtrace starts with
// the caller of the routine that owns FRAME.
void HANDLEERRORFRAME(std::int32_t ERRNUM, FRAMEPOINTER FRAME) {
    HANDLEERRORADDRFRAME(ERRNUM, frame_return_address(FRAME), frame_caller(FRAME));
}

// The error lies in the routine that called HANDLEERROR.
void HANDLEERROR(std::int32_t ERRNUM) {
    HANDLEERRORFRAME(ERRNUM, CURRENT_FRAME());
}

// At the caller, without the hook and without passing through clean-up
// blocks.
void RUNERROR(std::uint16_t W) {
    FRAMEPOINTER own = CURRENT_FRAME();
    ERRORCODE = W;
    ERRORADDR = frame_return_address(own);
    error_address_is_fault = false;
    ERRORBASE = frame_caller(own);
    HALT(static_cast<std::uint8_t>(W & 0xFF));
}
