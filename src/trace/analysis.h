// The analysis of d6502trace: which bytes of an image are instructions and which are data, found by
// following the code from its entries and by weighing the evidence that the code and the data
// leave behind (tables of addresses, addresses loaded as immediates, inline arguments after a JSR).
#pragma once

#include <cstdint>
#include <vector>

#include "trace/image.h"

namespace d6502 {

enum class cell : std::uint8_t { unknown, code, operand, data, text, header };

// What the code does with an address, one bit each.
enum refbits : std::uint8_t {
    refentry = 1,    // an entry point
    refjsr = 2,      // target of a JSR
    refjmp = 4,      // target of a JMP
    refbranch = 8,   // target of a branch
    refdata = 16,    // read or written by an instruction
    refpointer = 32, // the value of an address in a table or of an immediate pair
    refread = 64,    // read by an instruction (not only written)
};

// A region the user's hints fix as data (or text).
struct fixedregion {
    std::uint16_t start, end;  // inclusive
    bool text;
};

struct callsite {
    std::uint16_t target, site;
};

struct traceresult {
    std::vector<cell> cells;          // by address; the bytes outside the image stay unknown
    std::vector<std::uint8_t> refs;   // by address, refbits
    std::vector<callsite> calls;      // every JSR into the image, in no particular order
};

// entries must lie inside the image; fixed regions are data whatever the code does.
traceresult analyse(const image& img, const std::vector<std::uint16_t>& entries,
                    const std::vector<fixedregion>& fixed);

}  // namespace d6502
