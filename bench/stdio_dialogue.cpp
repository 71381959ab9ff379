// The reference for the dialogue benchmark: the same dialogue written plainly
// with the standard library's streams. It clears the screen, asks for ten
// numbers (one per line, -32768 to 32767), lists them, reverses them, lists
// them again and waits for one key (here: one character, since standard
// streams read the terminal a line at a time).
#include <cstdint>
#include <iostream>
#include <limits>

int main() {
    constexpr int count = 10;
    std::int16_t numbers[count] = {};
    std::cout << "\x1b[H\x1b[2J" << std::flush;
    for (int i = 0; i < count; ++i) {
        std::cout << "Vvedi " << i + 1 << " element :>" << std::flush;
        long value = 0;
        if (!(std::cin >> value) || value < -32768 || value > 32767) {
            std::cout << "\nnot a number from -32768 to 32767\n";
            return 1;
        }
        numbers[i] = static_cast<std::int16_t>(value);
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    auto list = [&] {
        for (std::int16_t n : numbers) std::cout << n << ' ';
        std::cout << "\r\n" << std::flush;
    };
    std::cout << "Ishodniy massiv:\r\n";
    list();
    for (int i = 0; i < count / 2; ++i) std::swap(numbers[i], numbers[count - 1 - i]);
    std::cout << "Konechiy massiv:\r\n";
    list();
    std::cin.get();
    return 0;
}
