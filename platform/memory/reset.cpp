#include "platform/memory/memory_platform.h"

namespace memory_platform {

void reset() {
    reset_files();
    reset_console();
}

}  // namespace memory_platform
