#include "trace/addresses/addresses.h"

#include <algorithm>
#include <set>

#include "d6502/opcodes.h"

namespace d6502 {
namespace {

// Variables and buffers past the end of a program sit close together: a gap wider than this ends
// them, and what lies beyond it is the machine's memory.
constexpr std::uint32_t pastendgap = 0x200;

// What an address is worth as the target of a value: not one (an operand byte, a header, outside),
// a place where a line of the program starts (an instruction, a byte of data), or a place that
// something else already names (referenced, the start of a region, of a string).
enum class worth : std::uint8_t { none, line, strong };

struct finder {
    const addressinput& in;
    const image& img;
    const traceresult& tr;
    addressmap res;
    std::vector<bool> written;  // by address: an instruction stores to it
    std::vector<bool> amongvars;  // by address: close to what instructions write in the image
    std::vector<std::uint32_t> beyondend;  // the data past the end that instructions use, and pointers
    bool variable = false;  // a store past the end: a program's variables are written

    const cpuset& cpu;
    explicit finder(const addressinput& i) : in(i), img(i.img), tr(i.found), cpu(*i.found.cpu) {}

    bool instruction(std::uint16_t a) const {
        return img.inside(a) && tr.cells[a] == cell::code && in.classes[img.offset(a)] == byteclass::code;
    }
    bool databyte(std::uint16_t a) const {
        if (!img.inside(a)) return false;
        const std::uint32_t off = img.offset(a);
        const byteclass c = in.classes[off];
        return (c == byteclass::data || c == byteclass::ascii) && !(img.prg && off < 2);
    }
    std::uint16_t operandof(std::uint16_t a, unsigned n) const {
        const std::uint8_t lo = img.at(static_cast<std::uint16_t>(a + 1));
        return n == 2 ? static_cast<std::uint16_t>(lo | img.at(static_cast<std::uint16_t>(a + 2)) << 8) : lo;
    }
    // The operand bytes of the instruction at a are all in the image.
    bool whole(std::uint16_t a, unsigned n) const { return img.offset(a) + n < img.size(); }

    worth worthof(std::uint32_t t) const {
        if (t > 0xFFFF) return worth::none;
        const std::uint16_t a = static_cast<std::uint16_t>(t);
        if (!img.inside(a)) return res.pastend(t) ? worth::line : worth::none;
        const std::uint32_t off = img.offset(a);
        // A table's own word is no evidence for itself in the middle of a routine: there it takes
        // another reference, or an instruction before it that does not go on (a routine's start).
        if (instruction(a)) {
            if (tr.refs[a] & ~refpointer) return worth::strong;
            return tr.refs[a] && !fallsinto(a) ? worth::strong : worth::line;
        }
        // Variables laid over code that has run once (compiled programs put them there).
        if (!databyte(a)) return amongvars[a] && !(img.prg && off < 2) && in.classes[off] != byteclass::header ? worth::line : worth::none;
        if ((tr.refs[a] & ~refpointer) || off == 0 || in.classes[off - 1] != in.classes[off]) return worth::strong;
        // The next string, whether or not the bytes read as text.
        auto letter = [](std::uint8_t b) { return (b >= 0x20 && b < 0x7F) || b == 0x09 || b == 0x0A || b == 0x0D; };
        if (img.bytes[off - 1] == 0 && letter(img.bytes[off]) &&
            (in.classes[off] == byteclass::ascii || (off + 1 < img.size() && letter(img.bytes[off + 1]))))
            return worth::strong;
        return worth::line;
    }

    // An instruction of the program ends right before a and goes on into it.
    bool fallsinto(std::uint16_t a) const {
        for (unsigned n = 1; n <= 3; ++n) {
            const std::uint16_t p = static_cast<std::uint16_t>(a - n);
            if (!instruction(p) || !img.inside(p)) continue;
            const opcodeinfo& op = cpu.ops[img.at(p)].info;
            if (op.numoperands + 1u != n) continue;
            const flow f = cpu.effect(op.opcode).path;
            return f == flow::next || f == flow::branch || f == flow::call;
        }
        return false;
    }

    void set(std::uint16_t at, valuepart part, std::uint16_t target, int delta) {
        res.at[at] = {part, static_cast<std::int8_t>(delta), target};
    }

    // The word of the image's bytes at off and off + 1.
    std::uint32_t wordat(std::uint32_t off) const { return static_cast<std::uint32_t>(img.bytes[off] | img.bytes[off + 1] << 8); }
    // In an image of most of the address space every pair of bytes points into it: there a table
    // must point at names.
    bool crowded() const { return img.size() > 0x8000; }

