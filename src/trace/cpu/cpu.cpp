/*
 * Builds the 256-entry opcode tables of the five CPUs and answers questions from them. The tables
 * are layered: the documented 6502 comes from pg1opcodes, 6502x and 65c02 each extend it, r65c02
 * extends 65c02, and w65c02 extends r65c02. A layer copies its base and overwrites single entries
 * with put, so the last one written wins. nmos6502 and allcpus make the tables on first use and
 * keep them unchanged, so findcpu can hand out plain pointers. branchtarget and instructiontext
 * then read lengths, modes and names from whichever table they are given.
 */
#include "trace/cpu/cpu.h"

#include <cctype>
#include <cstdio>

namespace d6502 {

namespace {

// Operand bytes by mode, the new ones included.
UBYTE operandbytes(UBYTE mode) {
    // The added modes are numbered from nummodes up, past the 6502's own modebytes table, so they
    // are answered below. (zp) has one operand byte; (abs,X) and zp-with-offset have two.
    if (mode < nummodes) return modebytes[mode];
    return mode == modezpind ? 1 : 2;
}

using M = mnemonic;

// What an instruction of the other CPUs does, by the rules the 6502's table follows.
opeffect effectfor(M m, UBYTE mode) {
    // The default is an instruction that runs on into the next and writes nothing. A new mnemonic
    // that jumps, stops or stores needs its own case here, or it gets this default.
    opeffect e{m, flow::next, false, 0};
    switch (m) {
        case M::BBR: case M::BBS: e.path = flow::branch; break;
        // BRA is always taken, so unlike BBR and BBS it has no second path to the next
        // instruction.
        case M::BRA: e.path = flow::jump; break;
        // Through a pointer the operand is not the target itself, so the two indirect modes are
        // told apart from a plain jump.
        case M::JMP: e.path = mode == modeabsxind || mode == modeind ? flow::jumpind : flow::jump; break;
        case M::JAM: case M::STP: e.path = flow::stop; break;
        case M::STA: e.writes = true; e.reg = 'A'; break;
        case M::STZ: case M::SAX: case M::SHA: case M::SHX: case M::SHY: case M::TAS:
        case M::SLO: case M::RLA: case M::SRE: case M::RRA: case M::DCP: case M::ISC:
        case M::TRB: case M::TSB: case M::RMB: case M::SMB:
            e.writes = true;
            break;
        // INC A and DEC A change only the accumulator, not memory.
        case M::INC: case M::DEC: e.writes = mode != modeaccum; break;
        default: break;
    }
    return e;
}

// Replaces the whole entry, so a derived table can redefine a byte of its base: $37 is a NOP after
// makecmos and RMB3 after makerockwell. bit is 0 to 7 for instructions with a bit number, -1 for
// the others.
void put(cpuset& c, UBYTE opcode, M m, UBYTE mode, likeliness w, int bit = -1) {
    cpuop& o = c.ops[opcode];
    o.info = {opcode, operandbytes(mode), {}, mode, 0};
    const std::string_view n = nameof(m);
    // The name was zeroed with info above and the copy stops one short of the array, so a NUL
    // follows the letters.
    for (std::size_t k = 0; k < n.size() && k + 1 < sizeof o.info.name; ++k) o.info.name[k] = n[k];
    // The digit lands right behind a three-letter mnemonic, RMB and 3 giving RMB3; instructiontext
    // tests this fourth place to know the name's length.
    if (bit >= 0) o.info.name[3] = static_cast<char>('0' + bit);
    o.effect = effectfor(m, mode);
    o.valid = true;
    o.weight = w;
    o.listable = false;
}

// A CPU of the family, made from the one it extends.
cpuset derived(cpuset base, cpukind kind, std::string_view name, std::string_view description) {
    // base was passed by value, so this is a full copy: entries not overwritten later keep their
    // length, effect and weight.
    base.kind = kind;
    base.name = name;
    base.description = description;
    return base;
}

cpuset makenmos() {
    cpuset c{cpukind::nmos, "6502", "NMOS 6502, the 151 documented opcodes (the default)", {}};
    // Every byte value gets an entry first, with no operands, so length is 1 even for a byte that
    // is no instruction. The counter is wider than a byte because it has to reach 256.
    for (unsigned b = 0; b < 256; ++b) {
        cpuop& o = c.ops[b];
        o.info = {static_cast<UBYTE>(b), 0, {}, modeimp, 0};
        o.effect = effectof(static_cast<UBYTE>(b));
        o.valid = false;
        o.weight = likeliness::unlikely;
        o.listable = false;
    }
    // The effect is not set again here: the loop above already took it from effectof for these
    // opcodes too.
    for (const opcodeinfo& op : pg1opcodes) {
        cpuop& o = c.ops[op.opcode];
        o.info = op;
        o.valid = o.listable = true;
        o.weight = likeliness::common;
    }
    return c;
}

// The eight opcodes of a read-modify-write group of the NMOS part (SLO, RLA, ...) sit at the
// columns 3, 7, F, 13, 17, 1B, 1F of its row.
void rmwgroup(cpuset& c, UBYTE row, M m) {
    // modes and cols are read in pairs. For DCP, row $C0 with k = 4 gives $D7, the zp,X form.
    const UBYTE modes[] = {modeindx, modezp, modeabs, modeindy, modezpx, modeabsy, modeabsx};
    const UBYTE cols[] = {0x03, 0x07, 0x0F, 0x13, 0x17, 0x1B, 0x1F};
    for (int k = 0; k < 7; ++k) put(c, static_cast<UBYTE>(row + cols[k]), m, modes[k], likeliness::rare);
}

// Adds 105 opcodes to the 151 documented ones, so on this CPU all 256 byte values are instructions
// and only JAM, among the added ones, stops a path.
cpuset makenmosx() {
    cpuset c = derived(makenmos(), cpukind::nmosx, "6502x",
                       "NMOS 6502 with the undocumented opcodes (LAX, SAX, DCP, ISC, SLO, ...)");
    const auto rare = likeliness::rare, unlikely = likeliness::unlikely;
    rmwgroup(c, 0x00, M::SLO);
    rmwgroup(c, 0x20, M::RLA);
    rmwgroup(c, 0x40, M::SRE);
    rmwgroup(c, 0x60, M::RRA);
    rmwgroup(c, 0xC0, M::DCP);
    rmwgroup(c, 0xE0, M::ISC);
    put(c, 0x83, M::SAX, modeindx, rare);
    put(c, 0x87, M::SAX, modezp, rare);
    put(c, 0x8F, M::SAX, modeabs, rare);
    put(c, 0x97, M::SAX, modezpy, rare);
    put(c, 0xA3, M::LAX, modeindx, rare);
    put(c, 0xA7, M::LAX, modezp, rare);
    put(c, 0xAF, M::LAX, modeabs, rare);
    put(c, 0xB3, M::LAX, modeindy, rare);
    put(c, 0xB7, M::LAX, modezpy, rare);
    put(c, 0xBF, M::LAX, modeabsy, rare);
    put(c, 0x0B, M::ANC, modeimm, rare);
    put(c, 0x2B, M::ANC, modeimm, rare);
    put(c, 0x4B, M::ALR, modeimm, rare);
    put(c, 0x6B, M::ARR, modeimm, rare);
    put(c, 0xCB, M::SBX, modeimm, rare);
    put(c, 0xEB, M::SBC, modeimm, rare);
    // The unstable ones: what they store or load depends on the part and the bus.
    put(c, 0x8B, M::ANE, modeimm, unlikely);
    put(c, 0xAB, M::LXA, modeimm, unlikely);
    put(c, 0x93, M::SHA, modeindy, unlikely);
    put(c, 0x9F, M::SHA, modeabsy, unlikely);
    put(c, 0x9B, M::TAS, modeabsy, unlikely);
    put(c, 0x9C, M::SHY, modeabsx, unlikely);
    put(c, 0x9E, M::SHX, modeabsy, unlikely);
    put(c, 0xBB, M::LAS, modeabsy, unlikely);
    // These NOPs differ in length, and the mode carries that: $1A is one byte, $80 two and $0C
    // three. With a wrong mode, decoding would go on in the middle of an instruction.
    for (UBYTE b : {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA}) put(c, b, M::NOP, modeimp, rare);
    for (UBYTE b : {0x80, 0x82, 0x89, 0xC2, 0xE2}) put(c, b, M::NOP, modeimm, rare);
    for (UBYTE b : {0x04, 0x44, 0x64}) put(c, b, M::NOP, modezp, rare);
    for (UBYTE b : {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}) put(c, b, M::NOP, modezpx, rare);
    put(c, 0x0C, M::NOP, modeabs, rare);
    for (UBYTE b : {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}) put(c, b, M::NOP, modeabsx, rare);
    // The opcodes that lock the CPU up until a reset: a path ends there.
    for (UBYTE b : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2})
        put(c, b, M::JAM, modeimp, unlikely);
    return c;
}

// Starts from the documented table, not from makenmosx, so none of the undocumented NMOS meanings
// carry over. Here too the additions fill all the bytes that were left.
cpuset makecmos() {
    cpuset c = derived(makenmos(), cpukind::cmos, "65c02",
                       "CMOS 65C02 without the bit instructions (BRA, PHX, STZ, TSB, (zp), ...)");
    const auto common = likeliness::common, unlikely = likeliness::unlikely;
    put(c, 0x80, M::BRA, moderel, common);
    put(c, 0xDA, M::PHX, modeimp, common);
    put(c, 0xFA, M::PLX, modeimp, common);
    put(c, 0x5A, M::PHY, modeimp, common);
    put(c, 0x7A, M::PLY, modeimp, common);
    put(c, 0x64, M::STZ, modezp, common);
    put(c, 0x74, M::STZ, modezpx, common);
    put(c, 0x9C, M::STZ, modeabs, common);
    put(c, 0x9E, M::STZ, modeabsx, common);
    put(c, 0x14, M::TRB, modezp, common);
    put(c, 0x1C, M::TRB, modeabs, common);
    put(c, 0x04, M::TSB, modezp, common);
    put(c, 0x0C, M::TSB, modeabs, common);
    const M zpind[] = {M::ORA, M::AND, M::EOR, M::ADC, M::STA, M::LDA, M::CMP, M::SBC};
    // The order of zpind is the order of the opcodes, $20 apart: k = 0 is ORA at $12, k = 4 is STA
    // at $92, k = 7 is SBC at $F2.
    for (int k = 0; k < 8; ++k) put(c, static_cast<UBYTE>(0x12 + 0x20 * k), zpind[k], modezpind, common);
    put(c, 0x1A, M::INC, modeaccum, common);
    put(c, 0x3A, M::DEC, modeaccum, common);
    put(c, 0x89, M::BIT, modeimm, common);
    put(c, 0x34, M::BIT, modezpx, common);
    put(c, 0x3C, M::BIT, modeabsx, common);
    put(c, 0x7C, M::JMP, modeabsxind, common);
    // The opcodes the part leaves unused run as NOPs of fixed lengths; code has no reason to use them.
    for (UBYTE b : {0x02, 0x22, 0x42, 0x62, 0x82, 0xC2, 0xE2}) put(c, b, M::NOP, modeimm, unlikely);
    put(c, 0x44, M::NOP, modezp, unlikely);
    for (UBYTE b : {0x54, 0xD4, 0xF4}) put(c, b, M::NOP, modezpx, unlikely);
    for (UBYTE b : {0x5C, 0xDC, 0xFC}) put(c, b, M::NOP, modeabs, unlikely);
    // Four columns in 16 rows make 64 one-byte NOPs. The later CPUs overwrite some of them, so
    // they must be in place before those layers are added.
    for (unsigned row = 0; row < 0x100; row += 0x10) {
        put(c, static_cast<UBYTE>(row + 0x03), M::NOP, modeimp, unlikely);
        put(c, static_cast<UBYTE>(row + 0x0B), M::NOP, modeimp, unlikely);
        put(c, static_cast<UBYTE>(row + 0x07), M::NOP, modeimp, unlikely);  // the bit instructions' places
        put(c, static_cast<UBYTE>(row + 0x0F), M::NOP, modeimp, unlikely);
    }
    return c;
}

cpuset makerockwell() {
    cpuset c = derived(makecmos(), cpukind::rockwell, "r65c02",
                       "65C02 with the bit instructions RMB, SMB, BBR and BBS");
    for (int bit = 0; bit < 8; ++bit) {
        // The bit number is the high digit of the opcode, with 8 added for SMB and BBS: bit 3
        // gives RMB3 at $37, BBR3 at $3F, SMB3 at $B7 and BBS3 at $BF.
        const auto row = static_cast<UBYTE>(bit << 4);
        put(c, static_cast<UBYTE>(row + 0x07), M::RMB, modezp, likeliness::common, bit);
        put(c, static_cast<UBYTE>(row + 0x87), M::SMB, modezp, likeliness::common, bit);
        put(c, static_cast<UBYTE>(row + 0x0F), M::BBR, modezprel, likeliness::common, bit);
        put(c, static_cast<UBYTE>(row + 0x8F), M::BBS, modezprel, likeliness::common, bit);
    }
    return c;
}

cpuset makewdc() {
    cpuset c = derived(makerockwell(), cpukind::wdc, "w65c02",
                       "65C02 with the bit instructions, WAI and STP");
    // Both bytes were NOPs in the base. WAI still runs on to the next instruction, while effectfor
    // makes STP end the path.
    put(c, 0xCB, M::WAI, modeimp, likeliness::common);
    put(c, 0xDB, M::STP, modeimp, likeliness::common);
    return c;
}

}  // namespace

