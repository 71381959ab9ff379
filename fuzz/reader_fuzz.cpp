// read_text_sint and readln_end over a stream whose driver hands out the
// fuzzer's text in chosen pieces, into a buffer of a chosen size that is
// allocated on its own (so a read past its end is caught). After every call
// 0 <= BUFPOS <= BUFEND <= BUFSIZE must hold, a failed read must leave 0 and
// code 106, and a call must not keep asking an exhausted driver for more.
//
// Input: one byte for the buffer size (1 to 256), one byte whose bits pick
// the order of reads (1) and line skips (0), then the pieces, separated by
// the byte 0xFE (characters encoded as in fuzz_input.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "textio/text_driver.h"

namespace {

std::vector<std::u16string> pieces;
std::size_t next_piece = 0;
std::size_t piece_offset = 0;  // a piece longer than the buffer goes in several fills
int fills_with_data = 0;
int empty_fills = 0;

std::int16_t piece_fill(TEXT& F) {
    F.BUFPOS = 0;
    F.BUFEND = 0;
    if (next_piece == pieces.size()) {
        ++empty_fills;
        return 0;
    }
    const std::u16string& piece = pieces[next_piece];
    std::size_t n = piece.size() - piece_offset;
    if (n > static_cast<std::size_t>(F.BUFSIZE)) n = F.BUFSIZE;
    piece.copy(F.BUFPTR, n, piece_offset);
    F.BUFEND = static_cast<std::int32_t>(n);
    piece_offset += n;
    if (piece_offset == piece.size()) {
        ++next_piece;
        piece_offset = 0;
    }
    if (n == 0) ++empty_fills; else ++fills_with_data;
    return 0;
}

std::int16_t no_flush(TEXT&) { return 0; }

[[noreturn]] void fail(const char* what, const TEXT& F) {
    std::fprintf(stderr, "%s: BUFPOS %d BUFEND %d BUFSIZE %d INOUTRES %u\n", what, F.BUFPOS, F.BUFEND,
                 F.BUFSIZE, INOUTRES);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Reader in(data, size);
    const int buffer_size = 1 + in.byte();
    const std::uint8_t order = in.byte();
    pieces.clear();
    while (!in.done()) pieces.push_back(in.text_until(0xFE));
    next_piece = 0;
    piece_offset = 0;
    fills_with_data = 0;

    auto buffer = std::make_unique<WIDECHAR[]>(buffer_size);
    TEXT f;
    ASSIGN(f, u"", FEDEFAULT);
    f.MODE = FMINPUT;
    f.BUFPTR = buffer.get();
    f.BUFSIZE = buffer_size;
    f.BUFPOS = 0;
    f.BUFEND = 0;
    f.INOUTFUNC = piece_fill;
    f.FLUSHFUNC = no_flush;
    INOUTRES = 0;

    // Each call either consumes something or takes a fill with data, or the
    // run is over (input exhausted, or a 26 that nothing consumes).
    for (int step = 0;; ++step) {
        const int pos_before = f.BUFPOS;
        const int fills_before = fills_with_data;
        const std::size_t piece_before = next_piece;
        empty_fills = 0;
        if (order >> (step % 8) & 1) {
            std::int32_t value = -1;
            read_text_sint(f, value);
            if (INOUTRES != 0 && INOUTRES != 106) fail("read left an unexpected code", f);
            if (INOUTRES == 106 && value != 0) fail("failed read left a value", f);
            INOUTRES = 0;
        } else {
            readln_end(f);
            if (INOUTRES != 0) fail("line skip left a code", f);
        }
        if (f.BUFPOS < 0 || f.BUFPOS > f.BUFEND || f.BUFEND > f.BUFSIZE) fail("buffer bounds", f);
        if (empty_fills > 2) fail("kept asking an exhausted driver", f);
        const bool progress = f.BUFPOS != pos_before || fills_with_data != fills_before ||
                              next_piece != piece_before;
        if (!progress) break;
    }
    return 0;
}
