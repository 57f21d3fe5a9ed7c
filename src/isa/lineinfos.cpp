#include <array>
#include <string_view>

#include "d6502/isa.h"
#include "d6502/listing.h"

namespace d6502 {

namespace {
constexpr std::uint16_t scratchcol = outsize - 3;
static_assert(operandcol - 5 <= sizeof(lineinfo::field));

// The line of every byte value from column 5 up to the operand field: the byte in hex and ":",
// blanks where the operand bytes go, blanks to mnemoniccol, the mnemonic, ":" and the mode name,
// blanks to operandcol; for a byte without an entry, "Illegal Opcode" at mnemoniccol.
std::array<lineinfo, 256> buildlineinfos() {
    std::array<lineinfo, 256> t{};
    for (int v = 0; v < 256; ++v) {
        lineinfo& li = t[v];
        std::size_t col = 5;
        auto add = [&](char c) { li.field[li.fieldlen++] = c, ++col; };
        auto addtext = [&](std::string_view s) {
            for (char c : s) add(c);
        };
        auto padto = [&](std::size_t to) {
            while (col < to) add(' ');
        };
        add("0123456789ABCDEF"[v >> 4]);
        add("0123456789ABCDEF"[v & 15]);
        add(':');
        li.operandcol[0] = li.operandcol[1] = scratchcol;
        li.mode = modeimp;
        const std::int16_t index = findopcode(static_cast<UBYTE>(v));
        if (index == numops) {
            padto(mnemoniccol);
            addtext("Illegal Opcode");
            continue;
        }
        const opcodeinfo& e = pg1opcodes[index];
        li.numoperands = e.numoperands;
        li.mode = e.mode;
        for (int k = 0; k < e.numoperands; ++k) li.operandcol[k] = static_cast<std::uint16_t>(8 + 3 * k);
        padto(mnemoniccol);
        addtext(e.name);
        add(':');
        addtext(modenames[e.mode]);
        padto(operandcol);
    }
    return t;
}
}  // namespace

// Built when the program starts: a few thousand instructions, once.
const std::array<lineinfo, 256> lineinfos = buildlineinfos();

}  // namespace d6502
