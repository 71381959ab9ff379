// The console device's state (the part the stream above takes).
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr std::uint16_t CO80 = 3;
