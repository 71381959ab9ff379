// A terminal emulator (libvterm) fed with what the renderer sends, so that
// tests can look at the cells, colours and cursor a user would see.
#pragma once

#include <vterm.h>

#include <string>

class VtermScreen {
public:
    VtermScreen(int width, int height) : vt_(vterm_new(height, width)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // A window resized by its user: the emulator keeps what it can of what
    // it shows, as terminals do.
    void resize(int width, int height) { vterm_set_size(vt_, height, width); }

    VTermScreenCell cell(int x, int y) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
        return c;
    }
    // The character shown in a cell; an erased cell shows a blank.
    char32_t glyph(int x, int y) const {
        VTermScreenCell c = cell(x, y);
        return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    }
    std::u32string row(int y, int width) const {
        std::u32string s;
        for (int x = 0; x < width; ++x) s += glyph(x, y);
        return s;
    }
    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};
