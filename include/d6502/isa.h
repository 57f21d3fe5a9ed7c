// The 6502 instruction set: the opcode table, its report and the text of operands and addresses.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "d6502/line.h"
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

inline constexpr char modenames[13][6] = {"accum", "imm",  "abs", "zp",    "zp,x",  "zp,y", "abs,x",
                                          "abs,y", "imp",  "rel", "ind,x", "ind,y", "ind"};
inline constexpr UBYTE modebytes[13] = {0, 1, 2, 1, 1, 1, 2, 2, 0, 1, 1, 1, 2};  // operand bytes by mode

// The documented NMOS opcodes, ascending.
inline constexpr opcodeinfo pg1opcodes[] = {
    {0x00, 0, "BRK", modeimp,   7},
    {0x01, 1, "ORA", modeindx,  6},
    {0x05, 1, "ORA", modezp,    3},
    {0x06, 1, "ASL", modezp,    5},
    {0x08, 0, "PHP", modeimp,   3},
    {0x09, 1, "ORA", modeimm,   2},
    {0x0A, 0, "ASL", modeaccum, 2},
    {0x0D, 2, "ORA", modeabs,   4},
    {0x0E, 2, "ASL", modeabs,   6},
    {0x10, 1, "BPL", moderel,   2},
    {0x11, 1, "ORA", modeindy,  5},
    {0x15, 1, "ORA", modezpx,   4},
    {0x16, 1, "ASL", modezpx,   6},
    {0x18, 0, "CLC", modeimp,   2},
    {0x19, 2, "ORA", modeabsy,  4},
    {0x1D, 2, "ORA", modeabsx,  4},
    {0x1E, 2, "ASL", modeabsx,  7},
    {0x20, 2, "JSR", modeabs,   6},
    {0x21, 1, "AND", modeindx,  6},
    {0x24, 1, "BIT", modezp,    3},
    {0x25, 1, "AND", modezp,    3},
    {0x26, 1, "ROL", modezp,    5},
    {0x28, 0, "PLP", modeimp,   4},
    {0x29, 1, "AND", modeimm,   2},
    {0x2A, 0, "ROL", modeaccum, 2},
    {0x2C, 2, "BIT", modeabs,   4},
    {0x2D, 2, "AND", modeabs,   4},
    {0x2E, 2, "ROL", modeabs,   6},
    {0x30, 1, "BMI", moderel,   2},
    {0x31, 1, "AND", modeindy,  5},
    {0x35, 1, "AND", modezpx,   4},
    {0x36, 1, "ROL", modezpx,   6},
    {0x38, 0, "SEC", modeimp,   2},
    {0x39, 2, "AND", modeabsy,  4},
    {0x3D, 2, "AND", modeabsx,  4},
    {0x3E, 2, "ROL", modeabsx,  7},
    {0x40, 0, "RTI", modeimp,   6},
    {0x41, 1, "EOR", modeindx,  6},
    {0x45, 1, "EOR", modezp,    3},
    {0x46, 1, "LSR", modezp,    5},
    {0x48, 0, "PHA", modeimp,   3},
    {0x49, 1, "EOR", modeimm,   2},
    {0x4A, 0, "LSR", modeaccum, 2},
    {0x4C, 2, "JMP", modeabs,   3},
    {0x4D, 2, "EOR", modeabs,   4},
    {0x4E, 2, "LSR", modeabs,   6},
    {0x50, 1, "BVC", moderel,   2},
    {0x51, 1, "EOR", modeindy,  5},
    {0x55, 1, "EOR", modezpx,   4},
    {0x56, 1, "LSR", modezpx,   6},
    {0x58, 0, "CLI", modeimp,   2},
    {0x59, 2, "EOR", modeabsy,  4},
    {0x5D, 2, "EOR", modeabsx,  4},
    {0x5E, 2, "LSR", modeabsx,  7},
    {0x60, 0, "RTS", modeimp,   6},
    {0x61, 1, "ADC", modeindx,  6},
    {0x65, 1, "ADC", modezp,    3},
    {0x66, 1, "ROR", modezp,    5},
    {0x68, 0, "PLA", modeimp,   4},
    {0x69, 1, "ADC", modeimm,   2},
    {0x6A, 0, "ROR", modeaccum, 2},
    {0x6C, 2, "JMP", modeind,   5},
    {0x6D, 2, "ADC", modeabs,   4},
    {0x6E, 2, "ROR", modeabs,   6},
    {0x70, 1, "BVS", moderel,   2},
    {0x71, 1, "ADC", modeindy,  5},
    {0x75, 1, "ADC", modezpx,   4},
    {0x76, 1, "ROR", modezpx,   6},
    {0x78, 0, "SEI", modeimp,   2},
    {0x79, 2, "ADC", modeabsy,  4},
    {0x7D, 2, "ADC", modeabsx,  4},
    {0x7E, 2, "ROR", modeabsx,  7},
    {0x81, 1, "STA", modeindx,  6},
    {0x84, 1, "STY", modezp,    3},
    {0x85, 1, "STA", modezp,    3},
    {0x86, 1, "STX", modezp,    3},
    {0x88, 0, "DEY", modeimp,   2},
    {0x8A, 0, "TXA", modeimp,   2},
    {0x8C, 2, "STY", modeabs,   4},
    {0x8D, 2, "STA", modeabs,   4},
    {0x8E, 2, "STX", modeabs,   4},
    {0x90, 1, "BCC", moderel,   2},
    {0x91, 1, "STA", modeindy,  6},
    {0x94, 1, "STY", modezpx,   4},
    {0x95, 1, "STA", modezpx,   4},
    {0x96, 1, "STX", modezpy,   4},
    {0x98, 0, "TYA", modeimp,   2},
    {0x99, 2, "STA", modeabsy,  5},
    {0x9A, 0, "TXS", modeimp,   2},
    {0x9D, 2, "STA", modeabsx,  5},
    {0xA0, 1, "LDY", modeimm,   2},
    {0xA1, 1, "LDA", modeindx,  6},
    {0xA2, 1, "LDX", modeimm,   2},
    {0xA4, 1, "LDY", modezp,    3},
    {0xA5, 1, "LDA", modezp,    3},
    {0xA6, 1, "LDX", modezp,    3},
    {0xA8, 0, "TAY", modeimp,   2},
    {0xA9, 1, "LDA", modeimm,   2},
    {0xAA, 0, "TAX", modeimp,   2},
    {0xAC, 2, "LDY", modeabs,   4},
    {0xAD, 2, "LDA", modeabs,   4},
    {0xAE, 2, "LDX", modeabs,   4},
    {0xB0, 1, "BCS", moderel,   2},
    {0xB1, 1, "LDA", modeindy,  5},
    {0xB4, 1, "LDY", modezpx,   4},
    {0xB5, 1, "LDA", modezpx,   4},
    {0xB6, 1, "LDX", modezpy,   4},
    {0xB8, 0, "CLV", modeimp,   2},
    {0xB9, 2, "LDA", modeabsy,  4},
    {0xBA, 0, "TSX", modeimp,   2},
    {0xBC, 2, "LDY", modeabsx,  4},
    {0xBD, 2, "LDA", modeabsx,  4},
    {0xBE, 2, "LDX", modeabsy,  4},
    {0xC0, 1, "CPY", modeimm,   2},
    {0xC1, 1, "CMP", modeindx,  6},
    {0xC4, 1, "CPY", modezp,    3},
    {0xC5, 1, "CMP", modezp,    3},
    {0xC6, 1, "DEC", modezp,    5},
    {0xC8, 0, "INY", modeimp,   2},
    {0xC9, 1, "CMP", modeimm,   2},
    {0xCA, 0, "DEX", modeimp,   2},
    {0xCC, 2, "CPY", modeabs,   4},
    {0xCD, 2, "CMP", modeabs,   4},
    {0xCE, 2, "DEC", modeabs,   6},
    {0xD0, 1, "BNE", moderel,   2},
    {0xD1, 1, "CMP", modeindy,  5},
    {0xD5, 1, "CMP", modezpx,   4},
    {0xD6, 1, "DEC", modezpx,   6},
    {0xD8, 0, "CLD", modeimp,   2},
    {0xD9, 2, "CMP", modeabsy,  4},
    {0xDD, 2, "CMP", modeabsx,  4},
    {0xDE, 2, "DEC", modeabsx,  7},
    {0xE0, 1, "CPX", modeimm,   2},
    {0xE1, 1, "SBC", modeindx,  6},
    {0xE4, 1, "CPX", modezp,    3},
    {0xE5, 1, "SBC", modezp,    3},
    {0xE6, 1, "INC", modezp,    5},
    {0xE8, 0, "INX", modeimp,   2},
    {0xE9, 1, "SBC", modeimm,   2},
    {0xEA, 0, "NOP", modeimp,   2},
    {0xEC, 2, "CPX", modeabs,   4},
    {0xED, 2, "SBC", modeabs,   4},
    {0xEE, 2, "INC", modeabs,   6},
    {0xF0, 1, "BEQ", moderel,   2},
    {0xF1, 1, "SBC", modeindy,  5},
    {0xF5, 1, "SBC", modezpx,   4},
    {0xF6, 1, "INC", modezpx,   6},
    {0xF8, 0, "SED", modeimp,   2},
    {0xF9, 2, "SBC", modeabsy,  4},
    {0xFD, 2, "SBC", modeabsx,  4},
    {0xFE, 2, "INC", modeabsx,  7},
};
inline constexpr std::int16_t numops = std::size(pg1opcodes);

