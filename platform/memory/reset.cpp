/*
 * Runs the files, console and process resets from one call.
 */
#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_process.h"

namespace memory_platform {

void reset() {
    reset_files();
    reset_console();
    reset_process();
}

}  // namespace memory_platform
