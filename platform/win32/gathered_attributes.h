// The console's attribute writes that console.cpp gathers into one call: sent
// by every console operation before it runs, so that none of them meets the
// cells without their attributes.
#pragma once

namespace platform {

void send_gathered_attributes();

}  // namespace platform
