/*
 * Shows a console buffer on a terminal whose size may differ from it. With equal sizes the
 * renderer draws the model directly; otherwise a view holds the part of the buffer around the
 * cursor, and each render first brings that view up to date from the model's dirty marks.
 * resize_terminal chooses between the two and starts a fresh renderer.
 */
#include "platform/posix/screen/console_screen.h"

#include <algorithm>

namespace posix_console {

void ConsoleScreen::resize_terminal(int columns, int rows) {
    if (columns == model.width() && rows == model.height()) {
        view_.reset();
        renderer_ = Renderer(columns, rows);
        model.mark_all_dirty();
        return;
    }
    const int width = std::min(columns, max_columns), height = std::min(rows, max_rows);
    view_.emplace(width, height);
    // With no window remembered, the next update_view fills the new view completely, whatever the
    // dirty marks say.
    view_window_.reset();
    renderer_ = Renderer(width, height);
    // Only a terminal as tall as the buffer scrolls with it.
    renderer_.terminal_scrolls = false;
}

bool ConsoleScreen::untouched() const {
    if (model.cursor_x != 0 || model.cursor_y != 0) return false;
    for (int y = 0; y < model.height(); ++y)
        if (model.row_dirty(y)) return false;
    return true;
}

void ConsoleScreen::start_at(int x, int y) {
    if (!model.contains(x, y)) return;
    model.cursor_x = x;
    model.cursor_y = y;
    renderer_.set_cursor(x, y);
}

Rect ConsoleScreen::window() const {
    if (!view_) return {0, 0, model.width() - 1, model.height() - 1};
    // The window moves only as far as the cursor needs: in a view 80 wide, cursor column 50 gives
    // left 0 and column 100 gives left 21, which puts the cursor in the last column.
    const int left = std::max(0, model.cursor_x - view_->width() + 1);
    const int top = std::max(0, model.cursor_y - view_->height() + 1);
    return {left, top, std::min(left + view_->width(), model.width()) - 1,
            std::min(top + view_->height(), model.height()) - 1};
}

bool ConsoleScreen::scroll(Rect source, const Rect* clip, int dest_x, int dest_y, Cell fill) {
    int shift = model.whole_screen_shift(source, clip, dest_x, dest_y);
    // The renderer may scroll only while the terminal shows the buffer itself; with a view, the
    // shift is made in the model and reaches the terminal through the next render.
    if (shift > 0 && !view_ && renderer_.terminal_scrolls) {
        renderer_.scroll_up(model, shift, fill);
        return true;
    }
    return model.scroll(source, clip, dest_x, dest_y, fill);
}

void ConsoleScreen::update_view() {
    ScreenModel& view = *view_;
    const Rect w = window();
    if (!view_window_ || view_window_->left != w.left || view_window_->top != w.top) {
        // A window that moved is copied whole; the renderer sends only the
        // cells the terminal does not show already.
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) {
                const int bx = w.left + x, by = w.top + y;
                // A view larger than the buffer gets default cells beyond the buffer's edge.
                view.set_cell(x, y, model.contains(bx, by) ? model.at(bx, by) : Cell{});
            }
        view_window_ = w;
    } else {
        for (int y = w.top; y <= w.bottom; ++y) {
            if (!model.row_dirty(y)) continue;
            const int to = std::min(model.last_marked(y), w.right);
            // The marked span is cut to the window: marks 10 to 90 with a window from 21 to 100
            // visit columns 21 to 90, view columns 0 to 69.
            for (int x = std::max(model.first_marked(y), w.left); x <= to; ++x)
                if (model.dirty(x, y)) view.set_cell(x - w.left, y - w.top, model.at(x, y));
        }
    }
    // Rows outside the window can be cleaned too, because a window that moves to them is copied
    // whole.
    for (int y = 0; y < model.height(); ++y) model.clean_row(y);
    view.cursor_x = model.cursor_x - w.left;
    view.cursor_y = model.cursor_y - w.top;
}

std::string& ConsoleScreen::render() {
    if (!view_) {
        renderer_.render(model);
    } else {
        update_view();
        renderer_.render(*view_);
    }
    return renderer_.output();
}

}  // namespace posix_console