    void pastend();
    void reach();
    void operands();
    void pairs();
    void splits();
    std::vector<std::uint16_t> splitbases() const;
    bool splithole(std::uint16_t lo, std::uint16_t hi, int k) const;
    int splitscore(std::uint16_t lo, std::uint16_t hi, int n, int minus, const std::vector<bool>& claimed) const;
    bool distinctsplit(std::uint16_t lo, std::uint16_t hi, int n, int holes) const;
    void claimsplit(std::uint16_t lo, std::uint16_t hi, int n, int minus, std::vector<bool>& claimed);
    void words(std::uint32_t least);
    bool freebyte(std::uint32_t off) const;
    void markword(std::uint32_t off, int minus);
    std::vector<bool> wordbases() const;
    std::uint32_t pointedwords(std::uint32_t off, int minus, const std::vector<bool>& pointer) const;
    std::uint32_t wordrun(std::uint32_t off, int minus) const;
    bool wordtable(std::uint32_t off, std::uint32_t n, int minus) const;
    std::uint32_t bestwordrun(std::uint32_t off, int& minus) const;
    void records();
    bool freefield(std::uint32_t off) const;
    int recordrun(std::uint32_t off, std::uint32_t size, std::uint32_t minus, bool apply);
    bool spacedrecords(std::uint32_t off, std::uint32_t size, std::uint32_t n) const;
    bool denserecords(std::uint32_t off, std::uint32_t size, std::uint32_t n, std::uint32_t minus) const;
    void basiclinks();
};

// The extent of the memory past the image that the program uses as its own: data that instructions
// read and write from the image's end on, in steps no wider than the gap, up to a name of the machine.
void finder::pastend() {
    res.end = img.org + img.size();
    res.used = res.end;
    if (res.end >= 0x10000) return;
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        if (!instruction(a)) continue;
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        if (!whole(a, op.numoperands)) continue;
        std::uint32_t t;
        const bool relative = op.mode == moderel || op.mode == modezprel;
        if (op.mode == moderel) t = static_cast<std::uint32_t>(a + 2 + static_cast<std::int8_t>(img.at(static_cast<std::uint16_t>(a + 1))));
        else if (op.mode == modezprel) t = static_cast<std::uint32_t>(a + 3 + static_cast<std::int8_t>(img.at(static_cast<std::uint16_t>(a + 2))));
        else if (op.numoperands == 2) t = operandof(a, 2);
        else continue;
        if (t < res.end || t > 0xFFFF) continue;
        const flow path = cpu.effect(op.opcode).path;
        // A jump past the end is a jump out of the program, but to the byte right after it the end itself.
        if (t != res.end && (path == flow::call || path == flow::jump || relative)) continue;
        beyondend.push_back(t);
        variable = variable || cpu.effect(op.opcode).writes || t == res.end;
    }
    reach();
}

// The memory past the end, from what is known to be used there.
void finder::reach() {
    if (!variable || res.end >= 0x10000) return;
    std::sort(beyondend.begin(), beyondend.end());
    std::uint32_t last = res.end;
    bool any = false;
    for (std::uint32_t t : beyondend) {
        if (t - std::min(t, last) > pastendgap || in.machine[t]) break;
        last = std::max(last, t);
        any = true;
    }
    if (any) res.used = std::min<std::uint32_t>(last + 2, 0x10000);  // the last one may be a pointer's low byte
}

// Absolute operands: a value in the program is its address; a placeholder that the code writes over
// is a number.
// A dispatch over the addressing modes: what the operand of each can stand for.
void finder::operands() {
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        if (!instruction(a)) continue;
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        if (op.numoperands == 0 || !whole(a, op.numoperands)) continue;
        if (res.at[a].part != valuepart::none) continue;
        const std::uint16_t v = operandof(a, op.numoperands);
        bool patched = written[static_cast<std::uint16_t>(a + 1)];
        if (op.numoperands == 2) patched = patched || written[static_cast<std::uint16_t>(a + 2)];
        // BBR and BBS: the branch target is what moves; their zero-page byte is a number.
        if (op.mode == modezprel) {
            const std::uint32_t t = static_cast<std::uint32_t>(a + 3 + static_cast<std::int8_t>(img.at(static_cast<std::uint16_t>(a + 2))));
            if (t <= 0xFFFF && (img.inside(static_cast<std::uint16_t>(t)) || t == res.end))
                set(a, valuepart::word, static_cast<std::uint16_t>(t), 0);
            continue;
        }
        const UBYTE mode = op.mode == modezpind ? UBYTE{modeindy} : op.mode == modeabsxind ? UBYTE{modeind} : op.mode;
        switch (static_cast<addrmode>(mode)) {
        case modeimp: case modeaccum: break;
        case modeimm:
            if (patched) set(a, valuepart::number, 0, 0);
            break;
        case moderel: {
            const std::uint32_t t = static_cast<std::uint32_t>(a + 2 + static_cast<std::int8_t>(v));
            if (t <= 0xFFFF && (img.inside(static_cast<std::uint16_t>(t)) || t == res.end))
                set(a, valuepart::word, static_cast<std::uint16_t>(t), 0);
            break;
        }
        case modezp: case modezpx: case modezpy: case modeindx: case modeindy:
            // Zero page moves with the program only when the program is there.
            if (img.inside(v)) set(a, valuepart::word, v, 0);
            else if (patched) set(a, valuepart::number, 0, 0);
            break;
        case modeabs: case modeabsx: case modeabsy: case modeind:
            if (img.inside(v) || res.pastend(v)) set(a, valuepart::word, v, 0);
            else if (patched) set(a, valuepart::number, 0, 0);
            break;
        }
    }
}