const cpuset& nmos6502() {
    static const cpuset c = makenmos();
    return c;
}

// The tables are statics, so the pointers hold for the rest of the run. The first entry is the
// very object nmos6502 returns, not a second copy, so comparing addresses works.
const std::vector<const cpuset*>& allcpus() {
    static const cpuset x = makenmosx(), c = makecmos(), r = makerockwell(), w = makewdc();
    static const std::vector<const cpuset*> all = {&nmos6502(), &x, &c, &r, &w};
    return all;
}

const cpuset* findcpu(std::string_view name) {
    for (const cpuset* c : allcpus()) {
        // Equal lengths keep 6502 from matching 6502x and keep the index below inside both names.
        // Only the caller's name is lowered, so the names in the tables must be lowercase.
        if (c->name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size(); ++k)
            same = same && std::tolower(static_cast<unsigned char>(name[k])) == c->name[k];
        if (same) return c;
    }
    return nullptr;
}

std::uint16_t branchtarget(const cpuset& cpu, std::uint16_t a, UBYTE opcode, UBYTE b0, UBYTE b1) {
    const UBYTE mode = cpu.ops[opcode].info.mode;
    // The offset is signed and is the last byte of the instruction, which for BBR and BBS is the
    // second operand byte.
    const int offset = static_cast<std::int8_t>(mode == modezprel ? b1 : b0);
    // Counted from the next instruction: BBR3 at $0800 with offset $2D gives $0803 + $2D = $0830.
    // The cast wraps the sum at 64 KiB.
    return static_cast<std::uint16_t>(a + cpu.length(opcode) + offset);
}

}  // namespace d6502

