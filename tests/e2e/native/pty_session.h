// A program run in a pseudo-terminal whose output is fed to a terminal
// emulator (libvterm), so that a test sees the cells, colours and cursor a
// user would see. The session answers the terminal's queries as a legacy
// terminal (device attributes and cursor position, from libvterm) or also
// as a terminal that speaks kitty's keyboard protocol (its flags query and
// flag stack), and types keys as bytes. The program is a job of a stand-in
// shell, which moves it between foreground and background on command.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PtySession {
public:
    enum class Kind { legacy, kitty };
    // When the terminal answers the program's queries: at once, only when
    // the test lets it, a fixed time after each query (a slow link: the
    // round trip), or never.
    enum class Answers { at_once, held, late, never };

    struct Options {
        std::vector<std::string> argv;
        int rows = 25;
        int columns = 80;
        Kind kind = Kind::legacy;
        Answers answers = Answers::at_once;
        int answer_delay_ms = 0;  // with Answers::late
        // Shown on the terminal before the program starts (a shell's lines).
        std::string prelude;
        // Standard input from a pipe holding these bytes instead of the terminal.
        std::optional<std::string> piped_input;
        // The pipe's writing end stays open after them: nothing more comes,
        // and the input never ends.
        bool piped_input_stays_open = false;
        // Standard output to a pipe instead of the terminal.
        bool output_to_pipe = false;
        // The program's TERM, whatever the caller's is.
        std::string term = "xterm-256color";
        // Other variables of the program's environment set (or, with an
        // empty value, removed), whatever the caller's are. The locale
        // variables (LC_ALL, LC_CTYPE, LANG, LOCPATH) are unset unless named.
        std::vector<std::pair<std::string, std::string>> environment;
        // The terminal's character set: UTF-8, or else ISO 8859-1 (one byte
        // a character, as xterm +u8 with a Latin-1 locale; the emulator is
        // handed each byte's character).
        bool utf8 = true;
        // Changes the terminal's modes before the program starts (an
        // editor's shell buffer sets its own).
        std::function<void(termios&)> modes;
        // Kitty: sent when the program pops its keyboard flags, as a key
        // event that was on its way when the program stopped reading.
        std::string sent_after_pop;
        // Typed before the program starts, while the terminal is in its line mode.
        std::string typed_ahead;
        // The program starts as a background job: the shell has the terminal.
        bool start_in_background = false;
        // Signals the program starts with ignored, and with blocked.
        std::vector<int> ignored_signals;
        std::vector<int> blocked_signals;
    };

    explicit PtySession(Options options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void type(const std::string& bytes);
    // Sends the answers held back so far; from now on they go at once.
    void release_answers();
    const std::string& held_answers() const { return held_; }
    // Answers on their way over a slow link, not yet sent.
    bool answers_on_the_way() const { return !late_.empty(); }
    // Bytes the terminal sent that no program has read yet.
    int input_waiting() const;
    void signal(int sig);
    // The window resized, as a user drags a terminal's frame: the emulator
    // takes the new size keeping what it shows, and the system tells the
    // terminal's foreground job (SIGWINCH).
    void resize(int rows, int columns);
    // The terminal stops taking output (as after XOFF, or a terminal that
    // does not read), and takes it again.
    void stop_output();
    void resume_output();

    // Job control as a shell does it: the terminal's foreground process group
    // handed to the shell or to the program (the signal that continues the
    // program is the test's to send); false when it did not change.
    bool shell_takes_terminal();
    bool job_takes_terminal();
    // The shell puts its own modes back, as shells do when a job stops.
    void shell_restores_modes();
    // Text the shell shows meanwhile (its job messages and prompt).
    void shell_prints(const std::string& text);
    // The signals that stopped the program, in order, as the shell saw them.
    const std::vector<int>& stops() const { return stops_; }

    // Pumps the program's output until the condition holds; false on timeout.
    bool wait_for(const std::function<bool()>& condition, int timeout_ms = 5000);
    bool wait_for_row(int row, const std::string& text, int timeout_ms = 5000);
    // The wait status once the program has ended; nothing on timeout.
    std::optional<int> wait_exit(int timeout_ms = 5000);
    bool program_stopped() const;
    pid_t program_pid() const { return program_; }
    // The number of the system call the program waits in, -1 when it is in
    // none or that cannot be read.
    long program_system_call() const;

    std::string row(int y) const;  // UTF-8, trailing blanks removed
    char32_t glyph(int x, int y) const;
    VTermScreenCell cell(int x, int y) const;
    VTermPos cursor() const;
    termios terminal_modes() const;
    // What is left in the terminal's input for the next program (the shell).
    std::string unread_input();
    // The modes the terminal had before the program started.
    const termios& initial_modes() const { return initial_modes_; }

    const std::string& output() const { return output_; }       // every byte the terminal got
    const std::string& piped_output() const { return piped_; }  // the standard output pipe
    const std::string& reports() const { return reports_; }     // descriptor 3
    const std::vector<int>& keyboard_flags() const { return flag_stack_; }
    int keyboard_queries() const { return queries_; }

private:
    void pump(int timeout_ms);
    void take_output(const char* bytes, std::size_t n);
    static void answer(const char* bytes, std::size_t n, void* self);
    void reply(const std::string& bytes);
    bool hand_terminal(char command, pid_t group);

    Options options_;
    int master_ = -1;
    int slave_ = -1;  // held so that the modes can be read after the program ended
    int reports_fd_ = -1;
    int piped_fd_ = -1;
    int input_writer_ = -1;  // the piped input's writing end, when it stays open
    int control_fd_ = -1;  // commands to the stand-in shell
    int events_fd_ = -1;   // its reports of the job's stops
    pid_t pid_ = -1;      // the session leader standing in for a shell
    pid_t program_ = -1;  // the program, its foreground job
    bool exited_ = false;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    std::string piped_;
    std::string reports_;
    std::string held_;   // answers not yet sent
    struct LateAnswer {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    std::vector<LateAnswer> late_;  // answers on their way over a slow link
    void send_due_answers();
    std::string carry_;  // an unfinished sequence held back from the emulator
    std::vector<int> flag_stack_;
    std::vector<int> stops_;
    int queries_ = 0;
    termios initial_modes_{};
};

// What a kitty terminal with all keys reported sends for typed text: a press
// with the text and a release for each key.
std::string kitty_keys(const std::string& text);

// Whether a stop signal is the one the system sends a background job that
// writes to, sets the modes of, or reads from its terminal.
inline bool is_background_terminal_stop(int sig) { return sig == SIGTTOU || sig == SIGTTIN; }

// Describes the fields of two terminal modes that differ; empty when equal.
std::string modes_difference(const termios& a, const termios& b);