// The halves of addresses followed through A, X and Y as the instructions run in image order, for
// finder::pairs: where each immediate went, and where two of them meet.
class halves {
public:
    explicit halves(finder& f) : f(f), img(f.img), pointer(65536, false) {}
    void pointers();
    // What the instruction op at a does to the halves.
    void step(std::uint16_t a, const opcodeinfo& op);
    // Another path may arrive at the next instruction with other values: all are forgotten, but
    // at a join the stores to the pointers the code uses.
    void reset(bool join);
    // The meetings past the end, once the memory the program uses there is known.
    void beyondend();

private:
    struct tag {
        bool known = false;
        std::uint8_t v = 0;
        std::uint16_t at = 0;  // the instruction whose immediate this is
    };
    // An index register as an unknown base (gen, 0 when the value is known) plus an offset: two
    // stores through one base and offsets one apart are the two bytes of one pointer.
    struct index {
        std::uint32_t gen = 1;
        int off = 0;
    };
    struct store {
        std::uint16_t dest;
        tag t;
        std::uint32_t gen = 0;  // 0: dest is the address; else the index's base, dest its offset
        std::uint16_t ptr = 0;  // stored through (ptr),y
        bool indirect = false;
    };
    // Meetings at addresses past the end, which may widen the memory the program uses there.
    struct later {
        std::uint16_t lo, hi;
        std::uint32_t t;
        int delta;
    };

    index unknown() { return index{++gens, 0}; }
    bool meet(const tag& lo, const tag& hi, int delta, worth need);
    bool edge(const tag& lo, const tag& hi) const;
    store stored(const opcodeinfo& op, std::uint16_t dest, const tag& t) const;
    void foldedpointer(std::uint16_t a);
    void add(const opeffect& fx, bool imm, const tag& here);
    void push();
    void storeat(std::uint16_t a, const opcodeinfo& op, const tag& value);
    void arguments(const opcodeinfo& op);

    finder& f;
    const image& img;
    tag A, X, Y, pending;  // pending: an immediate added to an index, waiting for its carry's half
    index XI, YI;
    std::uint32_t gens = 1;
    bool reloaded = false;  // A was loaded again since pending was added
    std::vector<store> stores;
    std::vector<tag> pushed;
    // The locations the code jumps or reads through: halves stored there meet across loops and joins.
    std::vector<bool> pointer;
    std::vector<later> beyond;
};

void halves::pointers() {
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        if (!f.instruction(a)) continue;
        const opcodeinfo& op = f.cpu.ops[img.at(a)].info;
        if (!f.whole(a, op.numoperands)) continue;
        if (op.mode == modeind || op.mode == modeindy || op.mode == modeindx || op.mode == modezpind) {
            const std::uint16_t p = f.operandof(a, op.numoperands);
            pointer[p] = pointer[static_cast<std::uint16_t>(p + 1)] = true;
        }
    }
}

void halves::reset(bool join) {
    A = X = Y = pending = {};
    XI = unknown();
    YI = unknown();
    if (join) std::erase_if(stores, [&](const store& s) { return s.gen != 0 || !pointer[s.dest]; });
    else stores.clear();
    pushed.clear();
}

// need: what the target must be worth for the meeting's evidence.
bool halves::meet(const tag& lo, const tag& hi, int delta, worth need) {
    if (!lo.known || !hi.known || lo.at == hi.at) return false;
    if (f.res.at[lo.at].part != valuepart::none || f.res.at[hi.at].part != valuepart::none) return false;
    const std::uint32_t value = static_cast<std::uint32_t>(lo.v | hi.v << 8);
    const std::uint32_t t = value - static_cast<std::uint32_t>(delta);
    if (need == worth::line && t >= f.res.used && t <= 0xFFFF && f.res.end < 0x10000) {
        beyond.push_back({lo.at, hi.at, t, delta});
        return false;
    }
    if (f.worthof(t) < need) return false;
    f.set(lo.at, valuepart::low, static_cast<std::uint16_t>(t), delta);
    f.set(hi.at, valuepart::high, static_cast<std::uint16_t>(t), delta);
    return true;
}

// An address and an index added: lda #<x / ldx #>x / clc / adc n. The image's edges are too often a
// round constant (a count, a size), the end only where it is round itself: compiled code's first
// variable is right after the image.
bool halves::edge(const tag& lo, const tag& hi) const {
    const std::uint32_t v = static_cast<std::uint32_t>(lo.v | hi.v << 8);
    return v == img.org || (v == f.res.end && (v & 0xFF) == 0);
}

// The address and pointer pair of an indexed store, with its index as it is before this one.
halves::store halves::stored(const opcodeinfo& op, std::uint16_t dest, const tag& t) const {
    store s{dest, t};
    if (op.mode == modeabsx || op.mode == modezpx || op.mode == modeabsy) {
        const index& i = op.mode == modeabsy ? YI : XI;
        s.dest = static_cast<std::uint16_t>(dest + i.off);
        s.gen = i.gen;
    } else if (op.mode == modeindy) {
        s.indirect = true;
        s.ptr = dest;
        s.dest = static_cast<std::uint16_t>(YI.off);
        s.gen = YI.gen;
    }
    return s;
}

// A pointer whose high byte is a half and whose low byte is an index: compiled code folds the low
// half into Y.
void halves::foldedpointer(std::uint16_t a) {
    const std::uint16_t p = img.at(static_cast<std::uint16_t>(a + 1));
    bool lowindex = false;  // the pointer's low byte came from memory, not from a half
    for (const store& s : stores) lowindex = lowindex || (s.gen == 0 && s.dest == p && !s.t.known);
    for (const store& s : stores)
        if (lowindex && s.gen == 0 && s.dest == static_cast<std::uint16_t>(p + 1)) meet(Y, s.t, 0, worth::line);
}