constexpr bool wellformed(std::span<const opcodeinfo> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].mode >= std::size(modebytes)) return false;
        if (table[i].numoperands != modebytes[table[i].mode]) return false;
        if (i > 0 && table[i - 1].opcode >= table[i].opcode) return false;  // ascending, so unique
    }
    return true;
}
static_assert(numops == 151);
static_assert(wellformed(pg1opcodes), "pg1opcodes: order, duplicate or operand count is wrong");

// The table index of every byte value, numops for a byte without an entry: the same answer as
// scanning pg1opcodes from the start, without the scan.
inline constexpr auto opindex = [] {
    std::array<std::int16_t, 256> t{};
    t.fill(numops);
    for (std::int16_t i = 0; i < numops; ++i) t[pg1opcodes[i].opcode] = i;
    return t;
}();

// What the listing loop needs for one byte value, derived from pg1opcodes. A byte without an entry
// reads as an implied instruction with no operand bytes and no remark: its field says Illegal Opcode.
struct lineinfo {
    shorttext field;  // from column 5 up to the operand field
    UBYTE numoperands;
    UBYTE mode;
    // Where the digits of each operand byte go. A byte the instruction does not have goes to a
    // scratch place at the end of out, so that the loop writes both without a branch.
    std::uint16_t operandcol[2];
};
constexpr std::uint16_t scratchcol = outsize - 3;

