// The 6502 instruction set in the listing: the list report, the fields of an instruction line and
// the text of operands and addresses.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "d6502/opcodes.h"
#include "d6502/records.h"

namespace d6502 {

// Prints one line per entry of pg1opcodes.
void listreport();

// What the listing loop needs for one byte value, derived from pg1opcodes. A byte without an entry
// reads as an implied instruction with no operand bytes and no remark: its field says Illegal Opcode.
struct lineinfo {
    char field[32];  // the line from column 5 up to the operand field
    UBYTE fieldlen;
    UBYTE numoperands;
    UBYTE mode;
    // Where the digits of each operand byte go. A byte the instruction does not have goes to a
    // scratch place at the end of out, so that the loop writes both without a branch.
    std::uint16_t operandcol[2];
};
extern const std::array<lineinfo, 256> lineinfos;

// The text of the last checklabs call: the longest name, ":" and a newline, and the terminating zero.
extern char labtemp[42];

// The first label-table entry of every address, -1 where none; set by indexlabels, valid while numlab > 0.
extern std::int16_t labindex[65536];
// Indexes the first num entries of labarray, once they are all in.
void indexlabels(std::int16_t num);

// "$%04hX" of address, then ",X" or ",Y", in labtemp.
std::string_view numbertext(std::uint16_t address, bool X, bool Y);
// The label line of address (lab2 set) or its operand text (lab2 clear), in labtemp.
std::string_view checklabs(std::uint16_t address, bool lab2, bool X, bool Y);

// Appends the operand field of one instruction to out. count must be the address after it.
void printoperands(int opcode, UBYTE numoperands, const UBYTE* operandarray, UBYTE mode);

}  // namespace d6502
