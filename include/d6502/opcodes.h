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

// What an instruction does, for the readers of code (the tracer's analysis, its emulator, its
// source writer): which instruction it is, where the path goes after it, whether it changes memory,
// and which register an immediate load sets or a store stores.
enum class mnemonic : UBYTE {
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX,
    CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA,
    PLP, ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
    // The instructions of the other CPUs of the family, which only the tracer reads: the NMOS part's
    // undocumented opcodes, then the CMOS parts' own.
    ALR, ANC, ANE, ARR, DCP, ISC, JAM, LAS, LAX, LXA, RLA, RRA, SAX, SBX, SHA, SHX, SHY, SLO, SRE, TAS,
    BBR, BBS, BRA, PHX, PHY, PLX, PLY, RMB, SMB, STP, STZ, TRB, TSB, WAI, none
};
// next: the following instruction; branch: it or the target; jump, jumpind: the target only (JMP,
// JMP (ind)); call: the target and, when it comes back, the following one; back: RTS or RTI; stop:
// BRK, and every byte that is no instruction.
enum class flow : UBYTE { next, branch, jump, jumpind, call, back, stop };
struct opeffect {
    mnemonic what;
    flow path;
    bool writes;  // stores to memory or changes it there (not the accumulator forms)
    char reg;     // 'A', 'X' or 'Y': the register an LDA/LDX/LDY # sets or an STA/STX/STY stores; else 0
};
// The mnemonic in capitals ("LDA"); empty for none.
std::string_view nameof(mnemonic what);
// For every byte value; the bytes that are no instruction have mnemonic::none and flow::stop.
const opeffect& effectof(UBYTE opcode);
// The opcode of an instruction in a mode (0x02, no instruction, when the pair is none).
UBYTE opcodeof(mnemonic what, addrmode mode);

// The remark shown for an implied instruction; empty for every other opcode.
std::string_view remarkfor(UBYTE opcode);
// The same remark in a field of fixed size, for a copy of fixed size.
struct remarkfield {
    char text[16];
    UBYTE len;
};
const remarkfield& remarkof(UBYTE opcode);

}  // namespace d6502
