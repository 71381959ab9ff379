// The prefetch test's table of instruction byte strings, shared by the test
// on the memory backend and the one on the real process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a table of 16-byte instruction strings, each with the answer expected of IS_PREFETCH,
// covering prefix runs of every length from 0 to 15 and some near misses. The callers copy 16
// bytes from each entry, so the length set at the end of the builder must hold for every case.
struct PrefetchCase {
    std::string name;
    std::vector<std::uint8_t> bytes;  // padded with NOPs to 16
    bool prefetch;
};

inline std::vector<PrefetchCase> prefetch_cases() {
    const std::uint8_t prefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3};
    std::vector<PrefetchCase> cases;
    auto with_prefixes = [&](int n, std::uint8_t second) {
        std::vector<std::uint8_t> b;
        // With eleven prefixes the index wraps, so a run of 14 holds all of them and repeats the
        // first three.
        for (int i = 0; i < n; ++i) b.push_back(prefixes[i % sizeof prefixes]);
        b.push_back(0x0F);
        b.push_back(second);
        return b;
    };
    for (int n = 0; n <= 14; ++n) {
        cases.push_back({std::to_string(n) + " prefixes, 0F 18", with_prefixes(n, 0x18), true});
        cases.push_back({std::to_string(n) + " prefixes, 0F 19", with_prefixes(n, 0x19), false});
    }
    cases.push_back({"0F 0D (prefetch, prefetchw)", {0x0F, 0x0D, 0x08}, true});
    // Here 0F lands at index 15 and 18 at index 16, which the resize below cuts off. With 14
    // prefixes both still fit.
    cases.push_back({"15 prefixes, 0F 18", with_prefixes(15, 0x18), false});
    for (std::uint8_t p : prefixes)
        cases.push_back({"prefix " + std::to_string(p) + ", 0F 18", {p, 0x0F, 0x18, 0x00}, true});
    cases.push_back({"no prefix (REX 48), 0F 18", {0x48, 0x0F, 0x18, 0x00}, false});
    cases.push_back({"0F alone then no 18", {0x0F, 0x0B}, false});  // ud2
    cases.push_back({"mov", {0x8B, 0x45, 0x08}, false});
    cases.push_back({"18 without 0F", {0x18, 0x00}, false});
    for (PrefetchCase& c : cases) c.bytes.resize(16, 0x90);
    return cases;
}
