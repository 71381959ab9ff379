// Shared set-up of the run-time's unit tests: the standard streams on the
// memory backend, the termination state as at start, and the means to run a
// program's end in-process (the memory backend's ExitProcess throws).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "runtime/backtrace.h"
#include "runtime/checks.h"
#include "runtime/errors.h"
#include "runtime/reset.h"
#include "runtime/stack.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text_driver.h"

class RunTime : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        SYSINITSTDIO();
        reset_runtime_state();
        saved_table_ = INITFINAL;
        INITFINAL.INITCOUNT = 0;  // no unit was started: nothing to finalise
    }
    void TearDown() override {
        INITFINAL = saved_table_;
        reset_runtime_state();
        reset_io_state();
    }

    // Runs body, which must end the process; the exit code.
    template <class Body>
    static unsigned exit_code_of(Body body) {
        try {
            body();
        } catch (const memory_platform::ProcessExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "the process did not end";
        return ~0u;
    }

    static memory_platform::MemoryFile& standard_output() {
        return memory_platform::standard_file(platform::STD_OUTPUT_HANDLE);
    }
    static memory_platform::MemoryFile& standard_error() {
        return memory_platform::standard_file(platform::STD_ERROR_HANDLE);
    }

    static std::string narrow(const std::u16string& s) {
        std::string r;
        for (char16_t c : s) r.push_back(static_cast<char>(c));
        return r;
    }

    // What the standard output received, as lines; every line must end in
    // carriage return and line feed.
    static std::vector<std::string> output_lines() {
        std::string all = narrow(standard_output().console_written);
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t end = all.find("\r\n", at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "text after the last line end: " << all.substr(at);
                break;
            }
            lines.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

private:
    TINITFINALTABLE saved_table_{};
};

// A chain of frames in memory, each above the one before, as the frame walk
// sees them: frame I returns to $00401000 + 16 * I; the last links to nil.
class FakeFrames {
public:
    explicit FakeFrames(std::size_t count) : frames_(count) {
        for (std::size_t i = 0; i < count; ++i) {
            frames_[i][0] = i + 1 < count ? &frames_[i + 1] : nullptr;
            frames_[i][1] = return_address(i);
        }
    }
    FRAMEPOINTER base() { return &frames_[0]; }
    std::array<void*, 2>& frame(std::size_t i) { return frames_[i]; }
    static CODEPOINTER return_address(std::size_t i) {
        return reinterpret_cast<CODEPOINTER>(std::uintptr_t{0x00401000} + 16 * i);
    }
    static std::string line(std::size_t i) {
        char text[16];
        std::snprintf(text, sizeof text, "  $%08X", static_cast<unsigned>(0x00401000 + 16 * i));
        return text;
    }

private:
    std::vector<std::array<void*, 2>> frames_;
};

inline CODEPOINTER code_address(std::uintptr_t a) {
    return reinterpret_cast<CODEPOINTER>(a);
}
