// val_sint_widestr over arbitrary 16-bit strings: it must never fail, and its
// value and error position must agree with the independent model. The first
// byte picks the destination size (1, 2 or 4).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/number_syntax_model.h"
#include "textio/numconv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Reader in(data, size);
    static constexpr std::int32_t sizes[] = {4, 1, 2};
    const std::int32_t destsize = sizes[in.byte() % 3];
    std::u16string text;
    while (!in.done()) text.push_back(in.character());

    std::int32_t code = -1;
    const std::int32_t value = val_sint_widestr(destsize, text, code);
    const number_syntax_model::Outcome expected = number_syntax_model::convert(destsize, text);
    if (value != expected.value || code != expected.code) {
        std::fprintf(stderr, "size %d, %zu characters: got value %d code %d, model says %d code %d\n",
                     destsize, text.size(), value, code, expected.value, expected.code);
        std::abort();
    }
    return 0;
}
