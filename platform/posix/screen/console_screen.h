// The console screen buffer of the posix backend: the model the console
// operations work on and the renderer that keeps the terminal showing it.
//
// The buffer keeps the size it was made with, as a console's buffer keeps
// its size while the window in front of it changes. A terminal of the
// buffer's size shows all of it. A terminal of another size is a window on
// it, of the terminal's size: the buffer's top-left part, moved right and
// down just as far as needed to keep the cursor in sight; what lies beyond
// the window's right edge is cut, not wrapped, and a terminal larger than
// the buffer shows blanks beyond it.
#pragma once

#include <optional>
#include <string>

#include "platform/posix/screen/renderer.h"
#include "platform/posix/screen/screen_model.h"

namespace posix_console {

// Terminals beyond this are shown in part (a cell model costs memory).
constexpr int max_columns = 1000;
constexpr int max_rows = 1000;

class ConsoleScreen {
public:
    ConsoleScreen(int width, int height) : model(width, height), renderer(width, height) {}

    ScreenModel model;
    // The terminal: the buffer's, or the window's where the two differ.
    Renderer renderer;

    // The terminal now has this size and what it shows is not known (it was
    // resized, or others wrote to it): the next render draws the window
    // anew, whole.
    void resize_terminal(int columns, int rows);

    // The part of the buffer the terminal shows, in buffer cells.
    Rect window() const;

    // A whole-screen scroll goes to the terminal as a scroll; any other block
    // move is drawn cell by cell.
    bool scroll(Rect source, const Rect* clip, int dest_x, int dest_y, Cell fill);

    // Everything the terminal must be sent to show the window and the cursor.
    std::string& render();

private:
    // Brings the window's cells and the cursor into the view.
    void update_view();

    // The terminal's own cells where its size differs from the buffer's: the
    // window's cells, blank beyond the buffer.
    std::optional<ScreenModel> view_;
    // The window the view holds; none before the first render after a resize.
    std::optional<Rect> view_window_;
};

}  // namespace posix_console
