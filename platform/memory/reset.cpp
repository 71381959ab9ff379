#include "platform/memory/memory_platform.h"

namespace memory_platform {

void reset() { reset_files(); }

}  // namespace memory_platform