// The line of every byte value from column 5 up to the operand field: the byte in hex and ":",
// blanks where the operand bytes go, blanks to mnemoniccol, the mnemonic, ":" and the mode name,
// blanks to operandcol; for a byte without an entry, "Illegal Opcode" at mnemoniccol.
inline constexpr auto lineinfos = [] {
    std::array<lineinfo, 256> t{};
    for (int v = 0; v < 256; ++v) {
        lineinfo& li = t[v];
        shorttext& f = li.field;
        std::size_t col = 5;
        auto add = [&](char c) { f.text[f.len++] = c, ++col; };
        auto addtext = [&](const char* p) {
            while (*p) add(*p++);
        };
        auto padto = [&](std::size_t to) {
            while (col < to) add(' ');
        };
        add("0123456789ABCDEF"[v >> 4]);
        add("0123456789ABCDEF"[v & 15]);
        add(':');
        li.operandcol[0] = li.operandcol[1] = scratchcol;
        li.mode = modeimp;
        if (opindex[v] == numops) {
            padto(mnemoniccol);
            addtext("Illegal Opcode");
            continue;
        }
        const opcodeinfo& e = pg1opcodes[opindex[v]];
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
}();
static_assert(operandcol - 5 <= sizeof(shorttext::text));

struct remarkinfo {
    UBYTE opcode;
    shorttext remark;
};
// The remark of every implied instruction, shown as its operand field.
inline constexpr remarkinfo remarks[] = {
    {0x00, {"BREAK", 5}},         {0x08, {"Push P", 6}},        {0x18, {"Clear Carry", 11}},
    {0x28, {"Pull P", 6}},        {0x38, {"Set Carry", 9}},     {0x40, {"Ret from Int", 12}},
    {0x48, {"Push Accum", 10}},   {0x58, {"Enable IRQ", 10}},   {0x60, {"Ret from Sub", 12}},
    {0x68, {"Pull Accum", 10}},   {0x78, {"Disable IRQ", 11}},  {0x88, {"Y=Y-1", 5}},
    {0x8A, {"X-->A", 5}},         {0x98, {"Y-->A", 5}},         {0x9A, {"X-->Stack", 9}},
    {0xA8, {"A-->Y", 5}},         {0xAA, {"A-->X", 5}},         {0xB8, {"Clear Overflow", 14}},
    {0xBA, {"Stack-->X", 9}},     {0xC8, {"Y=Y+1", 5}},         {0xCA, {"X=X-1", 5}},
    {0xD8, {"Unset Decimal", 13}}, {0xE8, {"X=X+1", 5}},        {0xEA, {"No Operation", 12}},
    {0xF8, {"Set Decimal", 11}},
};
inline constexpr auto remarkbyopcode = [] {
    std::array<shorttext, 256> t{};
    for (const remarkinfo& r : remarks) t[r.opcode] = r.remark;
    return t;
}();

constexpr bool remarksfit() {
    for (const remarkinfo& r : remarks) {
        if (std::string_view(r.remark.text).size() != r.remark.len) return false;
    }
    return true;
}
// Every implied opcode has a remark and no other opcode has one.
constexpr bool remarksmatchtable() {
    int implied = 0;
    for (const opcodeinfo& e : pg1opcodes) {
        const bool imp = e.mode == modeimp;
        implied += imp;
        if (imp == (remarkbyopcode[e.opcode].len == 0)) return false;
    }
    return implied == static_cast<int>(std::size(remarks));
}
static_assert(remarksfit(), "a remark's length is wrong");
static_assert(remarksmatchtable(), "remarks and the implied entries of pg1opcodes disagree");

// The remark shown for an implied instruction; empty for every other opcode.
inline std::string_view remarkfor(UBYTE opcode) { return {remarkbyopcode[opcode].text, remarkbyopcode[opcode].len}; }

// Prints one line per entry of pg1opcodes.
void listreport();

// Builds the lookup that checklabs uses; called once the label table is filled.
void indexlabels();
// The first label-table entry of every address, -1 where none; written by indexlabels, valid while numlab > 0.
extern std::int16_t labindex[65536];
// The text of the last checklabs call: the longest name, ":" and a newline, and the terminating zero.
extern char labtemp[42];
std::string_view labeltext(std::int16_t index, bool lab2);  // the name, and ":\n" with lab2
inline std::string_view numbertext(std::uint16_t address, bool X, bool Y) {  // "$%04hX", then ",X" or ",Y"
    // Put together in a register, in the byte order of memory, and stored once, so that reading it
    // back never waits on small stores.
    constexpr bool big = std::endian::native == std::endian::big;
    std::uint16_t hi, lo;
    std::memcpy(&hi, hexdigits[address >> 8].data(), 2);
    std::memcpy(&lo, hexdigits[address & 0xFF].data(), 2);
    if constexpr (big) hi = __builtin_bswap16(hi), lo = __builtin_bswap16(lo);
    const std::uint64_t suffix = X ? (',' | 'X' << 8) : Y ? (',' | 'Y' << 8) : 0;
    std::uint64_t text = '$' | std::uint64_t{hi} << 8 | std::uint64_t{lo} << 24 | suffix << 40;
    if constexpr (big) text = __builtin_bswap64(text);
    std::memcpy(labtemp, &text, 8);  // ends in a zero
    return {labtemp, suffix ? 7u : 5u};
}

// The label line of address (lab2 set) or its operand text (lab2 clear), in labtemp.
inline std::string_view checklabs(std::uint16_t address, bool lab2, bool X, bool Y) {
    if (numlab > 0 && labindex[address] >= 0) {
        const std::string_view text = labeltext(labindex[address], lab2);
        if (!text.empty()) return text;  // an empty name in operand mode shows the number
    }
    return lab2 ? std::string_view{} : numbertext(address, X, Y);
}

// Appends the operand field of one instruction to out. count must be the address after it.
inline void printoperands(int opcode, UBYTE numoperands, const UBYTE* operandarray, UBYTE mode) {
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
