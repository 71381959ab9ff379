// The run-time error report and its backtrace.
#include "runtime/report.h"

#include <csetjmp>

#include "platform/cpu/frames.h"
#include "runtime/backtrace.h"
#include "runtime/cleanup.h"
#include "runtime/errors.h"
#include "textio/sysfile.h"
#include "textio/text_driver.h"

TBACKTRACESTRFUNC BACKTRACESTRFUNC = SYSBACKTRACESTR;
const std::uint16_t MAX_FRAME_DUMP = 8;

namespace {

// Frame lines on a file or pipe stop after this many callers.
constexpr int max_frame_dump_to_file = 256;

// Set while the formatter produces the line for the error address. Still
// set when a report starts means the formatter raised a run-time error in the
// report before; calling it again would start termination over and over.
bool address_line_interrupted = false;

// Set while the formatter makes the line for the error address of a fault.
bool formatting_fault_address = false;

std::uintptr_t address_value(CODEPOINTER ADDR) {
    return reinterpret_cast<std::uintptr_t>(ADDR);
}

void write_line(TEXT& F, const SHORTSTRING& S) {
    write_text_shortstr(0, F, S);
    writeln_end(F);
}

// The walk proper, apart from DUMP_STACK so that nothing it changes lives in
// the frame that a failure jumps back to.
__attribute__((noinline)) void walk_frames(TEXT& F, FRAMEPOINTER BP) {
    std::uintptr_t prevbp = address_value(BP) - 1;
    int count = 0;
    const bool is_dev = DO_ISDEVICE(F.HANDLE);
    formatting_fault_address = false;  // every caller line is a return address
    // A next frame that is not above the current one ends the walk; so does
    // a nil frame (nil - 1 is the highest address).
    while (address_value(BP) > prevbp) {
        CODEPOINTER caller_addr = frame_return_address(BP);
        FRAMEPOINTER caller_frame = frame_caller(BP);
        if (!caller_addr) break;
        write_line(F, BACKTRACESTRFUNC(caller_addr));
        if (!caller_frame) break;
        ++count;
        if ((count > MAX_FRAME_DUMP && is_dev) || count > max_frame_dump_to_file) break;
        prevbp = address_value(BP);
        BP = caller_frame;
    }
}

}  // namespace

SHORTSTRING address_hex(CODEPOINTER ADDR) {
    const std::uint64_t value = address_value(ADDR);
    const auto high = static_cast<std::uint32_t>(value >> 32);
    SHORTSTRING text;
    if (high != 0) {
        std::uint8_t digits = 1;
        while (digits < 8 && (high >> (4 * digits)) != 0)
            ++digits;
        text.append(HEXSTR(high, digits));
    }
    text.append(HEXSTR(static_cast<std::uint32_t>(value), 8));
    return text;
}

SHORTSTRING SYSBACKTRACESTR(CODEPOINTER ADDR) {
    SHORTSTRING line = SHORTSTRING::of("  $");
    line.append(address_hex(ADDR));
    return line;
}

std::uintptr_t backtrace_place(CODEPOINTER ADDR) {
    const std::uintptr_t value = address_value(ADDR);
    return formatting_fault_address || value == 0 ? value : value - 1;
}

// One line per caller frame of BP. A run-time error or fault while walking
// or formatting ends the walk without a message.
void DUMP_STACK(TEXT& F, FRAMEPOINTER BP) {
    std::jmp_buf resume;
    cleanup_block walk_block;
    walk_block.resume = &resume;
    if (setjmp(resume) == 0) {
        push_cleanup_block(walk_block);
        walk_frames(F, BP);
        pop_cleanup_block(walk_block);
    } else {
        // The failure recorded itself over the reported error; its address
        // must not make anything look like a further report is due.
        ERRORADDR = nullptr;
    }
}

void write_error_report() {
    write_text_shortstr(0, STDOUT, SHORTSTRING::of("Runtime error "));
    write_text_uint(0, STDOUT, ERRORCODE);
    write_text_shortstr(0, STDOUT, SHORTSTRING::of(" at $"));
    write_text_shortstr(0, STDOUT, address_hex(ERRORADDR));
    writeln_end(STDOUT);

    TBACKTRACESTRFUNC format = address_line_interrupted ? SYSBACKTRACESTR : BACKTRACESTRFUNC;
    address_line_interrupted = true;
    formatting_fault_address = error_address_is_fault;
    SHORTSTRING address_line = format(ERRORADDR);
    formatting_fault_address = false;
    address_line_interrupted = false;
    write_line(STDOUT, address_line);

    DUMP_STACK(STDOUT, ERRORBASE);
    writeln_end(STDOUT);
}

void clear_report_marks() {
    address_line_interrupted = false;
    formatting_fault_address = false;
}
