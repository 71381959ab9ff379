// Decoding the fuzzer's bytes into 16-bit text. A byte below 0xF8 stands for
// the character of that number, so that ASCII tokens are cheap to reach; a
// byte 0xF8 or above is followed by two bytes giving any 16-bit character
// (high byte first). Every 16-bit string has an encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_input {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    char16_t character() {
        std::uint8_t b = byte();
        if (b < 0xF8) return b;
        std::uint8_t high = byte();
        std::uint8_t low = byte();
        return static_cast<char16_t>(high << 8 | low);
    }

    // Characters up to the byte STOP (consumed, not stored) or the end.
    std::u16string text_until(std::uint8_t stop) {
        std::u16string out;
        while (!done()) {
            if (data_[pos_] == stop) {
                ++pos_;
                break;
            }
            out.push_back(character());
        }
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace fuzz_input
