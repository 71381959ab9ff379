// The bytes a terminal receives for the whole example dialogue, against the
// bytes of its plain transcript (prompts, echo and listings, each line ended
// by carriage return and line feed), measured in the same run.
//
//   terminal_bytes MASSIV
#include <cstdio>
#include <string>

#include "tests/e2e/native/pty_session.h"

namespace {

// transcript() spells out these values in this order and reversed, and run() waits for the
// reversed list, so a change here must be made in both.
const char* const inputs[10] = {"5", "-3", "12", "0", "7", "100", "-32768", "32767", "8", "1"};

std::string transcript() {
    std::string t;
    for (int k = 1; k <= 10; ++k) t += "Vvedi " + std::to_string(k) + " element :>" + inputs[k - 1] + "\r\n";
    t += "Ishodniy massiv:\r\n5 -3 12 0 7 100 -32768 32767 8 1 \r\n";
    t += "Konechiy massiv:\r\n1 8 32767 -32768 100 7 0 12 -3 5 \r\n";
    return t;
}

// Encodes each character as a key press followed by its release (event type 3). "x" is code 120
// and becomes ESC[120;1;120u then ESC[120;1:3u, the third field being the text typed; Enter
// carries no text and becomes ESC[13u then ESC[13;1:3u.
std::string kitty_keys(const std::string& text) {
    std::string out;
    for (char c : text) {
        std::string code = c == '\r' ? "13" : std::to_string(static_cast<unsigned char>(c));
        out += "\x1b[" + (c == '\r' ? code + "u" : code + ";1;" + code + "u") + "\x1b[" + code + ";1:3u";
    }
    return out;
}

bool run(const char* massiv, PtySession::Kind kind, int rows, std::size_t plain) {
    PtySession::Options o;
    o.argv = {massiv};
    o.kind = kind;
    o.rows = rows;
    PtySession s(o);
    auto typed = [&](const std::string& text) { s.type(kind == PtySession::Kind::kitty ? kitty_keys(text) : text); };
    for (int k = 1; k <= 10; ++k) {
        std::string prompt = "Vvedi " + std::to_string(k) + " element :>";
        // Rows count from 0, and prompts past the last row would stay on it as the screen scrolls.
        int row = k - 1 < rows - 1 ? k - 1 : rows - 1;
        if (!s.wait_for([&] { return s.row(row) == prompt; })) {
            std::fprintf(stderr, "prompt %d did not appear\n", k);
            return false;
        }
        typed(std::string(inputs[k - 1]) + "\r");
    }
    // On a tall screen the prompts fill rows 0 to 9 and the two headings and lists rows 10 to 13.
    // With 10 rows the screen has scrolled: the cursor is on row 9 and the last list just above
    // it, on row 8.
    s.wait_for([&] { return s.row(rows >= 15 ? 13 : rows - 2) == "1 8 32767 -32768 100 7 0 12 -3 5"; });
    typed("x");
    if (!s.wait_exit()) return false;
    // Counted after the exit, so that closing sequences are included.
    std::size_t got = s.output().size();
    std::printf("%-6s terminal, %2d rows: %5zu bytes received, plain transcript %zu bytes: ratio %.2f (target <= 1.5)\n",
                kind == PtySession::Kind::kitty ? "kitty" : "legacy", rows, got, plain,
                static_cast<double>(got) / static_cast<double>(plain));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s massiv\n", argv[0]);
        return 2;
    }
    std::size_t plain = transcript().size();
    // The exit status reflects whether the dialogues completed; the ratio is only printed.
    bool ok = run(argv[1], PtySession::Kind::legacy, 25, plain) && run(argv[1], PtySession::Kind::kitty, 25, plain) &&
              run(argv[1], PtySession::Kind::legacy, 10, plain);
    return ok ? 0 : 1;
}
