/*
 * Holds the 6502 instruction table and answers questions about single opcodes from it. pg1opcodes
 * is the source for opindex and effects, while remarkbyopcode is expanded from remarks; these
 * three have 256 entries and are computed at compile time, so the accessors at the end can index
 * them with any byte and need no range check. Static assertions tie the tables together, so an
 * edit that upsets the row order, an operand count or the set of remarks stops the build.
 */
#include <algorithm>
#include <array>
#include <iterator>
#include <span>

#include "d6502/opcodes.h"

namespace d6502 {

// Indexed by addrmode, as is modebytes, so both must follow the order of its enumerators. Six
// characters hold the longest names, such as "accum", with their terminator.
constexpr char modenames[nummodes][6] = {"accum", "imm", "abs",   "zp",    "zp,x",  "zp,y", "abs,x",
                                         "abs,y", "imp", "rel",   "ind,x", "ind,y", "ind"};
// Operand bytes that follow the opcode in each mode; wellformed holds every row of pg1opcodes to
// these counts.
constexpr UBYTE modebytes[nummodes] = {0, 1, 2, 1, 1, 1, 2, 2, 0, 1, 1, 1, 2};

// A row's position is the index findopcode returns, so inserting a row shifts the indexes after
// it. Rows ascend by opcode, and numops has to change with their number: too many rows do not
// compile, and too few leave zeroed rows at the end, which fail the ascending check in wellformed.
constexpr opcodeinfo pg1opcodes[numops] = {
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

namespace {

// Runs only at compile time, in the assertion below. The mode is checked before it is used as an
// index into modebytes.
constexpr bool wellformed(std::span<const opcodeinfo> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].mode >= nummodes) return false;
        if (table[i].numoperands != modebytes[table[i].mode]) return false;
        if (i > 0 && table[i - 1].opcode >= table[i].opcode) return false;  // ascending, so unique
    }
    return true;
}
// The documented 6502 instruction set has 151 opcodes, so a lost row is caught even if numops is
// lowered to match.
static_assert(std::size(pg1opcodes) == 151);
static_assert(wellformed(pg1opcodes), "pg1opcodes: order, duplicate or operand count is wrong");

// The same answer as scanning pg1opcodes from the start, without the scan.
constexpr auto opindex = [] {
    // numops marks a byte that has no row; zero could not, being the index of BRK. For example
    // 0x05 maps to 2, the third row, while 0x02 keeps 151.
    std::array<std::int16_t, 256> t{};
    t.fill(numops);
    for (std::int16_t i = 0; i < numops; ++i) t[pg1opcodes[i].opcode] = i;
    return t;
}();

struct remarkinfo {
    UBYTE opcode;
    std::string_view remark;
};
// The remark of every implied instruction, shown as its operand field.
constexpr remarkinfo remarks[] = {
    {0x00, "BREAK"},         {0x08, "Push P"},     {0x18, "Clear Carry"},  {0x28, "Pull P"},
    {0x38, "Set Carry"},     {0x40, "Ret from Int"}, {0x48, "Push Accum"}, {0x58, "Enable IRQ"},
    {0x60, "Ret from Sub"},  {0x68, "Pull Accum"}, {0x78, "Disable IRQ"},  {0x88, "Y=Y-1"},
    {0x8A, "X-->A"},         {0x98, "Y-->A"},      {0x9A, "X-->Stack"},    {0xA8, "A-->Y"},
    {0xAA, "A-->X"},         {0xB8, "Clear Overflow"}, {0xBA, "Stack-->X"}, {0xC8, "Y=Y+1"},
    {0xCA, "X=X-1"},         {0xD8, "Unset Decimal"}, {0xE8, "X=X+1"},     {0xEA, "No Operation"},
    {0xF8, "Set Decimal"},
};
// Strictly shorter than the field, so at least one zero byte is left after the text when
// remarkbyopcode copies it into a zeroed entry.
static_assert(std::all_of(std::begin(remarks), std::end(remarks),
                          [](const remarkinfo& r) { return r.remark.size() < sizeof remarkfield::text; }));
// Opcodes not listed in remarks keep len 0, which is how remarksmatchtable tells that they have
// none.
constexpr auto remarkbyopcode = [] {
    std::array<remarkfield, 256> t{};
    for (const remarkinfo& r : remarks) {
        for (std::size_t k = 0; k < r.remark.size(); ++k) t[r.opcode].text[k] = r.remark[k];
        t[r.opcode].len = static_cast<UBYTE>(r.remark.size());
    }
    return t;
}();

// Every implied opcode has a remark and no other opcode has one.
constexpr bool remarksmatchtable() {
    // The loop visits only bytes that have a row, so it cannot see a remark given to a byte such
    // as 0x02, nor one listed twice. Comparing the totals catches both: either would make 26
    // remarks against 25 implied rows.
    int implied = 0;
    for (const opcodeinfo& e : pg1opcodes) {
        const bool imp = e.mode == modeimp;
        implied += imp;
        // Fails for an implied opcode without a remark and equally for any other opcode with one.
        if (imp == (remarkbyopcode[e.opcode].len == 0)) return false;
    }
    return implied == static_cast<int>(std::size(remarks));
}
static_assert(remarksmatchtable(), "remarks and the implied entries of pg1opcodes disagree");

