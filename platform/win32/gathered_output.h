// Console output gathered into fewer calls (gathered_output.cpp). The console
// device sets a run's attributes one cell at a time and clears the window
// row by row; each call is a round trip to the console, and under wine also
// a redraw on the terminal. Calls that continue one another are gathered and
// sent as one before any other console operation, leaving every cell as the
// single calls would.
#pragma once

#include <windows.h>

namespace platform {

// Sends what is gathered and ends the gathering: every console operation
// but the gathered ones calls it first.
void send_gathered_output();

// What the gathering needs to know: a buffer's size from a query, and the
// cells that a character write has just filled.
void note_buffer_size(::HANDLE h, ::COORD size);
void note_characters_written(::HANDLE h, ::COORD at, ::DWORD done);

// An attribute write taken into the gathered ones: true where it continues
// them within the cells of the last character write, in that row.
bool gather_attributes(::HANDLE h, const ::WORD* attributes, ::DWORD n, ::COORD at);

// Fills: of the attribute plane or of the character plane, which never
// touch each other, so that one row's character fill may wait behind the
// next row's attribute fill. gather_fill takes a fill that continues the
// last one of its plane; a fill it does not take goes to the console after
// send_before_fill, and note_fill tells where it ended.
enum class Plane { attributes, characters };
bool gather_fill(Plane plane, ::HANDLE h, ::WORD value, ::DWORD n, ::COORD at);
void send_before_fill(Plane plane);
void note_fill(Plane plane, ::HANDLE h, ::WORD value, ::COORD at, ::DWORD done);

}  // namespace platform
