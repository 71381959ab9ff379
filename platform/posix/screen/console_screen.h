// The console screen buffer of the posix backend: the model the console
// operations work on and the renderer that keeps the terminal showing it.
#pragma once

#include <string>

#include "platform/posix/screen/renderer.h"
#include "platform/posix/screen/screen_model.h"

namespace posix_console {

class ConsoleScreen {
public:
    ConsoleScreen(int width, int height) : model(width, height), renderer(width, height) {}

    ScreenModel model;
    Renderer renderer;

    // A whole-screen scroll goes to the terminal as a scroll; any other block
    // move is drawn cell by cell.
    bool scroll(Rect source, const Rect* clip, int dest_x, int dest_y, Cell fill);

    // Everything the terminal must be sent to show the model and its cursor.
    std::string& render() {
        renderer.render(model);
        return renderer.output();
    }
};

}  // namespace posix_console
