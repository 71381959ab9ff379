// What a render of the screen sends the terminal, taken out of the renderer.
#pragma once

#include <string>

#include "platform/posix/screen/console_screen.h"

inline std::string render(posix_console::ConsoleScreen& s) {
    std::string out;
    out.swap(s.render());
    return out;
}
