// Console output gathered into fewer calls; see gathered_output.h. A gathered
// call reports success: it only continues a call of the same kind that the
// console has just taken for the same buffer, and it stays within the cells
// that call could reach (its row for attribute writes, the buffer for fills).
#include "platform/win32/gathered_output.h"

namespace platform {

namespace {

// The buffer last queried, and whether its size was asked for since the
// last console operation that was no gathered one.
::HANDLE buffer = nullptr;
::COORD buffer_size = {0, 0};
bool size_is_fresh = false;

bool in_buffer(::HANDLE h, ::COORD at) {
    return h == buffer && at.X >= 0 && at.X < buffer_size.X && at.Y >= 0 && at.Y < buffer_size.Y;
}

// A cell as its number, counted row by row from the buffer's first cell, as
// a write or a fill goes on from the end of one row into the next.
::LONG cell_number(::COORD at) { return ::LONG{at.Y} * buffer_size.X + at.X; }
::COORD cell_at(::LONG number) {
    return ::COORD{static_cast<::SHORT>(number % buffer_size.X),
                   static_cast<::SHORT>(number / buffer_size.X)};
}

// Attribute writes within the cells of the last character write.
struct AttributeWrites {
    bool written = false;
    ::SHORT row = 0;
    ::SHORT written_from = 0;
    ::SHORT written_to = 0;  // one past the last cell written in that row
    ::SHORT from = 0;        // the first gathered cell
    ::DWORD count = 0;
    ::WORD attributes[256] = {};
};
AttributeWrites writes;

// Fills that go on from where the last fill of their plane ended.
struct Fill {
    bool open = false;  // the last fill of this plane may be continued
    ::HANDLE handle = nullptr;
    ::WORD value = 0;
    ::COORD ended_from = {};  // where that fill began, and how many cells it filled
    ::DWORD ended_done = 0;
    ::LONG first = 0;  // the gathered cells
    ::DWORD count = 0;
};
Fill fills[2];

Fill& fill_of(Plane plane) { return fills[plane == Plane::attributes ? 0 : 1]; }

void send_writes() {
    writes.written = false;
    if (writes.count == 0) return;
    ::DWORD done = 0;
    ::WriteConsoleOutputAttribute(buffer, writes.attributes, writes.count, ::COORD{writes.from, writes.row},
                                  &done);
    writes.count = 0;
}

void send_fill(Plane plane) {
    Fill& f = fill_of(plane);
    f.open = false;
    if (f.count == 0) return;
    ::DWORD done = 0;
    if (plane == Plane::attributes)
        ::FillConsoleOutputAttribute(f.handle, f.value, f.count, cell_at(f.first), &done);
    else
        ::FillConsoleOutputCharacterA(f.handle, static_cast<char>(f.value), f.count, cell_at(f.first), &done);
    f.count = 0;
}

}  // namespace

void send_gathered_output() {
    send_writes();
    send_fill(Plane::attributes);
    send_fill(Plane::characters);
    size_is_fresh = false;
}

void note_buffer_size(::HANDLE h, ::COORD size) {
    buffer = h;
    buffer_size = size;
    size_is_fresh = true;
}

void note_characters_written(::HANDLE h, ::COORD at, ::DWORD done) {
    if (!in_buffer(h, at) || done == 0) return;
    writes.written = true;
    writes.row = at.Y;
    writes.written_from = at.X;
    const ::LONG end = at.X + static_cast<::LONG>(done < 0x8000 ? done : 0x8000);
    writes.written_to = static_cast<::SHORT>(end < buffer_size.X ? end : buffer_size.X);
}

bool gather_attributes(::HANDLE h, const ::WORD* attributes, ::DWORD n, ::COORD at) {
    AttributeWrites& w = writes;
    if (!w.written || h != buffer || at.Y != w.row || n > 256 - w.count) return false;
    if (at.X < w.written_from || at.X + static_cast<::LONG>(n) > w.written_to) return false;
    if (w.count > 0 && at.X != w.from + static_cast<::LONG>(w.count)) return false;
    if (w.count == 0) w.from = at.X;
    for (::DWORD i = 0; i < n; ++i) w.attributes[w.count + i] = attributes[i];
    w.count += n;
    return true;
}

bool gather_fill(Plane plane, ::HANDLE h, ::WORD value, ::DWORD n, ::COORD at) {
    Fill& f = fill_of(plane);
    if (!f.open || h != f.handle || value != f.value || n == 0) return false;
    // Where a row ends is the buffer's width: asked for once, when a group
    // begins, so that a buffer resized since the last query is not filled
    // by its old rows.
    if (!size_is_fresh) {
        ::CONSOLE_SCREEN_BUFFER_INFO info;
        if (!::GetConsoleScreenBufferInfo(h, &info)) return false;
        note_buffer_size(h, info.dwSize);
    }
    if (!in_buffer(h, at) || !in_buffer(h, f.ended_from)) return false;
    const ::LONG next =
        cell_number(f.ended_from) + static_cast<::LONG>(f.ended_done) + static_cast<::LONG>(f.count);
    const ::LONG cells = ::LONG{buffer_size.X} * buffer_size.Y;
    if (cell_number(at) != next || n > static_cast<::DWORD>(cells - next)) return false;
    if (f.count == 0) f.first = next;
    f.count += n;
    return true;
}

void send_before_fill(Plane plane) {
    // Attribute writes and fills of the other plane touch nothing a fill of
    // this plane does; the other plane's gathered fill stays gathered.
    send_writes();
    send_fill(plane);
}

void note_fill(Plane plane, ::HANDLE h, ::WORD value, ::COORD at, ::DWORD done) {
    Fill& f = fill_of(plane);
    f.open = done > 0;
    f.handle = h;
    f.value = value;
    f.ended_from = at;
    f.ended_done = done;
    f.count = 0;
}

}  // namespace platform