// Added to an address that A holds, the immediate is an offset; added to an index, a half, whose
// carry goes into the other half added to the index's high byte. The same for a subtraction: a
// pointer less the table's base is an index.
void halves::add(const opeffect& fx, bool imm, const tag& here) {
    if (imm && pending.known && reloaded && meet(pending, here, 0, worth::line)) {
        pending = {};
    } else if (fx.what == mnemonic::SBC && !(imm && !A.known)) {
        A = {};
        pending = {};
    } else if (imm && A.known && A.v == 0) {
        A = here;  // nothing plus the immediate: the high byte of a small index, then the half
        pending = {};
    } else if (!imm || A.known) {
        pending = {};  // A keeps the address it holds
    } else {
        pending = here;
        A = here;  // the low half of the sum, should A be stored
        reloaded = false;
    }
}

// PHA: the high half first, then the low, is an address minus one, for an RTS to take.
void halves::push() {
    pushed.push_back(A);
    if (pushed.size() >= 2) {
        const tag &hi = pushed[pushed.size() - 2], &lo = pushed.back();
        if (meet(lo, hi, -1, worth::line)) pushed.clear();
    }
}

// A store of value by the instruction at a: next to the store of the other half, the two meet.
void halves::storeat(std::uint16_t a, const opcodeinfo& op, const tag& value) {
    if (op.mode == modeindx) return;
    const store n = stored(op, f.operandof(a, op.numoperands), value);
    auto together = [&](const store& s) { return s.gen == n.gen && s.indirect == n.indirect && s.ptr == n.ptr; };
    for (const store& s : stores) {
        if (!together(s)) continue;
        if (s.dest == static_cast<std::uint16_t>(n.dest - 1)) meet(s.t, n.t, 0, worth::line);
        else if (s.dest == static_cast<std::uint16_t>(n.dest + 1)) meet(n.t, s.t, 0, worth::line);
    }
    std::erase_if(stores, [&](const store& s) { return together(s) && s.dest == n.dest; });
    stores.push_back(n);
}

// The argument registers of a routine that JSR or JMP reaches: A and X as compiled C passes a
// pointer, then the pairs that machine ROMs take, on stronger evidence. The pairs with Y as the high
// half are the machine's convention: the low half is loaded first there, while Y loaded before A is
// a count or an offset.
void halves::arguments(const opcodeinfo& op) {
    if (op.mode != modeabs) return;
    if (!edge(A, X) && meet(A, X, 0, worth::line)) {
    } else if (!edge(A, Y) && A.at < Y.at && meet(A, Y, 0, worth::strong)) {
    } else if (!edge(X, Y) && X.at < Y.at) {
        meet(X, Y, 0, worth::strong);
    }
}

// A dispatch over the instructions that move or combine a half: a case each, the longer ones apart.
void halves::step(std::uint16_t a, const opcodeinfo& op) {
    const opeffect& fx = f.cpu.effect(op.opcode);
    const bool imm = op.mode == modeimm && f.res.at[a].part != valuepart::number;
    const tag here = {imm, imm ? img.at(static_cast<std::uint16_t>(a + 1)) : std::uint8_t{0}, a};
    const tag* reg = fx.reg == 'A' ? &A : fx.reg == 'X' ? &X : fx.reg == 'Y' ? &Y : nullptr;
    if (op.mode == modeindy) foldedpointer(a);
    auto loadindex = [&](index& i) { i = imm ? index{0, here.v} : unknown(); };
    auto move = [&](index& i, int by) {
        i.off += by;
        if (i.gen == 0) i.off &= 0xFF;
    };
    auto fromA = [&](index& i) { i = A.known ? index{0, A.v} : unknown(); };
    if ((fx.what == mnemonic::ADC || fx.what == mnemonic::SBC) && A.known && X.known && !edge(A, X))
        meet(A, X, 0, worth::line);
    switch (fx.what) {
    case mnemonic::LDA: case mnemonic::LDX: case mnemonic::LDY:
        (fx.what == mnemonic::LDA ? A : fx.what == mnemonic::LDX ? X : Y) = imm ? here : tag{};
        if (fx.what == mnemonic::LDX) loadindex(XI);
        if (fx.what == mnemonic::LDY) loadindex(YI);
        reloaded = reloaded || fx.what == mnemonic::LDA;
        break;
    case mnemonic::TAX: X = A; fromA(XI); break;
    case mnemonic::TAY: Y = A; fromA(YI); break;
    case mnemonic::TXA: A = X; reloaded = true; break;
    case mnemonic::TYA: A = Y; reloaded = true; break;
    case mnemonic::TSX: X = {}; XI = unknown(); break;
    case mnemonic::PLA: A = {}; reloaded = true; if (!pushed.empty()) pushed.pop_back(); break;
    case mnemonic::ADC: case mnemonic::SBC: add(fx, imm, here); break;
    case mnemonic::AND: case mnemonic::ORA: case mnemonic::EOR:
        A = {};
        break;
    case mnemonic::ASL: case mnemonic::LSR: case mnemonic::ROL: case mnemonic::ROR:
        if (op.mode == modeaccum) A = {};
        pending = {};
        break;
    case mnemonic::CLC: case mnemonic::SEC: case mnemonic::CMP: case mnemonic::CPX: case mnemonic::CPY:
    case mnemonic::PLP: case mnemonic::RTI:
        pending = {};
        break;
    case mnemonic::INX: case mnemonic::DEX: X = {}; move(XI, fx.what == mnemonic::INX ? 1 : -1); break;
    case mnemonic::INY: case mnemonic::DEY: Y = {}; move(YI, fx.what == mnemonic::INY ? 1 : -1); break;
    case mnemonic::PHA: push(); break;
    case mnemonic::STA: case mnemonic::STX: case mnemonic::STY: storeat(a, op, reg ? *reg : tag{}); break;
    case mnemonic::JSR: case mnemonic::JMP: arguments(op); break;
    default:
        break;
    }
    if (fx.path == flow::call) {
        A = X = Y = pending = {};
        XI = unknown();
        YI = unknown();
        stores.clear();
    }
}