// The position of a name is the value of its mnemonic enumerator, and effects casts the index
// straight to that type, so the two orders must agree. The names from ALR on match no row of
// pg1opcodes.
constexpr const char* mnemonicnames[] = {
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC", "BVS", "CLC", "CLD", "CLI",
    "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JMP", "JSR", "LDA", "LDX", "LDY",
    "LSR", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP", "ROL", "ROR", "RTI", "RTS", "SBC", "SEC", "SED", "SEI", "STA",
    "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA", "ALR", "ANC", "ANE", "ARR", "DCP", "ISC", "JAM", "LAS",
    "LAX", "LXA", "RLA", "RRA", "SAX", "SBX", "SHA", "SHX", "SHY", "SLO", "SRE", "TAS", "BBR", "BBS", "BRA", "PHX",
    "PHY", "PLX", "PLY", "RMB", "SMB", "STP", "STZ", "TRB", "TSB", "WAI"};
// Checks the count but not the order. It also makes none the first value past the names, which
// nameof relies on.
static_assert(std::size(mnemonicnames) == static_cast<std::size_t>(mnemonic::none));

// The fourth comparison covers the terminator, so a longer name with the same three letters does
// not match. Both strings need at least three characters.
constexpr bool samename(const char* a, const char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

// The one place that reads what an instruction does from its mnemonic and mode.
constexpr auto effects = [] {
    std::array<opeffect, 256> t{};
    // Bytes without a row keep this entry: no mnemonic, and the flow ends there.
    for (opeffect& e : t) e = {mnemonic::none, flow::stop, false, 0};
    for (const opcodeinfo& op : pg1opcodes) {
        mnemonic m = mnemonic::none;
        for (std::size_t k = 0; k < std::size(mnemonicnames); ++k)
            if (samename(op.name, mnemonicnames[k])) m = static_cast<mnemonic>(k);
        // Starting point for every instruction: go on to the next one, write nothing, name no
        // register. The cases below change only what differs.
        opeffect e{m, flow::next, false, 0};
        switch (m) {
            case mnemonic::BCC: case mnemonic::BCS: case mnemonic::BEQ: case mnemonic::BMI:
            case mnemonic::BNE: case mnemonic::BPL: case mnemonic::BVC: case mnemonic::BVS:
                e.path = flow::branch;
                break;
            // 0x4C has its target in the operand; 0x6C only has the address where the target is
            // stored.
            case mnemonic::JMP: e.path = op.mode == modeind ? flow::jumpind : flow::jump; break;
            case mnemonic::JSR: e.path = flow::call; break;
            case mnemonic::RTS: case mnemonic::RTI: e.path = flow::back; break;
            case mnemonic::BRK: e.path = flow::stop; break;
            case mnemonic::STA: e.writes = true; e.reg = 'A'; break;
            case mnemonic::STX: e.writes = true; e.reg = 'X'; break;
            case mnemonic::STY: e.writes = true; e.reg = 'Y'; break;
            case mnemonic::INC: case mnemonic::DEC: case mnemonic::ASL: case mnemonic::LSR:
            case mnemonic::ROL: case mnemonic::ROR:
                // The accumulator forms change A and not memory: 0x0A leaves writes false, 0x06
                // sets it.
                e.writes = op.mode != modeaccum;
                break;
            // A load names its register only in immediate mode, where the loaded value is the
            // operand itself: 0xA9 gives 'A', 0xA5 gives 0. For the stores above, reg is the
            // register being written out, so read it together with writes.
            case mnemonic::LDA: e.reg = op.mode == modeimm ? 'A' : 0; break;
            case mnemonic::LDX: e.reg = op.mode == modeimm ? 'X' : 0; break;
            case mnemonic::LDY: e.reg = op.mode == modeimm ? 'Y' : 0; break;
            default: break;  // the rest go on to the next instruction and change no memory
        }
        t[op.opcode] = e;
    }
    return t;
}();
// Catches a mnemonic in pg1opcodes that is misspelt or absent from mnemonicnames, which the search
// in effects would otherwise leave as none.
static_assert(std::all_of(std::begin(pg1opcodes), std::end(pg1opcodes),
                          [](const opcodeinfo& op) { return effects[op.opcode].what != mnemonic::none; }));

}  // namespace

// Returns numops for a byte without a row; compare with that before indexing pg1opcodes, as
// buildlineinfos does.
std::int16_t findopcode(UBYTE value) { return opindex[value]; }

const opeffect& effectof(UBYTE opcode) { return effects[opcode]; }

// none, and any value beyond it, gives an empty view instead of reading past the array.
std::string_view nameof(mnemonic what) {
    const auto k = static_cast<std::size_t>(what);
    return k < std::size(mnemonicnames) ? mnemonicnames[k] : "";
}

// The reverse lookup, a scan of the table for the row with this mnemonic and mode: LDA with
// modeimm gives 0xA9.
UBYTE opcodeof(mnemonic what, addrmode mode) {
    for (const opcodeinfo& op : pg1opcodes)
        if (effects[op.opcode].what == what && op.mode == mode) return op.opcode;
    // No such instruction, as with STA and modeimm. 0x02 has no row, so effectof reports none for
    // it and the result cannot be mistaken for a real match.
    return 0x02;
}

const remarkfield& remarkof(UBYTE opcode) { return remarkbyopcode[opcode]; }

// Views the static table, so it stays valid for the whole run; empty for an opcode that is not
// implied.
std::string_view remarkfor(UBYTE opcode) { return {remarkbyopcode[opcode].text, remarkbyopcode[opcode].len}; }

}  // namespace d6502
