// How a container file holds the image: its bytes in file order, each either bytes of the file's
// own (headers, vectors, banks that are not mapped) or a range of the image at its address. The
// source writes them in this order, so that it rebuilds the file that was read.
#pragma once

#include <cstdint>
#include <vector>

#include "trace/formats/image.h"

namespace d6502 {

// A word of a container's own bytes that the source writes as an expression.
struct fileword {
    enum kind : std::uint8_t {
        address,  // an address of the program (a run or init vector)
        end,      // the last address of the image chunk that follows: a segment's end
        length,   // that chunk's length
    };
    std::uint32_t at;  // offset in the chunk's raw bytes
    kind what;
};

struct filechunk {
    std::vector<std::uint8_t> raw;  // the file's own bytes, when from == to
    std::uint32_t from = 0, to = 0; // else this range of the image (offsets, to exclusive)
    // The words of raw that an edit which moves the program or changes a segment's length must change.
    std::vector<fileword> words;
};

// True when a word of c's bytes is the end or the length of the image chunk that follows c.
bool namesend(const filechunk& c);

// The chunks of an Atari executable, an Apple DOS 3.3 binary or an iNES file that file holds and
// img was carved from; empty for other formats, or when the file cannot be told apart so (the source
// then rebuilds the image alone). Bytes of the image that the file does not give are in no chunk.
std::vector<filechunk> filechunks(fileformat f, const std::vector<std::uint8_t>& file, const image& img);

}  // namespace d6502