// Buffers past the end that only pointers reach: the memory there grows by them, in the same steps.
void halves::beyondend() {
    for (const later& b : beyond) f.beyondend.push_back(b.t);
    f.variable = f.variable || !beyond.empty();
    f.reach();
    for (const later& b : beyond) {
        if (!f.res.pastend(b.t) || f.res.at[b.lo].part != valuepart::none || f.res.at[b.hi].part != valuepart::none) continue;
        f.set(b.lo, valuepart::low, static_cast<std::uint16_t>(b.t), b.delta);
        f.set(b.hi, valuepart::high, static_cast<std::uint16_t>(b.t), b.delta);
    }
}

// Two immediate halves of an address, followed through A, X and Y from where they are loaded to
// where they meet: stored into the two bytes of a pointer, pushed for an RTS, passed to a routine in
// two registers, or added with carry to an index.
void finder::pairs() {
    halves h(*this);
    h.pointers();
    std::uint32_t expect = UINT32_MAX;
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        if (!instruction(a)) continue;
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        // Another path may arrive here with other values.
        if (off != expect || (tr.refs[a] & (refjmp | refjsr | refentry))) h.reset(false);
        else if (tr.refs[a] & refbranch) h.reset(true);
        expect = off + 1 + op.numoperands;
        if (!whole(a, op.numoperands)) break;
        h.step(a, op);
        const flow path = cpu.effect(op.opcode).path;
        if (path == flow::back || path == flow::jump || path == flow::jumpind || path == flow::stop) expect = UINT32_MAX;
    }
    h.beyondend();
}

// The bases of data that indexed instructions name, rising, each once.
std::vector<std::uint16_t> finder::splitbases() const {
    std::vector<std::uint16_t> bases;
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        if (!instruction(a) || !whole(a, 2)) continue;
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        if (op.mode != modeabsx && op.mode != modeabsy) continue;
        const std::uint16_t base = operandof(a, 2);
        if (databyte(base)) bases.push_back(base);
    }
    std::sort(bases.begin(), bases.end());
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    return bases;
}

// An entry of FF FF or 00 00 is a hole (a token without a routine), as long as most are not.
bool finder::splithole(std::uint16_t lo, std::uint16_t hi, int k) const {
    const std::uint16_t la = static_cast<std::uint16_t>(lo + k), ha = static_cast<std::uint16_t>(hi + k);
    if (!img.inside(la) || !img.inside(ha)) return false;
    const std::uint8_t l = img.at(la), h = img.at(ha);
    return l == h && (l == 0x00 || l == 0xFF);
}

// How well the n entries of low bytes at lo and high bytes at hi, less minus, point into the
// program: 2 for each named place (and hole), 1 for each plain line, -1 when one points at neither.
int finder::splitscore(std::uint16_t lo, std::uint16_t hi, int n, int minus, const std::vector<bool>& claimed) const {
    auto free = [&](std::uint16_t a) { return databyte(a) && !claimed[a]; };
    int score = 0, inside = 0;
    for (int k = 0; k < n && score >= 0; ++k) {
        const std::uint16_t la = static_cast<std::uint16_t>(lo + k), ha = static_cast<std::uint16_t>(hi + k);
        if (!free(la) || !free(ha)) return -1;
        if (splithole(lo, hi, k)) {
            score += 2;  // counted as named, so that the crowded rule does not end the table
            continue;
        }
        const std::uint32_t t = (img.at(la) | img.at(ha) << 8) + static_cast<unsigned>(minus);
        worth w = worthof(t);
        // A few entries may enter an instruction past its first byte (a skip trick, or code read at
        // another alignment): the code reads the table, the rest are named.
        if (w == worth::none && t <= 0xFFFF && img.inside(static_cast<std::uint16_t>(t)) &&
            in.classes[img.offset(static_cast<std::uint16_t>(t))] == byteclass::code && 8 * ++inside <= n)
            w = worth::line;
        score = w == worth::none ? -1 : score + (w == worth::strong ? 2 : 1);
        if (crowded() && score + 2 * (n - k - 1) < 2 * n) score = -1;  // cannot reach every name any more
    }
    return score;
}

