// The end of the console input as every backend ends a key wait that no key
// can end: the routine registered with SetInputEndHandler, else exit status
// 100. For the backends only; the layers above see SetInputEndHandler.
#pragma once

namespace platform {

[[noreturn]] void end_of_console_input();

}  // namespace platform
