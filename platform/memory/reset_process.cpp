/*
 * Calls four part resets, as state like the message list is file-local.
 */
#include "platform/memory/memory_process.h"

namespace memory_platform {

void reset_process() {
    reset_faults();
    reset_console_control();
    reset_process_info();
    reset_messages();
}

}  // namespace memory_platform