// Most of the n entries at lo and hi, holes apart, are distinct.
bool finder::distinctsplit(std::uint16_t lo, std::uint16_t hi, int n, int holes) const {
    std::set<unsigned> seen;
    for (int k = 0; k < n; ++k)
        if (!splithole(lo, hi, k)) seen.insert(img.at(static_cast<std::uint16_t>(lo + k)) | img.at(static_cast<std::uint16_t>(hi + k)) << 8);
    return 2 * seen.size() >= static_cast<std::size_t>(n - holes);
}

// The n entries at lo and hi are the halves of addresses, less minus; their bytes are taken.
void finder::claimsplit(std::uint16_t lo, std::uint16_t hi, int n, int minus, std::vector<bool>& claimed) {
    for (int k = 0; k < n; ++k) {
        const std::uint16_t la = static_cast<std::uint16_t>(lo + k), ha = static_cast<std::uint16_t>(hi + k);
        claimed[la] = claimed[ha] = true;
        if (splithole(lo, hi, k)) continue;
        const std::uint16_t t = static_cast<std::uint16_t>((img.at(la) | img.at(ha) << 8) + minus);
        set(la, valuepart::low, t, -minus);
        set(ha, valuepart::high, t, -minus);
    }
}

// Tables of low bytes and of high bytes whose bases indexed instructions name: each pair of bytes
// must give an address of the program (or one less, for a dispatch through RTS).
void finder::splits() {
    const std::vector<std::uint16_t> bases = splitbases();
    std::vector<bool> claimed(65536, false);
    for (std::uint16_t lo : bases) {
        for (std::uint16_t hi : bases) {
            const int n = static_cast<int>(hi) - static_cast<int>(lo);
            if (n < 2 || n > 256) continue;  // the high bytes after the low ones, as tables are laid out
            int holes = 0;
            for (int k = 0; k < n; ++k) holes += splithole(lo, hi, k);
            if (2 * holes >= n) continue;
            int best = -1, bestminus = 0;
            for (int minus = 0; minus < 2; ++minus) {
                const int score = splitscore(lo, hi, n, minus, claimed);
                if (score > best) { best = score; bestminus = minus; }
            }
            // Pointers to plain bytes are taken where most are distinct: a run of one value is no
            // table, while tokens often share a routine.
            if (best < 0 || (best < 2 * n && !distinctsplit(lo, hi, n, holes))) continue;
            claimsplit(lo, hi, n, bestminus, claimed);
        }
    }
}

// A data byte at off that has no value yet.
bool finder::freebyte(std::uint32_t off) const {
    return off < img.size() && databyte(img.address(off)) && res.at[img.address(off)].part == valuepart::none;
}

// The word at off is an address, less minus.
void finder::markword(std::uint32_t off, int minus) {
    const std::uint32_t t = wordat(off) + static_cast<std::uint32_t>(minus);
    set(img.address(off), valuepart::word, static_cast<std::uint16_t>(t), -minus);
    set(img.address(off + 1), valuepart::number, 0, 0);  // inside the word
}

// The bases the code reads a word from, low and high byte apart, or jumps through.
std::vector<bool> finder::wordbases() const {
    std::vector<bool> read(65536, false), pointer(65536, false);
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        if (!instruction(a) || !whole(a, 2)) continue;
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        if (op.numoperands != 2 || op.mode == moderel || op.mode == modezprel) continue;
        const std::uint16_t w = operandof(a, 2);
        if (op.mode == modeind) pointer[w] = true;
        else if (!cpu.effect(op.opcode).writes) read[w] = true;
    }
    for (std::uint32_t a = 0; a < 0xFFFF; ++a)
        if (read[a] && read[a + 1]) pointer[a] = true;
    return pointer;
}

// At a word the code reads: the first word, and the ones after it while they point into the program
// and end on a named place, as long as half of them are named; how many, 0 for none.
std::uint32_t finder::pointedwords(std::uint32_t off, int minus, const std::vector<bool>& pointer) const {
    const std::uint32_t m = static_cast<std::uint32_t>(minus);
    if (worthof(wordat(off) + m) == worth::none) return 0u;
    std::uint32_t o = off + 2, n = 1, kept = 1, strong = 0;
    while (o + 1 < img.size() && freebyte(o) && freebyte(o + 1) && !pointer[img.address(o)] &&
           !(tr.refs[img.address(o)] & (refdata | refpointer))) {
        const worth w = worthof(wordat(o) + m);
        if (w == worth::none || (crowded() && w != worth::strong)) break;
        ++n;
        strong += w == worth::strong;
        if (w == worth::strong && 2 * strong >= n - 1) kept = n;
        o += 2;
    }
    return kept;
}

