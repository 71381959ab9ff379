// The native key decoder over arbitrary bytes in arbitrary reads, with the
// short wait for the rest of a sequence running out at chosen points. It
// must not fail or hang; every event must be a plain key event; after the
// wait runs out nothing may be held; and feeding the same bytes again and
// again must not make the memory it holds grow.
//
// Input: one byte of switches (kitty mode; bits 2-3: cursor reports
// expected), then reads: a length byte L and L bytes; a length byte 0 lets
// the wait run out.
#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/posix/keys/key_decoder.h"

namespace {

using posix_console::KeyDecoder;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void take_events(KeyDecoder& decoder) {
    while (decoder.has_keys()) {
        const platform::KEY_EVENT_RECORD e = decoder.take_key();
        if (e.bKeyDown != 0 && e.bKeyDown != 1) fail("press flag neither 0 nor 1");
        if (e.wRepeatCount != 1) fail("repeat count not 1");
    }
    decoder.take_request();
}

// One pass over the reads of the input.
void feed_all(KeyDecoder& decoder, const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t length = data[pos++];
        if (length == 0) {
            decoder.expire();
            if (decoder.holding()) fail("bytes held after the wait ran out");
        } else {
            if (length > size - pos) length = size - pos;
            decoder.feed(std::string_view(reinterpret_cast<const char*>(data + pos), length));
            pos += length;
        }
        take_events(decoder);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t switches = data[0];
    KeyDecoder decoder({.kitty_mode = (switches & 1) != 0});
    decoder.expect_cursor_reports((switches >> 2) & 3);

    feed_all(decoder, data + 1, size - 1);
    decoder.expire();
    if (decoder.holding()) fail("bytes held after the wait ran out");
    take_events(decoder);

    // The same reads again and again: what the decoder holds between reads
    // must not grow with the amount of input it has seen.
    feed_all(decoder, data + 1, size - 1);
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    for (int pass = 0; pass < 8; ++pass) feed_all(decoder, data + 1, size - 1);
    const std::size_t after = __sanitizer_get_current_allocated_bytes();
    if (after > before + 4096) {
        std::fprintf(stderr, "held memory grew from %zu to %zu bytes\n", before, after);
        std::abort();
    }
    return 0;
}
