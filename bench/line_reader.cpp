// The reference of the paste benchmark: a program that reads its line the way
// the terminal's own line mode hands it over (canonical input with echo, the
// terminal doing the editing), then takes it as a number like the dialogue.
// It writes the dialogue's first prompt, reads one line and ends with the
// dialogue's status for that line: 0 for a number from -32768 to 32767,
// otherwise 106.
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <string>

int main() {
    termios modes{};
    if (tcgetattr(0, &modes) == 0) {
        modes.c_lflag |= ICANON | ECHO;
        modes.c_iflag |= ICRNL;
        tcsetattr(0, TCSANOW, &modes);
    }
    static constexpr char prompt[] = "\x1b[H\x1b[2JVvedi 1 element :>";
    if (write(1, prompt, sizeof prompt - 1) < 0) return 1;
    std::string line;
    char buffer[4096];
    while (line.find('\n') == std::string::npos) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    const char* first = line.data();
    const char* last = first + line.find_first_of("\r\n");
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    short value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc{} && end == last ? 0 : 106;
}