// The run of data words from off that point into the program, less minus, with half of them at
// named places (or all at records of one size); how many.
std::uint32_t finder::wordrun(std::uint32_t off, int minus) const {
    std::uint32_t n = 0, strong = 0;
    while (off + 2 * n + 1 < img.size() && freebyte(off + 2 * n) && freebyte(off + 2 * n + 1) &&
           in.classes[off + 2 * n] == byteclass::data && in.classes[off + 2 * n + 1] == byteclass::data) {
        // A third equal word in a row is a fill (and would make the scan quadratic in it).
        if (n >= 2 && wordat(off + 2 * n) == wordat(off + 2 * n - 2) && wordat(off + 2 * n) == wordat(off + 2 * n - 4)) {
            n -= 2;
            for (std::uint32_t k = n; k < n + 2; ++k)
                strong -= worthof(wordat(off + 2 * k) + static_cast<std::uint32_t>(minus)) == worth::strong;
            break;
        }
        const worth w = worthof(wordat(off + 2 * n) + static_cast<std::uint32_t>(minus));
        if (w == worth::none || (crowded() && w != worth::strong)) break;
        strong += w == worth::strong;
        ++n;
    }
    // Pointers to records of one size: stdin, stdout and stderr at their file blocks.
    bool spaced = n >= 3 && minus == 0;
    for (std::uint32_t k = 2; spaced && k < n; ++k) {
        const int step = static_cast<int>(wordat(off + 2)) - static_cast<int>(wordat(off));
        spaced = step > 0 && step <= 64 && static_cast<int>(wordat(off + 2 * k)) - static_cast<int>(wordat(off + 2 * k - 2)) == step;
    }
    while (!spaced && n > 0 && 2 * strong < n) {  // the last entries that point at plain lines go first
        --n;
        strong -= worthof(wordat(off + 2 * n) + static_cast<std::uint32_t>(minus)) == worth::strong;
    }
    return n;
}

// The n words from off, less minus, are a table of addresses: two only when both point at named
// places; not a table of flags, which repeats its values, nor a fill, nor characters beside text,
// which are more text however well they point.
bool finder::wordtable(std::uint32_t off, std::uint32_t n, int minus) const {
    std::set<std::uint32_t> values;
    std::uint32_t named = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        values.insert(wordat(off + 2 * k));
        named += worthof(wordat(off + 2 * k) + static_cast<std::uint32_t>(minus)) == worth::strong;
    }
    if ((n == 2 && named < 2) || 2 * values.size() <= n) return false;
    bool fill = true, textlike = true;
    for (std::uint32_t o = off; o < off + 2 * n; ++o) {
        fill = fill && img.bytes[o] == img.bytes[off];
        const std::uint8_t b = img.bytes[o];
        textlike = textlike && ((b >= 0x20 && b < 0x7F) || b == 0 || b == 0x0A || b == 0x0D);
    }
    const bool neartext = (off > 0 && in.classes[off - 1] == byteclass::ascii) ||
                          (off + 2 * n < img.size() && in.classes[off + 2 * n] == byteclass::ascii);
    return !fill && !(textlike && neartext);
}

// The longer of the runs of words from off that are addresses and those that are addresses less one
// (the first when they are as long), and its minus.
std::uint32_t finder::bestwordrun(std::uint32_t off, int& minus) const {
    std::uint32_t best = 0;
    for (int m = 0; m < 2; ++m) {
        const std::uint32_t n = wordrun(off, m);
        if (n > best) { best = n; minus = m; }
    }
    return best;
}

// Words of data that are addresses: runs of at least `least` that all point at lines of the program
// (half of them at named places), words that the code reads in halves or jumps through, and what
// follows them while it points at named places.
void finder::words(std::uint32_t least) {
    const std::vector<bool> pointer = wordbases();
    for (std::uint32_t off = 0; off + 1 < img.size(); ++off) {
        if (!freebyte(off) || !freebyte(off + 1)) continue;
        if (pointer[img.address(off)]) {
            const std::uint32_t n0 = pointedwords(off, 0, pointer), n1 = pointedwords(off, 1, pointer);
            if (n0 == 0 && n1 == 0) continue;
            const int minus = n1 > n0 ? 1 : 0;
            for (std::uint32_t k = 0; k < std::max(n0, n1); ++k) markword(off + 2 * k, minus);
            off += 2 * std::max(n0, n1) - 1;
            continue;
        }
        int bestminus = 0;
        const std::uint32_t best = bestwordrun(off, bestminus);
        if (best < least || !wordtable(off, best, bestminus)) continue;
        for (std::uint32_t k = 0; k < best; ++k) markword(off + 2 * k, bestminus);
        off += 2 * best - 1;
    }
}

// A word of two data bytes at off that has no value yet: a field of a record.
bool finder::freefield(std::uint32_t off) const {
    return off + 1 < img.size() && in.classes[off] == byteclass::data && in.classes[off + 1] == byteclass::data &&
           databyte(img.address(off)) && res.at[img.address(off)].part == valuepart::none &&
           res.at[img.address(off + 1)].part == valuepart::none;
}

// Links to the next record of an array, or to records of one size elsewhere: the words of the n
// records from off, three or more, step by one amount.
bool finder::spacedrecords(std::uint32_t off, std::uint32_t size, std::uint32_t n) const {
    bool spaced = n >= 3;
    const int step = spaced ? static_cast<int>(wordat(off + size)) - static_cast<int>(wordat(off)) : 0;
    for (std::uint32_t k = 2; spaced && k < n; ++k)
        spaced = step > 0 && step <= 64 &&
                 static_cast<int>(wordat(off + k * size)) - static_cast<int>(wordat(off + (k - 1) * size)) == step;
    return spaced;
}

// Every other word of the records is an address too: they are a table of words, which is read whole
// after the records.
bool finder::denserecords(std::uint32_t off, std::uint32_t size, std::uint32_t n, std::uint32_t minus) const {
    bool dense = size % 2 == 0;
    for (std::uint32_t k = 0; dense && k < n; ++k)
        for (std::uint32_t w = 2; dense && w < size; w += 2)
            dense = freefield(off + k * size + w) && worthof(wordat(off + k * size + w) + minus) != worth::none;
    return dense;
}

