// The CPUs of the 6502 family that d6502trace reads: for each, what every byte value is as an
// instruction, in the form of the 6502's own table (length, mode, what it does), so that the
// analysis, the emulator and the source writer read any of them as they read the 6502's.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "d6502/opcodes.h"

namespace d6502 {

// The modes the 6502 does not have, numbered after its own.
inline constexpr UBYTE modezpind = nummodes;        // (zp), the CMOS parts
inline constexpr UBYTE modeabsxind = nummodes + 1;  // (abs,X), JMP only
inline constexpr UBYTE modezprel = nummodes + 2;    // zp, then a branch offset: BBR and BBS
inline constexpr int numallmodes = nummodes + 3;

// How much an instruction counts for code when the analysis weighs bytes that may be data.
enum class likeliness : UBYTE {
    common,    // a documented instruction
    rare,      // a stable undocumented one: demos use them, data decodes to them as often
    unlikely,  // unstable on real parts, or an unused CMOS opcode that runs as a NOP
};

struct cpuop {
    opcodeinfo info;  // opcode, operand bytes, mnemonic with its bit number ("RMB3"), mode
    opeffect effect;
    bool valid;       // an instruction of this CPU; a byte that is not stops a path
    likeliness weight;
    bool listable;    // d6502 lists it: one of the 6502's documented opcodes
};

enum class cpukind : UBYTE { nmos, nmosx, cmos, rockwell, wdc };

struct cpuset {
    cpukind kind;
    std::string_view name;         // as --cpu and ;@CPU take it
    std::string_view description;  // for --cpu list
    std::array<cpuop, 256> ops;

    // The instruction of byte b, nullptr when b is none on this CPU.
    const opcodeinfo* find(UBYTE b) const { return ops[b].valid ? &ops[b].info : nullptr; }
    // 1 plus the operand bytes; 1 for a byte that is no instruction.
    unsigned length(UBYTE b) const { return 1u + ops[b].info.numoperands; }
    const opeffect& effect(UBYTE b) const { return ops[b].effect; }
    bool cmos() const { return kind == cpukind::cmos || kind == cpukind::rockwell || kind == cpukind::wdc; }
};

// The documented NMOS 6502: the default, and exactly the opcodes d6502 lists.
const cpuset& nmos6502();
// The CPU of a name (case does not matter), nullptr when there is none.
const cpuset* findcpu(std::string_view name);
// All of them, in the order --cpu list shows them.
const std::vector<const cpuset*>& allcpus();

// The instruction at address at as a line of assembler reads it, mnemonic in capitals, numbers in
// hex: "LAX $C000,Y", "BBR3 $12,$0830", "JMP ($1234,X)". b0 and b1 are the bytes after the opcode.
std::string instructiontext(const cpuset& cpu, std::uint16_t at, UBYTE opcode, UBYTE b0, UBYTE b1);

// The branch target of a relative instruction (a branch, BRA, BBR/BBS) at address a.
std::uint16_t branchtarget(const cpuset& cpu, std::uint16_t a, UBYTE opcode, UBYTE b0, UBYTE b1);

}  // namespace d6502
