#include <algorithm>
#include <cstring>

#include "d6502/isa.h"
#include "d6502/line.h"

namespace d6502 {

std::int16_t labindex[65536];

char labtemp[42];

void indexlabels() {
    if (numlab == 0) return;
    std::fill(std::begin(labindex), std::end(labindex), std::int16_t{-1});
    for (std::int16_t i = numlab; i-- > 0;) labindex[labarray[i].lab] = i;
}

std::string_view labeltext(std::int16_t index, bool lab2) {
    const char* name = labarray[index].label;
    std::size_t len = strnlen(name, sizeof labarray->label - 1);
    std::memcpy(labtemp, name, len);
    if (lab2) {
        labtemp[len++] = ':';
        labtemp[len++] = '\n';
    }
    labtemp[len] = '\0';
    return {labtemp, len};
}

void printoperands(int opcode, UBYTE numoperands, const UBYTE* operandarray, UBYTE mode) {
    bool zp = false, X = false, Y = false, skip = false;
    switch (static_cast<addrmode>(mode)) {
    case modeimm: appendchar('#'); break;
    case modezp: case modezpx: case modezpy: zp = true; break;
    case modeabsx: X = true; break;
    case modeabsy: Y = true; break;
    case modeimp: appendshort(remarkbyopcode[opcode & 0xFF]); break;
    case moderel: {
        const int offset = operandarray[0] < 0x80 ? operandarray[0] : operandarray[0] - 256;
        appendtext("Branch->");
        appendtext(checklabs(static_cast<std::uint16_t>(count + offset), false, false, false));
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
        appendtext(checklabs(address, false, X, Y));
    }
}

}  // namespace d6502
