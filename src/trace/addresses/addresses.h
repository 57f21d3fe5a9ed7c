// Which numbers of a program are its own addresses. Every operand and every aligned word of data
// whose value falls in the program's memory (the image, and the memory it uses just past its end)
// is a candidate; it is kept by evidence that the value is used as an address: an absolute operand,
// two immediate halves that meet in a pointer, a call's argument registers or an add with carry, a
// run of words that all point at lines of the program, a word the code reads as a pointer, a split
// table of low and high bytes. Everything else stays a number. The layout names the targets, and the
// source writer and the data file read the one table, so they cannot disagree.
#pragma once

#include <cstdint>
#include <vector>

#include "trace/analysis/analysis.h"
#include "trace/map/classes.h"
#include "trace/formats/image.h"

namespace d6502 {

enum class valuepart : std::uint8_t {
    none,    // no address of the program: a number, or a name of the machine
    number,  // a number whatever names there are: a placeholder that the code writes over
    word,    // both bytes: an absolute operand, or a word of data
    low,     // the low half: an immediate, or a byte of a split table
    high,    // the high half
};

struct valueref {
    valuepart part = valuepart::none;
    std::int8_t delta = 0;     // the value is target + delta: -1 for addresses pushed for an RTS
    std::uint16_t target = 0;  // an address of the program
};

struct addressinput {
    const image& img;
    const traceresult& found;
    const std::vector<byteclass>& classes;  // by offset in the image, as the layout decided them
    const std::vector<bool>& machine;       // by address: named by the platform or the symbol files
};

struct addressmap {
    // By address: for an instruction, at its first byte, what its operand stands for; for data, at
    // the first byte of a word or at each byte of a split table.
    std::vector<valueref> at;
    std::uint32_t end = 0;   // the address after the image
    std::uint32_t used = 0;  // the memory the program uses past its end is end..used-1
    // The addresses that the values name, ascending, once each.
    std::vector<std::uint16_t> targets;

    bool pastend(std::uint32_t a) const { return a >= end && a < used; }
    const valueref& of(std::uint16_t a) const { return at[a]; }
};

addressmap findaddresses(const addressinput& in);

}  // namespace d6502
