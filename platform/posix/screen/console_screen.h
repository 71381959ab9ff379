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
    // A terminal as tall as the buffer scrolls with it: a whole-screen scroll
    // goes to it as line feeds. What the terminal shows is not known yet.
    ConsoleScreen(int width, int height, bool terminal_scrolls = true)
        : model(width, height), renderer_(width, height) {
        renderer_.terminal_scrolls = terminal_scrolls;
    }

    // The buffer's cells and cursor, which the console operations work on.
    ScreenModel model;
    int width() const { return model.width(); }
    int height() const { return model.height(); }

    // Nothing was written into the buffer and its cursor is still at the top
    // left, where it started.
    bool untouched() const;
    // The terminal's cursor is at (x, y), nothing drawn yet: the buffer's
    // cursor goes there too, where the buffer has such a cell.
    void start_at(int x, int y);
    // The cursor's column in the window the terminal shows.
    int cursor_column() const { return model.cursor_x - window().left; }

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

    // The terminal: the buffer's, or the window's where the two differ.
    Renderer renderer_;
    // The terminal's own cells where its size differs from the buffer's: the
    // window's cells, blank beyond the buffer.
    std::optional<ScreenModel> view_;
    // The window the view holds; none before the first render after a resize.
    std::optional<Rect> view_window_;
};

}  // namespace posix_console
