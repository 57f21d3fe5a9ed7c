// The 6502 instruction set as data: one entry per documented opcode and the names of the modes.
// Everything that knows an opcode's mnemonic, mode or length reads it from here.
#pragma once

#include <cstdint>
#include <string_view>

#include "d6502/records.h"

namespace d6502 {

struct opcodeinfo {
    UBYTE opcode;
    UBYTE numoperands;  // operand bytes after the opcode
    char name[6];
    UBYTE mode;  // index into modenames
    UBYTE numcycles;
};

// The index into modenames; each name carries "mode" because a bare abs would clash with the C library's.
enum addrmode : UBYTE { modeaccum, modeimm, modeabs, modezp, modezpx, modezpy, modeabsx,
                        modeabsy, modeimp, moderel, modeindx, modeindy, modeind };
inline constexpr int nummodes = 13;

extern const char modenames[nummodes][6];
extern const UBYTE modebytes[nummodes];  // operand bytes by mode

inline constexpr std::int16_t numops = 151;
// The documented NMOS opcodes, ascending by opcode.
extern const opcodeinfo pg1opcodes[numops];

// The index of the entry for value in pg1opcodes, numops when the byte is not an instruction.
std::int16_t findopcode(UBYTE value);

// The remark shown for an implied instruction; empty for every other opcode.
std::string_view remarkfor(UBYTE opcode);
// The same remark in a field of fixed size, for a copy of fixed size.
struct remarkfield {
    char text[16];
    UBYTE len;
};
const remarkfield& remarkof(UBYTE opcode);

}  // namespace d6502
