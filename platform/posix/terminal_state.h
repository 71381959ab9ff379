// The console's terminal: what the backend knows about the standard input
// and output, the screen model shown on the output's terminal and the keys
// decoded from the input. Started on the first console operation.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/posix/screen/console_screen.h"
#include "platform/posix/keys/key_decoder.h"

namespace posix_console {

struct Terminal {
    int input_fd = 0;
    int output_fd = 1;
    bool output_is_terminal = false;
    bool input_is_terminal = false;
    // The screen buffer; only when the standard output is a terminal.
    std::unique_ptr<ConsoleScreen> screen;

    KeyDecoder decoder;
    bool input_ended = false;
    std::chrono::steady_clock::time_point last_input{};  // when held bytes arrived
    // The last console input call found no event: the program is polling for
    // a key, and its pause may wait for the input instead.
    bool polled_empty = false;
    // The rest of a line typed for the console read that did not fit.
    std::u16string line_rest;

    // The start-up queries are answered whenever the terminal gets to it;
    // nothing waits for them but output that needs the terminal's cursor.
    bool start_cursor_awaited = false;  // its cursor report may still come
    bool screen_drawn = false;          // the screen was sent to the terminal
    bool start_queries_sent = false;
    int device_answers_seen = 0;  // device-attributes answers taken up
    bool keyboard_flags_pushed = false;
};

// The terminal, started on first use.
Terminal& console_terminal();
// The terminal if it has started, else null.
Terminal* started_terminal();

// Acts on the terminal's answers to the start-up queries that have come in:
// pushes the keyboard flags, places the screen where the terminal's cursor
// is if nothing was shown yet.
void take_answers(Terminal& t);

// After a stop: takes the terminal again once the program is in its
// foreground (stopping until then) and has the screen drawn anew.
void take_terminal_back(Terminal& t);

// Sends the terminal what the screen model has pending, in one write.
void show_screen(Terminal& t);

// The same, unless typed keys are already waiting: the program takes them at
// once and the screen is shown before it next waits, so keys typed ahead or
// pasted cost one write together instead of one each.
void show_screen_unless_keys_wait(Terminal& t);

}  // namespace posix_console