namespace d6502 {

// The opcode should be one that find accepts, since other entries have no name to print.
std::string instructiontext(const cpuset& cpu, std::uint16_t at, UBYTE opcode, UBYTE b0, UBYTE b1) {
    const opcodeinfo& op = cpu.ops[opcode].info;
    std::string text(op.name, op.name[3] ? 4 : 3);
    // The low byte comes first: b0 = $00 and b1 = $C0 read as $C000.
    const unsigned w = static_cast<unsigned>(b0 | b1 << 8);
    char buf[24] = "";
    switch (op.mode) {
        case modeimm: std::snprintf(buf, sizeof buf, "#$%02X", b0); break;
        case modezp: std::snprintf(buf, sizeof buf, "$%02X", b0); break;
        case modezpx: std::snprintf(buf, sizeof buf, "$%02X,X", b0); break;
        case modezpy: std::snprintf(buf, sizeof buf, "$%02X,Y", b0); break;
        case modeabs: std::snprintf(buf, sizeof buf, "$%04X", w); break;
        case modeabsx: std::snprintf(buf, sizeof buf, "$%04X,X", w); break;
        case modeabsy: std::snprintf(buf, sizeof buf, "$%04X,Y", w); break;
        case modeind: std::snprintf(buf, sizeof buf, "($%04X)", w); break;
        case modeindx: std::snprintf(buf, sizeof buf, "($%02X,X)", b0); break;
        case modeindy: std::snprintf(buf, sizeof buf, "($%02X),Y", b0); break;
        case modezpind: std::snprintf(buf, sizeof buf, "($%02X)", b0); break;
        case modeabsxind: std::snprintf(buf, sizeof buf, "($%04X,X)", w); break;
        case moderel: std::snprintf(buf, sizeof buf, "$%04X", branchtarget(cpu, at, opcode, b0, b1)); break;
        case modezprel: std::snprintf(buf, sizeof buf, "$%02X,$%04X", b0, branchtarget(cpu, at, opcode, b0, b1)); break;
        case modeaccum: std::snprintf(buf, sizeof buf, "A"); break;
        default: break;
    }
    // Implied instructions leave buf empty, so they get no trailing space.
    if (buf[0]) text.append(" ").append(buf);
    return text;
}

}  // namespace d6502
