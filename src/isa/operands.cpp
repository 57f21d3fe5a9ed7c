#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "d6502/isa.h"
#include "d6502/listing.h"

namespace d6502 {

char labtemp[42];
std::int16_t labindex[65536];

void indexlabels(std::int16_t num) {
    std::fill(std::begin(labindex), std::end(labindex), std::int16_t{-1});
    for (std::int16_t i = num - 1; i >= 0; --i) labindex[labarray[i].lab] = i;
}

std::string_view numbertext(std::uint16_t address, bool X, bool Y) {
    // Put together in a register, in the byte order of memory, and stored once: a branch on the
    // suffix here cost 26,000 mispredictions a MiB of random input, and small stores read back wait.
    constexpr bool big = std::endian::native == std::endian::big;
    std::uint16_t hi, lo;
    std::memcpy(&hi, hexdigits[address >> 8].data(), 2);
    std::memcpy(&lo, hexdigits[address & 0xFF].data(), 2);
    if constexpr (big) hi = __builtin_bswap16(hi), lo = __builtin_bswap16(lo);
    // By multiplication, not a choice, which the compiler would make a branch again; X and Y are never both set.
    const std::uint64_t suffix = std::uint64_t{X} * (',' | 'X' << 8) | std::uint64_t{Y} * (',' | 'Y' << 8);
    std::uint64_t text = '$' | std::uint64_t{hi} << 8 | std::uint64_t{lo} << 24 | suffix << 40;
    if constexpr (big) text = __builtin_bswap64(text);
    std::memcpy(labtemp, &text, 8);  // ends in a zero
    return {labtemp, 5u + 2u * (X | Y)};
}

std::string_view checklabs(std::uint16_t address, bool lab2, bool X, bool Y) {
    if (numlab > 0 && labindex[address] >= 0) {
        const char* name = labarray[labindex[address]].label;
        std::size_t len = strnlen(name, sizeof labarray->label - 1);
        if (len > 0 || lab2) {  // an empty name in operand mode shows the number
            std::memcpy(labtemp, name, len);
            if (lab2) {
                labtemp[len++] = ':';
                labtemp[len++] = '\n';
            }
            labtemp[len] = '\0';
            return {labtemp, len};
        }
    }
    if (lab2) {
        labtemp[0] = '\0';
        return {};
    }
    return numbertext(address, X, Y);
}

void printoperands(int opcode, UBYTE numoperands, const UBYTE* operandarray, UBYTE mode) {
    bool zp = false, X = false, Y = false, skip = false;
    switch (static_cast<addrmode>(mode)) {
    case modeimm: appendchar('#'); break;
    case modezp: case modezpx: case modezpy: zp = true; break;
    case modeabsx: X = true; break;
    case modeabsy: Y = true; break;
    case modeimp: {
        const remarkfield& r = remarkof(static_cast<UBYTE>(opcode));
        appendfield(r.text, r.len);
        break;
    }
    case moderel: {
        const int offset = operandarray[0] < 0x80 ? operandarray[0] : operandarray[0] - 256;
        appendtext("Branch->");
        const std::size_t n = checklabs(static_cast<std::uint16_t>(count + offset), false, false, false).size();
        appendfrom(labtemp, n);  // checklabs' text is at the start of labtemp
        skip = true;
        break;
    }
    case modeaccum: case modeabs: case modeindx: case modeindy: case modeind: break;
    }
    if (skip) return;
    if (numoperands == 1) {
        if (zp) appendtext("Zp RAM 00");
        appendhex2(operandarray[0]);
    } else if (numoperands == 2) {
        const auto address = static_cast<std::uint16_t>(operandarray[0] | operandarray[1] << 8);
        const std::size_t n = checklabs(address, false, X, Y).size();
        appendfrom(labtemp, n);
    }
}

}  // namespace d6502