// The records from off of this size, their words the addresses less minus (one less: a dispatch
// through RTS): how many of them point at named places, -1 when they are no records; taken when
// apply.
int finder::recordrun(std::uint32_t off, std::uint32_t size, std::uint32_t minus, bool apply) {
    auto letter = [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; };
    std::uint32_t n = 0, strong = 0, letters = 0;
    std::set<std::uint32_t> values;
    while (freefield(off + n * size)) {
        const std::uint32_t o = off + n * size;
        if (n >= 2 && wordat(o) == wordat(o - size) && wordat(o) == wordat(o - 2 * size)) {
            n -= 2;  // a fill, as for words
            for (std::uint32_t k = n; k < n + 2; ++k) {
                strong -= worthof(wordat(off + k * size) + minus) == worth::strong;
                letters -= letter(img.bytes[off + k * size]) && letter(img.bytes[off + k * size + 1]);
            }
            break;
        }
        const worth w = worthof(wordat(o) + minus);
        if (w == worth::none || (crowded() && w != worth::strong)) break;
        strong += w == worth::strong;
        letters += letter(img.bytes[o]) && letter(img.bytes[o + 1]);
        values.insert(wordat(o));
        ++n;
    }
    const bool spaced = minus == 0 && spacedrecords(off, size, n);
    if (n < 3 || (2 * strong < n && !spaced) || values.size() < std::min<std::size_t>(n, 3) || 2 * letters > n)
        return -1;
    if (denserecords(off, size, n, minus)) return -1;
    for (std::uint32_t k = 0; apply && k < n; ++k) {
        const std::uint32_t o = off + k * size;
        set(img.address(o), valuepart::word, static_cast<std::uint16_t>(wordat(o) + minus), -static_cast<int>(minus));
        set(img.address(o + 1), valuepart::number, 0, 0);
    }
    return static_cast<int>(strong);
}

// Records of one size with an address in them (a name and a handler, a node and its next): the
// words at one place of three or more records in a row point into the program, half of them at
// named places, and not all at one.
void finder::records() {
    for (std::uint32_t off = 0; off + 1 < img.size(); ++off) {
        if (!freefield(off)) continue;
        for (std::uint32_t size = 3; size <= 8; ++size) {
            const int plain = recordrun(off, size, 0, false), less = recordrun(off, size, 1, false);
            if (plain < 0 && less < 0) continue;
            recordrun(off, size, less > plain ? 1 : 0, true);
            break;
        }
    }
}

// The links of a BASIC program's lines: each points at the next line.
void finder::basiclinks() {
    if (!img.prg || img.sys < 0) return;
    for (std::uint32_t off = 2; off + 1 < img.size();) {
        const std::uint16_t next = static_cast<std::uint16_t>(img.bytes[off] | img.bytes[off + 1] << 8);
        if (next == 0 || !img.inside(next) || img.offset(next) <= off) break;
        set(img.address(off), valuepart::word, next, 0);
        set(img.address(off + 1), valuepart::number, 0, 0);
        off = img.offset(next);
    }
}

}  // namespace

addressmap findaddresses(const addressinput& in) {
    finder f(in);
    f.res.at.assign(65536, {});
    // What instructions store to, for the placeholders they write over.
    f.written.assign(65536, false);
    for (std::uint32_t off = 0; off < in.img.size(); ++off) {
        const std::uint16_t a = in.img.address(off);
        if (!f.instruction(a)) continue;
        const opcodeinfo& op = f.cpu.ops[in.img.at(a)].info;
        if (op.numoperands == 0 || !f.whole(a, op.numoperands) || !f.cpu.effect(op.opcode).writes) continue;
        if (op.mode == modeabs || op.mode == modezp || op.mode == modeabsx || op.mode == modeabsy ||
            op.mode == modezpx)
            f.written[f.operandof(a, op.numoperands)] = true;
    }
    f.amongvars.assign(65536, false);
    constexpr std::uint32_t near = 64;
    for (std::uint32_t off = 0; off < in.img.size(); ++off) {
        if (!f.written[in.img.address(off)]) continue;
        for (std::uint32_t o = off > near ? off - near : 0; o < std::min(in.img.size(), off + near); ++o)
            f.amongvars[in.img.address(o)] = true;
    }
    f.pastend();
    f.basiclinks();
    f.operands();
    f.pairs();
    f.operands();  // the memory past the end may have grown by the pointers to it
    f.splits();
    // Runs of three words or more first; two words in a row are as often two fields of records.
    f.words(3);
    f.records();
    f.words(2);
    std::vector<bool> seen(65536, false);
    for (std::uint32_t a = 0; a < 65536; ++a) {
        const valueref& v = f.res.at[a];
        if ((v.part == valuepart::word || v.part == valuepart::low || v.part == valuepart::high) && !seen[v.target]) {
            seen[v.target] = true;
        }
    }
    for (std::uint32_t a = 0; a < 65536; ++a)
        if (seen[a]) f.res.targets.push_back(static_cast<std::uint16_t>(a));
    return f.res;
}

}  // namespace d6502
