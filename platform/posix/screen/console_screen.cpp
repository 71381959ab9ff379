#include "platform/posix/screen/console_screen.h"

namespace posix_console {

bool ConsoleScreen::scroll(Rect source, const Rect* clip, int dest_x, int dest_y, Cell fill) {
    int shift = model.whole_screen_shift(source, clip, dest_x, dest_y);
    if (shift > 0 && renderer.terminal_scrolls) {
        renderer.scroll_up(model, shift, fill);
        return true;
    }
    return model.scroll(source, clip, dest_x, dest_y, fill);
}

}  // namespace posix_console
