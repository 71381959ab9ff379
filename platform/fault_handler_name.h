// The name of the run-time's fault handler (runtime/faults.h), the filter
// it installs for the exceptions nobody else takes. On win32 it has the name
// of the 32-bit Windows run-time it belongs to; the native build runs on
// another system and processor, whose signals its backend turns into those
// exceptions, and names it for what it does.
#pragma once

#if defined(_WIN32)
#define FAULT_HANDLER SYSWIN32_I386_EXCEPTION_HANDLER
#else
#define FAULT_HANDLER fault_handler
#endif
