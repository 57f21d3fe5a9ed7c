#include "trace/analysis/analysis.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "d6502/opcodes.h"
#include "trace/analysis/emulate.h"
#include "trace/names/names.h"
#include "trace/text/text.h"

namespace d6502 {
namespace {

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// The instructions the rules look for, from the opcode table.
const u8 opbrk = opcodeof(mnemonic::BRK, modeimp), opjsr = opcodeof(mnemonic::JSR, modeabs),
         oprti = opcodeof(mnemonic::RTI, modeimp), opjmp = opcodeof(mnemonic::JMP, modeabs),
         oprts = opcodeof(mnemonic::RTS, modeimp), opjmpind = opcodeof(mnemonic::JMP, modeind);
const u8 oppha = opcodeof(mnemonic::PHA, modeimp), oppla = opcodeof(mnemonic::PLA, modeimp),
         opphp = opcodeof(mnemonic::PHP, modeimp), opplp = opcodeof(mnemonic::PLP, modeimp),
         optsx = opcodeof(mnemonic::TSX, modeimp);
const u8 opbitabs = opcodeof(mnemonic::BIT, modeabs), opbitzp = opcodeof(mnemonic::BIT, modezp);
const u8 opsec = opcodeof(mnemonic::SEC, modeimp), opclc = opcodeof(mnemonic::CLC, modeimp),
         opclv = opcodeof(mnemonic::CLV, modeimp);
const u8 oplda = opcodeof(mnemonic::LDA, modeimm), opldx = opcodeof(mnemonic::LDX, modeimm),
         opldy = opcodeof(mnemonic::LDY, modeimm);
const u8 opldaabsx = opcodeof(mnemonic::LDA, modeabsx), opldaabsy = opcodeof(mnemonic::LDA, modeabsy),
         opstazp = opcodeof(mnemonic::STA, modezp), opstaabs = opcodeof(mnemonic::STA, modeabs);
const u8 opbcc = opcodeof(mnemonic::BCC, moderel), opbcs = opcodeof(mnemonic::BCS, moderel),
         opbvc = opcodeof(mnemonic::BVC, moderel), opbne = opcodeof(mnemonic::BNE, moderel),
         opbeq = opcodeof(mnemonic::BEQ, moderel), opbpl = opcodeof(mnemonic::BPL, moderel),
         opbmi = opcodeof(mnemonic::BMI, moderel);

// Evidence by how much it is believed before the code it leads to is looked at.
enum strength : int { weak, medium, strong, certain };
constexpr int numstrengths = 4;

// What the soft evidence forgives, per strength: operands that name nothing sensible, and branches
// or calls that lead nowhere, each per this many instructions (0: none forgiven).
constexpr int oddper[numstrengths] = {0, 16, 12, 1};
constexpr int failper[numstrengths] = {32, 16, 8, 1};
// Instructions at addresses that the code reads as data, forgiven per this many instructions.
constexpr int readper = 32;
constexpr int minweakinsns = 3;     // code found with no reference at all must be this long, unless it leads into known code
constexpr std::size_t brkafter = 8;  // instructions of a path before a BRK that it may end with
constexpr int maxtableentries = 128;
constexpr int splitwindow = 12;     // bytes of code between the two loads of a split table's halves
constexpr int mintextrun = 3;       // printable bytes before an end mark that make a string
constexpr int mintextletters = 2;   // of which letters
constexpr std::uint32_t machinetextrun = 6;  // bytes of an ended run in the machine's own encoding
constexpr std::uint32_t textwordrun = 4;      // a lone string: printable bytes before its end mark
constexpr std::uint32_t textwordletters = 3;  // of which letters
constexpr u16 maxinline = 512;      // inline bytes after one JSR
constexpr std::uint32_t minfill = 4;  // bytes of 00 or FF before a program that nothing names
constexpr std::uint32_t maxhintentries = 1u << 20;  // entries of the directives' tables, together

u16 word(u8 lo, u8 hi) { return static_cast<u16>(lo | hi << 8); }
bool printable(u8 b) { return b >= 0x20 && b <= 0x7E; }

// An absolute instruction that has a zero-page form of the same indexing: LDA abs,Y has none, so an
// operand below 0100 there is no sign of data.
bool haszpform(u8 opcode) {
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (const opcodeinfo& op : pg1opcodes) {
            const addrmode zp = op.mode == modeabs ? modezp : op.mode == modeabsx ? modezpx : op.mode == modeabsy ? modezpy : modeimp;
            t[op.opcode] = zp != modeimp && opcodeof(effectof(op.opcode).what, zp) != opcodeof(mnemonic::none, modeimp);
        }
        return t;
    }();
    return table[opcode];
}

// The same instruction has the same effect on every CPU of the family; the tracer's own CPUs add
// instructions and never change one.
bool iswrite(const cpuset& cpu, const opcodeinfo& op) { return cpu.effect(op.opcode).writes; }
bool isstore(const cpuset& cpu, const opcodeinfo& op) { return cpu.effect(op.opcode).writes && cpu.effect(op.opcode).reg != 0; }

struct trial {
    std::vector<u16> insns;
    std::vector<std::pair<u16, u16>> inlinedata;  // [from, to)
    std::vector<callsite> calls;
    std::vector<std::pair<u16, u8>> refs;
    int failed = 0;
    // What its instructions are like; a path that fails gives its share back.
    struct counts {
        int oddities = 0, bytes = 0, printable = 0, samebyte = 0, readinsns = 0, rare = 0;
        int unusual = 0;  // of the rare ones, what compilers and assemblers never write
    } c;
    bool rootok = false, joins = false;
    verdict fail = verdict::none;  // why the first path failed
    u16 failat = 0;                // and where
    std::vector<u16> later;  // the fall-through of branches that are always taken
    std::vector<u16> skips;  // BIT opcodes that hide an instruction: data
};

struct candidate {
    u16 addr;
    strength s;
    reason why;
    u16 from;
};

class analyser {
public:
    analyser(const image& img, const analysisinput& in);
    traceresult run(bool backboneonly = false);

private:
    const image& img;
    const analysisinput& in;
    const cpuset& cpu;
    unsigned operands(u8 b) const { return cpu.length(b) - 1; }
    std::vector<cell> cells = std::vector<cell>(65536, cell::unknown);
    std::vector<u8> refs = std::vector<u8>(65536, 0);
    std::vector<reason> reasonat = std::vector<reason>(65536, reason::none);  // what the rules read back
    std::vector<whyrecord> why;  // the whole story, for --why only (a tenth of a run's memory)
    void record(u16 a, reason r, u16 from) {
        reasonat[a] = r;
        if (!why.empty()) why[a].why = r, why[a].from = from;
    }
    std::vector<callsite> calls;
    std::vector<std::string> warnings;
    std::vector<bool> fixedat = std::vector<bool>(65536, false);
    // Stamps of the current trial: the bytes it holds, its instruction starts. 16 bits, and cleared
    // when they wrap: the stamp arrays are most of the analysis's memory, and touching it costs.
    std::vector<std::uint16_t> held = std::vector<std::uint16_t>(65536, 0), starts = std::vector<std::uint16_t>(65536, 0);
    std::vector<std::uint16_t> skipat = std::vector<std::uint16_t>(65536, 0);  // its BIT skips, which it also holds
    std::uint16_t stamp = 0;
    // Every stamp the path being walked set, with the one it replaced: a path that fails gives back
    // exactly what it took, in the reverse order.
    struct stamping {
        std::vector<std::uint16_t>* array;
        u16 at;
        std::uint16_t before;
    };
    std::vector<stamping> stamped;
    void stampat(std::vector<std::uint16_t>& array, u16 a) {
        stamped.push_back({&array, a, array[a]});
        array[a] = stamp;
    }
    // Where a path began in its trial: all it adds after that, a failure takes back.
    struct pathstart {
        std::size_t insns, inlinedata, refs, calls, children, later, skips;
        trial::counts c;
    };
    void giveback(trial& t, std::vector<u16>& children, const pathstart& from);
    std::vector<std::int8_t> pulls = std::vector<std::int8_t>(65536, -1);
    std::optional<returnpoints> backs;  // made at the first routine that reads its inline bytes
    std::vector<std::int16_t> inlineof;  // by routine, the rule of its inline bytes; empty without rules
    std::vector<bool> noreturn = std::vector<bool>(65536, false);
    std::vector<bool> textlike;  // by offset: inside a string or a table of words that read as text
    std::vector<u16> later;  // the fall-through of committed branches that are always taken
    std::vector<u16>* fresh = nullptr;  // when set, commit adds the instructions it takes

    const opcodeinfo* decode(u16 a) const {
        if (!img.inside(a)) return nullptr;
        const opcodeinfo* op = cpu.find(img.at(a));
        if (!op || img.offset(a) + 1u + op->numoperands > img.size()) return nullptr;
        return op;
    }
    u8 byte(u16 a) const { return img.inside(a) ? img.at(a) : 0; }
    u16 operandword(u16 a) const { return word(byte(static_cast<u16>(a + 1)), byte(static_cast<u16>(a + 2))); }
    bool free(u16 a) const { return img.inside(a) && (cells[a] == cell::unknown || cells[a] == cell::data) && !fixedat[a]; }
    bool isstart(u16 a) const { return img.inside(a) && cells[a] == cell::code; }

    // Code so far: committed, or an instruction start of the current trial.
    bool codeyet(u16 a) const { return cells[a] == cell::code || starts[a] == stamp; }
    // The length of the instruction that a BIT opcode at hidden - 1 hides (2 for BIT abs, 1 for BIT
    // zp) when that BIT is code so far, else 0.
    unsigned hiddenlength(u16 hidden) const {
        u16 bit = static_cast<u16>(hidden - 1);
        if (!img.inside(bit) || !codeyet(bit)) return 0;
        u8 b = img.at(bit);
        return b == opbitabs ? 2 : b == opbitzp ? 1 : 0;
    }
    // The operand of a BIT that is code so far, which decodes as an instruction of its own.
    bool hiddenat(u16 a) const {
        const opcodeinfo* op = decode(a);
        return (cells[a] == cell::operand || (held[a] == stamp && starts[a] != stamp)) && hiddenlength(a) != 0 && op &&
               1u + op->numoperands == hiddenlength(a);
    }
    // At a BIT opcode that is not code yet, whose operand is code so far: the length of that
    // instruction, else 0.
    int bitskip(u16 a) const {
        if (!img.inside(a) || (cells[a] != cell::unknown && !(cells[a] == cell::data && reasonat[a] == reason::bitskip))) return 0;
        u8 b = img.at(a);
        int len = b == opbitabs ? 2 : b == opbitzp ? 1 : 0;
        u16 h = static_cast<u16>(a + 1);
        if (len == 0 || !img.inside(h) || !codeyet(h)) return 0;
        return 1 + static_cast<int>(operands(img.at(h))) == len ? len : 0;
    }
    bool pullsreturn(u16 target);
    std::int32_t resume(u16 site, u16 target, u16 next);
    bool path(trial& t, u16 start, strength s, std::vector<u16>& children);
    trial attempt(u16 start, strength s);
    bool acceptable(const trial& t, strength s, verdict& v) const;
    void commit(const trial& t, reason r, u16 from);
    bool trycandidate(const candidate& c);
    bool istext(u16 a) const;
    // A space and two printable bytes are a JSR to an address in pages 20-7E, an L and two a JMP:
    // where that address is code the program calls or jumps to, the bytes are a call, not a word.
    bool callsknown(u16 a) const {
        const u8 b = byte(a);
        if (b != opjsr && b != opjmp) return false;
        const u16 target = operandword(a);
        return isstart(target) && (refs[target] & (refjsr | refjmp | refentry));
    }
    bool quick(u16 t) const;
    bool quickuncached(u16 t) const;
    // quick's answers (0: not known, 1: no, 2: yes). An answer at t depends on the cells of the few
    // instructions from t and on whether the code reads t; each change forgets the answers it touches.
    mutable std::vector<std::uint8_t> quickat = std::vector<std::uint8_t>(65536, 0);
    static constexpr unsigned quickreach = 12;  // bytes of four instructions
    void touched(u16 a, unsigned len = 1) {
        for (unsigned k = 0; k < quickreach + len - 1; ++k) quickat[static_cast<u16>(a + len - 1 - k)] = 0;
    }
    void markdata(u16 a, reason r, u16 from);

    void gather(std::vector<candidate>& out);
    void codefields(std::vector<candidate>& out);
    std::vector<candidate> structure;  // what basiclines and codefields found
    bool structurefound = false;
    void basiclines(std::vector<candidate>& out);
    void anchoredtables(std::vector<candidate>& out);
    void wordruns(std::vector<candidate>& out);
    void readruns(std::vector<candidate>& out);
    void immpairs(std::vector<candidate>& out);
    int pairuse(u16 at, int zp) const;
    int lowtablehigh(u16 at, bool& minus) const;
    void afterends(std::vector<candidate>& out);
    void hinttables();
    void evidence();
    void uselog();
};

// Strings (printable bytes with enough letters, ended by 00, CR or a letter with bit 7 set) and
// keyword tables (runs of words, each ended by a letter with bit 7 set), by offset.
std::vector<bool> textmap(const image& img) {
    const std::uint32_t size = img.size();
    std::vector<bool> text(size, false);
    auto letter = [](u8 c) { c = static_cast<u8>(c | 0x20); return c >= 'a' && c <= 'z'; };
    auto endmark = [&](u8 c) { return c == 0 || c == 0x0D || ((c & 0x80) && (letter(c & 0x7F) || ((c & 0x7F) >= '0' && (c & 0x7F) <= '9'))); };
    std::uint32_t off = 0;
    while (off < size) {
        // A run of words: printable bytes, each run ended by an end mark.
        std::uint32_t at = off, words = 0, letters = 0, longest = 0;
        std::uint32_t unended = off;  // where a first run without an end mark stops
        for (;;) {
            std::uint32_t from = at, l = 0;
            while (at < size && printable(img.bytes[at])) l += letter(img.bytes[at++]);
            if (at >= size || !endmark(img.bytes[at]) || at - from + 1 < 2 || (img.bytes[at] == 0 && at == from)) {
                if (words == 0 && (at >= size || !endmark(img.bytes[at]))) unended = at;
                at = from;
                break;
            }
            letters += l + ((img.bytes[at] & 0x80) != 0);
            longest = std::max(longest, at - from);
            ++at;
            ++words;
        }
        bool istext = (words >= 3 && letters * 2 >= at - off) || (words >= 1 && longest >= textwordrun && letters >= textwordletters);
        if (istext) {
            for (std::uint32_t k = off; k < at; ++k) text[k] = true;
            off = at;
        } else {
            // Every start inside a run that no end mark ends fails the same way: one scan of it.
            off = std::max(off + 1, unended);
        }
    }
    return text;
}

analyser::analyser(const image& img, const analysisinput& in) : img(img), in(in), cpu(*in.cpu), textlike(textmap(img)) {
    if (in.explain) why.assign(65536, whyrecord{});
    if (!in.inlines.empty()) inlineof.assign(65536, -1);
    for (std::size_t i = 0; i < in.inlines.size() && i < 32767; ++i)
        if (inlineof[in.inlines[i].routine] < 0) inlineof[in.inlines[i].routine] = static_cast<std::int16_t>(i);
    for (u16 r : in.noreturn) noreturn[r] = true;
}

// A routine that takes its return address off the stack in its first few instructions (PLA
// before any push, or TSX and a read above its own pushes) reads what follows the JSR.
bool analyser::pullsreturn(u16 target) {
    if (pulls[target] >= 0) return pulls[target] != 0;
    bool result = false;
    int depth = 0;
    bool tsx = false;
    u16 a = target;
    for (int i = 0; i < 12; ++i) {
        const opcodeinfo* op = decode(a);
        if (!op) break;
        u8 b = op->opcode;
        const mnemonic what = cpu.effect(b).what;
        if (b == oppha || b == opphp || what == mnemonic::PHX || what == mnemonic::PHY) ++depth;
        else if (b == oppla || b == opplp || what == mnemonic::PLX || what == mnemonic::PLY) {
            if (depth == 0) { result = true; break; }
            --depth;
        } else if (b == optsx) tsx = true;
        else if (tsx && op->mode == modeabsx) {
            u16 base = operandword(a);
            if (base > 0x100 + depth && base <= 0x102 + depth) { result = true; break; }
        }
        if (cpu.effect(b).path != flow::next) break;
        a = static_cast<u16>(a + 1 + op->numoperands);
    }
    pulls[target] = result ? 1 : 0;
    return result;
}

// Where the caller of the JSR at site goes on: next for a plain routine, past the inline bytes for one
// that reads them (by a rule of the hints or by running it), -1 when that cannot be told, -2 never.
std::int32_t analyser::resume(u16 site, u16 target, u16 next) {
    if (noreturn[target]) return -2;
    if (!inlineof.empty() && inlineof[target] >= 0) {
        const inlinerule& r = in.inlines[static_cast<std::size_t>(inlineof[target])];
        std::uint32_t at = img.offset(next);
        std::uint32_t end = at;
        switch (r.kind) {
            case inlinekind::count: end = at + r.count; break;
            case inlinekind::length: end = at < img.size() ? at + 1u + img.bytes[at] : at + 1; break;
            case inlinekind::asciiz:
                while (end < img.size() && end - at < maxinline && img.bytes[end] != 0) ++end;
                ++end;
                break;
            case inlinekind::hibit:
                while (end < img.size() && end - at < maxinline && !(img.bytes[end] & 0x80)) ++end;
                ++end;
                break;
        }
        if (end > img.size()) return -1;
        return img.address(end);
    }
    if (!img.inside(target) || !pullsreturn(target)) return next;
    if (!backs) backs.emplace(img, cpu);
    return backs->at(site);
}

// Follows one straight path of code from start: through ordinary instructions, taken jumps and calls
// that come back, to a return, a jump out of the image or known code. Branch and call targets are
// left in children. A path that runs into what cannot be code fails and gives back its bytes.
bool analyser::path(trial& t, u16 start, strength s, std::vector<u16>& children) {
    const pathstart from{t.insns.size(), t.inlinedata.size(), t.refs.size(), t.calls.size(),
                         children.size(), t.later.size(),     t.skips.size(), t.c};
    const std::size_t firstinsn = from.insns;
    const trial::counts& before = from.c;
    stamped.clear();
    verdict v = verdict::none;
    u16 a = start;
    u8 lastop = 0x02;  // no instruction
    u8 lastimm = 0;
    bool ok = true;
    for (;;) {
        if (!img.inside(a)) { v = verdict::invalid; ok = false; break; }
        if (cells[a] == cell::code || starts[a] == stamp) { t.joins = t.joins || cells[a] == cell::code; break; }
        // The BIT skip: a BIT opcode whose operand is an instruction that a jump reaches. The CPU
        // runs the BIT on the way through; the opcode byte is data to an assembler.
        // Not on a byte the trial holds otherwise (an operand, inline data): that is no BIT.
        const int skip = bitskip(a);
        if (skip > 0 && starts[a] != stamp && (held[a] != stamp || skipat[a] == stamp)) {
            if (skipat[a] != stamp) {
                if (cells[a] == cell::unknown) stampat(held, a);
                stampat(skipat, a);
                t.skips.push_back(a);
            }
            a = static_cast<u16>(a + 1 + skip);
            continue;
        }
        const bool hidden = hiddenat(a);
        // The hints win over strong evidence: the path ends where they say data begins.
        if (fixedat[a] && s >= strong && !hidden) { t.joins = true; break; }
        if (!hidden && (cells[a] != cell::unknown || held[a] == stamp)) {
            v = verdict::overlap;
            ok = false;
            break;
        }
        const opcodeinfo* op = decode(a);
        if (!op) { v = verdict::invalid; ok = false; break; }
        // BRK in data is a zero byte; in code it follows a long clean run, alone (a test of the
        // break, a call of a system that reads the bytes after it).
        if (op->opcode == opbrk && s != certain &&
            (t.insns.size() - firstinsn < brkafter || byte(static_cast<u16>(a + 1)) == 0 || t.c.oddities > before.oddities ||
             t.c.rare > before.rare)) {
            v = verdict::brk;
            ok = false;
            break;
        }
        unsigned len = 1u + op->numoperands;
        bool clash = false;
        if (hidden && len != hiddenlength(a)) { v = verdict::overlap; ok = false; break; }
        if (hidden) t.skips.push_back(static_cast<u16>(a - 1));
        bool hint = false;
        for (unsigned k = 1; k < len && !hidden; ++k) {
            u16 o = static_cast<u16>(a + k);
            if (cells[o] != cell::unknown || held[o] == stamp) {
                hint = hint || fixedat[o];
                clash = true;
            }
        }
        if (clash && hint && s >= strong) { t.joins = true; break; }  // as above: the hints win
        if (clash) { v = verdict::overlap; ok = false; break; }
        stampat(starts, a);
        for (unsigned k = 0; k < len; ++k) stampat(held, static_cast<u16>(a + k));
        t.insns.push_back(a);
        const u8 b = op->opcode;
        const u8 b0 = len > 1 ? img.at(static_cast<u16>(a + 1)) : 0, b1 = len > 2 ? img.at(static_cast<u16>(a + 2)) : 0;
        const u16 w = word(b0, b1);
        u16 next = static_cast<u16>(a + len);
        t.c.bytes += static_cast<int>(len);
        t.c.printable += printable(b) + (len > 1 && printable(b0)) + (len > 2 && printable(b1));
        // A fill of one byte value decodes too (A5 A5 A5 ...); one instruction of equal bytes does not
        // make a fill (LDA ($B1),Y is B1 B1).
        if (len > 1 && b0 == b && (len < 3 || b1 == b) && byte(next) == b) ++t.c.samebyte;
        if (refs[a] & refread) ++t.c.readinsns;
        // Assemblers choose the zero-page form wherever there is one: an absolute operand below
        // 0100 is common in data that happens to decode, but hand-assembled code has it too, so it
        // weighs against weak evidence only.
        if ((op->mode == modeabs || op->mode == modeabsx || op->mode == modeabsy) && b1 == 0 && haszpform(b))
            ++t.c.rare, ++t.c.unusual;
        if (op->mode == modeindx || cpu.ops[b].weight != likeliness::common) ++t.c.rare;
        // (zp,X) right after LDX #0 is how compilers read through a pointer without Y.
        if (cpu.ops[b].weight != likeliness::common || (op->mode == modeindx && !(lastop == opldx && lastimm == 0)))
            ++t.c.unusual;
        if (cpu.ops[b].weight == likeliness::unlikely) ++t.c.oddities;

        switch (op->mode) {
            case modeabs: case modeabsx: case modeabsy:
                if (b == opjsr || b == opjmp) break;
                if (img.inside(w)) t.refs.emplace_back(w, iswrite(cpu, *op) ? refdata : refdata | refread);
                break;
            case modezp: case modezpx: case modezpy: case modezprel:
                if (img.inside(b0)) t.refs.emplace_back(b0, iswrite(cpu, *op) ? refdata : refdata | refread);
                break;
            case modeabsxind:  // a table of addresses, which the table rules read
                if (img.inside(w)) t.refs.emplace_back(w, refdata | refread);
                break;
            default: break;
        }
        const u8 prev = lastop, previmm = lastimm;
        lastop = b;
        lastimm = b0;
        // The CPU comes back from BRK two bytes on; whether the program does (a break handler that
        // returns, or one that reads the bytes after it) only the evidence can tell.
        if (b == opbrk) { t.later.push_back(static_cast<u16>(a + 2)); break; }
        const flow path = cpu.effect(b).path;
        if (b == oprts || b == oprti || path == flow::stop) break;  // JAM, STP
        if (path == flow::jumpind && op->mode == modeabsxind) break;
        if (path == flow::jump && op->mode == moderel) {  // BRA
            u16 target = branchtarget(cpu, a, b, b0, b1);
            t.refs.emplace_back(target, refbranch);
            a = target;
            continue;
        }
        if (b == opjmp) {
            if (!img.inside(w)) break;
            t.refs.emplace_back(w, refjmp);
            a = w;
            continue;
        }
        if (b == opjmpind) {
            u16 hiaddr = cpu.cmos() ? static_cast<u16>(w + 1) : static_cast<u16>((w & 0xFF00) | ((w + 1) & 0xFF));
            if (img.inside(w) && img.inside(hiaddr) && cells[w] != cell::code && cells[w] != cell::operand) {
                u16 target = word(img.at(w), img.at(hiaddr));
                t.refs.emplace_back(w, refdata | refread);
                if (img.inside(target)) { t.refs.emplace_back(target, refjmp); children.push_back(target); }
            }
            break;
        }
        if (path == flow::branch) {
            u16 target = branchtarget(cpu, a, b, b0, b1);
            t.refs.emplace_back(target, refbranch);
            children.push_back(target);
            // A branch whose condition the instruction before it settles never falls through.
            bool always = (b == opbcs && prev == opsec) || (b == opbcc && prev == opclc) || (b == opbvc && prev == opclv);
            if (prev == oplda || prev == opldx || prev == opldy)
                always = (b == opbne && previmm != 0) || (b == opbeq && previmm == 0) ||
                         (b == opbpl && previmm < 0x80) || (b == opbmi && previmm >= 0x80);
            // Its fall-through may still be code that something else reaches: evidence, not a path.
            if (always) { t.later.push_back(next); break; }
            // A branch back into code whose fall-through is a byte that is no instruction is always
            // taken there (after a call that always sets the flag, say): the byte is a filler.
            if (!decode(next) && img.inside(next) && cells[target] == cell::code) break;
            a = next;
            continue;
        }
        if (b == opjsr) {
            if (img.inside(w)) {
                t.refs.emplace_back(w, refjsr);
                t.calls.push_back({w, a});
                children.push_back(w);
            }
            std::int32_t r = resume(a, w, next);
            if (r == -2) break;  // never comes back
            if (r < 0) { t.later.push_back(next); break; }  // not known: leave it to the evidence
            u16 to = static_cast<u16>(r);
            u16 skipped = static_cast<u16>(to - next);
            if (skipped >= maxinline) break;
            bool clear = true;
            for (u16 k = 0; clear && k < skipped; ++k) {
                u16 o = static_cast<u16>(next + k);
                if (!img.inside(o) || cells[o] != cell::unknown || held[o] == stamp) clear = false;
            }
            if (!clear) { v = verdict::overlap; ok = false; break; }
            for (u16 k = 0; k < skipped; ++k) stampat(held, static_cast<u16>(next + k));
            if (skipped > 0) t.inlinedata.emplace_back(next, to);
            a = to;
            continue;
        }
        a = next;
    }
    if (ok) return true;
    if (t.fail == verdict::none) t.failat = a;
    // The code the entries reach is certain up to the conflict.
    if (s == certain) {
        if (t.fail == verdict::none) t.fail = v;
        return true;
    }
    giveback(t, children, from);
    if (t.fail == verdict::none) t.fail = v;
    return false;
}

// Gives back all that a failed path took: its stamps, by the log of them, and what it added to the trial.
void analyser::giveback(trial& t, std::vector<u16>& children, const pathstart& from) {
    for (auto it = stamped.rbegin(); it != stamped.rend(); ++it) (*it->array)[it->at] = it->before;
    stamped.clear();
    t.insns.resize(from.insns);
    t.inlinedata.resize(from.inlinedata);
    t.refs.resize(from.refs);
    t.calls.resize(from.calls);
    children.resize(from.children);
    t.later.resize(from.later);
    t.skips.resize(from.skips);
    t.c = from.c;
}

trial analyser::attempt(u16 start, strength s) {
    trial t;
    if (++stamp == 0) {
        std::fill(held.begin(), held.end(), 0);
        std::fill(starts.begin(), starts.end(), 0);
        std::fill(skipat.begin(), skipat.end(), 0);
        stamp = 1;
    }
    std::vector<u16> todo{start}, children;
    bool root = true;
    while (!todo.empty()) {
        u16 a = todo.back();
        todo.pop_back();
        children.clear();
        bool ok = path(t, a, s, children);
        if (root) {
            t.rootok = ok;
            root = false;
            if (!ok) break;
        } else if (!ok) {
            ++t.failed;
        }
        todo.insert(todo.end(), children.begin(), children.end());
    }
    return t;
}

bool analyser::acceptable(const trial& t, strength s, verdict& v) const {
    if (s == certain) return true;
    v = t.fail;
    if (!t.rootok || t.insns.empty()) return false;
    const int n = static_cast<int>(t.insns.size());
    v = verdict::istext;
    if ((t.c.bytes >= 8 && t.c.printable * 10 > t.c.bytes * 9) || (t.c.bytes >= 4 && t.c.printable == t.c.bytes)) return false;
    int intext = 0;
    for (u16 a : t.insns) intext += textlike[img.offset(a)] && !callsknown(a);
    if (intext * 2 > n) return false;
    v = verdict::readbycode;
    if (t.c.readinsns > n / readper + (s == strong ? 1 : 0)) return false;
    v = verdict::odd;
    if (t.c.samebyte > 1) return false;
    if (t.c.oddities > (oddper[s] ? n / oddper[s] + (s == strong) : 0)) return false;
    if (s == weak && t.c.rare > 0) return false;
    v = verdict::failures;
    if (t.failed > (failper[s] ? n / failper[s] : 0)) return false;
    v = verdict::short_;
    if (s == weak && n < minweakinsns && !t.joins) return false;
    if (n == 1 && !t.joins) {  // one instruction: a return, or a jump on to code
        u8 b = img.at(t.insns[0]);
        if (b == oprts || b == oprti) return true;
        if (b != opjmp && b != opjmpind) return false;
        return s == strong || img.inside(operandword(t.insns[0]));
    }
    v = verdict::taken;
    return true;
}

void analyser::commit(const trial& t, reason r, u16 from) {
    auto mark = [&](u16 a) {
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        cells[a] = cell::code;
        for (unsigned k = 1; k <= op.numoperands; ++k) cells[static_cast<u16>(a + k)] = cell::operand;
        touched(a, op.numoperands + 1u);
    };
    for (u16 a : t.insns) {
        mark(a);
        if (reasonat[a] == reason::none) record(a, r, from);
    }
    if (fresh) fresh->insert(fresh->end(), t.insns.begin(), t.insns.end());
    // Last, so that the hidden instruction wins over the BIT's operand whatever the order found.
    for (u16 a : t.skips) {
        cells[a] = cell::data;
        touched(a);
        record(a, reason::bitskip, a);
        mark(static_cast<u16>(a + 1));
        if (fresh) fresh->push_back(static_cast<u16>(a + 1));
    }
    for (auto [lo, hi] : t.inlinedata)
        for (u16 a = lo; a != hi; ++a) {
            cells[a] = cell::data;
            touched(a);
            record(a, reason::inlinedata, static_cast<u16>(lo - 3));
        }
    for (auto [addr, bit] : t.refs) {
        if ((bit & refread) && !(refs[addr] & refread)) quickat[addr] = 0;
        refs[addr] |= bit;
    }
    calls.insert(calls.end(), t.calls.begin(), t.calls.end());
    later.insert(later.end(), t.later.begin(), t.later.end());
}

// Printable bytes ended by 00, CR or a byte with bit 7 set: a string, as table entries name.
bool analyser::istext(u16 addr) const {
    // Text in the machine's own encoding when it is not ASCII (PETSCII, screen codes, high-bit
    // ASCII: said by --platform or --text), as the layout reads it. Not in the others: code's bytes
    // with bit 7 set read as high-bit ASCII often enough. Printable ASCII by the rules below.
    if (in.text != encoding::ascii) {
        const std::uint32_t off = img.offset(addr);
        textrun t = findtext(img.bytes.data() + off, img.size() - off, in.text);
        if (t.length >= machinetextrun && t.end != textend::none && t.enc == in.text) return true;
    }
    if (callsknown(addr)) return false;
    u16 a = addr;
    int run = 0;
    int letters = 0;
    while (run < 80 && img.inside(a) && printable(img.at(a))) {
        u8 c = static_cast<u8>(img.at(a) | 0x20);
        letters += c >= 'a' && c <= 'z';
        ++run;
        ++a;
    }
    if (run < mintextrun || letters < mintextletters || !img.inside(a)) return false;
    u8 end = img.at(a);
    u8 last = static_cast<u8>(end & 0x7F);
    bool alnum = (last >= '0' && last <= '9') || ((last | 0x20) >= 'a' && (last | 0x20) <= 'z');
    return end == 0 || end == 0x0D || ((end & 0x80) && alnum);
}

bool analyser::trycandidate(const candidate& c) {
    if (!img.inside(c.addr) || cells[c.addr] != cell::unknown) return false;
    // The judgement, kept when --why asks for it.
    auto judged = [&](verdict v, u16 at) {
        if (why.empty()) return;
        whyrecord& w = why[c.addr];
        w.lastwhy = c.why;
        w.lastfrom = c.from;
        w.last = v;
        w.lastat = at;
    };
    if (c.s != certain && (refs[c.addr] & refread)) { judged(verdict::readbycode, 0); return false; }
    if (c.s != certain && istext(c.addr)) { judged(verdict::istext, 0); return false; }
    trial t = attempt(c.addr, c.s);
    verdict v = verdict::none;
    bool ok = acceptable(t, c.s, v);
    // A run of words that no code reads is the weakest of the tables: an undocumented or unused
    // opcode, an (zp,X), an absolute operand below 0100 (what data decodes to and assemblers and
    // compilers seldom write) refuse it.
    if (ok && c.why == reason::wordrun && t.c.unusual > 0) {
        ok = false;
        v = verdict::odd;
    }
    if (!ok) {
        judged(v, t.failat);
        return false;
    }
    commit(t, c.why, c.from);
    judged(verdict::taken, 0);
    if (c.why != reason::entry && c.why != reason::hintcode && c.why != reason::afterend && c.why != reason::logcode)
        refs[c.addr] |= refpointer;
    return !t.insns.empty();
}

// A table entry that may be code: known code at an instruction start, or a few instructions that
// decode along the fall-through without BRK or a clash.
bool analyser::quick(u16 t) const {
    if (quickat[t]) return quickat[t] == 2;
    bool ok = quickuncached(t);
    quickat[t] = ok ? 2 : 1;
    return ok;
}

bool analyser::quickuncached(u16 t) const {
    if (!img.inside(t)) return false;
    if (cells[t] == cell::code) return true;
    if (cells[t] != cell::unknown || (refs[t] & refread)) return false;
    u16 a = t;
    for (int i = 0; i < 4; ++i) {
        if (!img.inside(a)) return false;
        if (cells[a] == cell::code) return true;
        if (cells[a] != cell::unknown) return false;
        const opcodeinfo* op = decode(a);
        if (!op || op->opcode == opbrk) return false;
        for (unsigned k = 1; k <= op->numoperands; ++k)
            if (cells[static_cast<u16>(a + k)] != cell::unknown) return false;
        if (op->opcode == oprts || op->opcode == oprti || op->opcode == opjmp || op->opcode == opjmpind) return true;
        a = static_cast<u16>(a + 1 + op->numoperands);
    }
    return true;
}

void analyser::markdata(u16 a, reason r, u16 from) {
    if (!img.inside(a) || cells[a] != cell::unknown) return;
    touched(a);
    cells[a] = cell::data;
    record(a, r, from);
}

// Threaded code: a word that points at the byte right after it is a code field with machine code
// behind it; a name header (a length byte with bit 7 set, the name with bit 7 set on its last byte,
// a link) is data, and so is the code field after it.
void analyser::codefields(std::vector<candidate>& out) {
    const std::uint32_t size = img.size();
    // A header is the length byte, the name, the link; the link names the header before it (or is
    // 0000 for the first), so a header counts only when its link leads to another one.
    auto headerat = [&](std::uint32_t off, bool unknownonly) -> std::uint32_t {  // the offset of its code field, or 0
        u8 len = img.bytes[off];
        if (!(len & 0x80) || (len & 0x1F) == 0) return 0;
        std::uint32_t n = len & 0x1Fu, link = off + 1 + n;
        if (link + 4 > size) return 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            u8 c = img.bytes[off + 1 + k];
            bool ok = k + 1 < n ? printable(c) && c != ' ' : (c & 0x80) && printable(static_cast<u8>(c & 0x7F)) && c != 0xA0;
            if (!ok) return 0;
        }
        for (std::uint32_t k = off; k < link + 4 && unknownonly; ++k)
            if (cells[img.address(k)] != cell::unknown) return 0;
        return link + 2;
    };
    for (std::uint32_t off = 0; off + 1 < size; ++off) {
        u16 a = img.address(off);
        if (cells[a] != cell::unknown) continue;
        if (std::uint32_t field = headerat(off, true)) {
            u16 l = word(img.bytes[field - 2], img.bytes[field - 1]);
            if (l == 0 || (img.inside(l) && img.offset(l) < off && headerat(img.offset(l), false))) {
                for (std::uint32_t k = off; k < field + 2; ++k) markdata(img.address(k), reason::header, a);
                // The code field names the machine code that runs the word: its own body, or the
                // shared routine of its kind.
                u16 target = word(img.bytes[field], img.bytes[field + 1]);
                if (img.inside(target)) out.push_back({target, strong, reason::codefield, img.address(field)});
                off = field + 1;
                continue;
            }
        }
        u16 w = word(img.bytes[off], img.bytes[off + 1]);
        if (w == static_cast<u16>(a + 2) && img.inside(w) && cells[static_cast<u16>(a + 1)] == cell::unknown) {
            markdata(a, reason::codefield, a);
            markdata(static_cast<u16>(a + 1), reason::codefield, a);
            out.push_back({w, strong, reason::codefield, a});
        }
    }
}

// Address tables that the code reads with indexed loads: words (at any stride, for records of a
// flag or precedence byte and an address), split halves of low and high bytes, each entry the
// address or the address - 1 (pushed for an RTS).
void analyser::anchoredtables(std::vector<candidate>& out) {
    struct load { u16 at, base; u8 index; bool push; };
    std::vector<load> loads;
    std::vector<u8> readby(65536, 0);  // 1: read with X, 2: with Y
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        u16 a = img.address(off);
        if (cells[a] != cell::code) continue;
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        off += op.numoperands;  // operand bytes are never code
        u16 base = operandword(a);
        if (op.mode == modeabsxind) {  // JMP (abs,X) reads both halves of the word at base + X
            loads.push_back({a, base, 1, false});
            readby[base] |= 1;
            readby[static_cast<u16>(base + 1)] |= 1;
            continue;
        }
        if ((op.mode != modeabsx && op.mode != modeabsy) || iswrite(cpu, op)) continue;
        // The value loaded is pushed at once or after another push: an RTS dispatch.
        bool push = false;
        u16 n = static_cast<u16>(a + 3);
        for (int i = 0; i < 3 && isstart(n); ++i) {
            u8 b = img.at(n);
            if (b == oppha) { push = true; break; }
            n = static_cast<u16>(n + 1 + operands(b));
        }
        u8 index = op.mode == modeabsx ? 1 : 2;
        loads.push_back({a, base, index, push});
        readby[base] |= index;
    }
    auto good = [&](u16 t) { return quick(t); };
    // Entries k = 0, 1, ... of a table, while their bytes are free and they are mostly addresses of
    // code; returns the entries kept.
    auto scan = [&](auto entry, auto bytesfree, int limit, int minus) {
        std::vector<u16> kept;
        int bad = 0, run = 0, goodcount = 0;
        for (int k = 0; k < limit; ++k) {
            if (!bytesfree(k)) break;
            u16 t = static_cast<u16>(entry(k) + minus);
            if (good(t)) {
                kept.push_back(t);
                run = 0;
                // Known code that nothing names is the middle of a routine: it does not count for
                // the table, as an address that any table may hit by chance.
                if (!(cells[t] == cell::code && refs[t] == 0)) ++goodcount;
                continue;
            }
            // A minority of entries may point outside the image or be 0000/FFFF (unused slots).
            u16 raw = entry(k);
            bool tolerated = !img.inside(t) || raw == 0 || raw == 0xFFFF;
            if (!tolerated || ++run > 2) break;
            kept.push_back(t);
            ++bad;
        }
        while (!kept.empty() && !good(kept.back())) kept.pop_back(), --bad;
        if (goodcount < 2 || bad * 4 > static_cast<int>(kept.size())) kept.clear();
        return std::make_pair(kept, kept.empty() ? 0 : goodcount - bad);
    };
    auto emit = [&](const std::vector<u16>& targets, reason r, u16 from, bool read) {
        strength s = targets.size() >= 3 || read ? strong : medium;
        for (u16 t : targets)
            if (img.inside(t)) out.push_back({t, s, r, from});
    };
    // Words, lo at base and hi at base + 1, at a stride of 2 to 8.
    std::vector<bool> done(65536, false);
    for (const load& l : loads) {
        u16 b = l.base;
        // A base that many loads read is weighed once; the first load that pushes decides the shape.
        if (done[b] && !l.push) continue;
        if (!free(b) || !free(static_cast<u16>(b + 1)) || !(readby[static_cast<u16>(b + 1)])) continue;
        if (readby[static_cast<u16>(b - 1)] && free(static_cast<u16>(b - 1))) continue;  // the pair at b - 1 tells
        done[b] = true;
        // A first entry that is neither code nor an unused slot ends every shape at once.
        bool opens = false;
        for (int minus = 0; minus < 2 && !opens; ++minus) {
            u16 raw = word(img.at(b), img.at(static_cast<u16>(b + 1)));
            u16 t = static_cast<u16>(raw + minus);
            opens = good(t) || !img.inside(t) || raw == 0 || raw == 0xFFFF;
        }
        if (!opens) continue;
        std::vector<u16> best;
        int bestscore = 0, beststride = 2;
        for (int stride = 2; stride <= 8; ++stride) {
            for (int minus = 0; minus < 2; ++minus) {
                auto entry = [&](int k) {
                    u16 e = static_cast<u16>(b + k * stride);
                    return word(img.at(e), img.at(static_cast<u16>(e + 1)));
                };
                auto bytesfree = [&](int k) {
                    for (int j = 0; j < stride; ++j)
                        if (!free(static_cast<u16>(b + k * stride + j))) return false;
                    return true;
                };
                auto [kept, score] = scan(entry, bytesfree, maxtableentries, minus);
                // More entries that lead to code, less unused ones, win; on a tie the smaller stride,
                // and minus one where the value is pushed. Words side by side are the common shape: a
                // wider record must win by more than one entry, as one entry may point at code by chance.
                int margin = stride > 2 && beststride == 2 && bestscore > 0 ? 1 : 0;
                bool better = score > bestscore + margin ||
                              (score == bestscore && score > 0 && stride == beststride && minus == 1 && l.push);
                if (better) { best = kept; bestscore = score; beststride = stride; }
            }
        }
        if (best.empty()) continue;
        for (std::size_t k = 0; k < best.size(); ++k) {
            u16 e = static_cast<u16>(b + static_cast<int>(k) * beststride);
            markdata(e, reason::tabledata, l.at);
            markdata(static_cast<u16>(e + 1), reason::tabledata, l.at);
        }
        emit(best, reason::table, l.at, true);
    }
    // Low bytes under a high byte that the dispatcher supplies itself.
    for (const load& l : loads) {
        if (img.at(l.at) != opldaabsx && img.at(l.at) != opldaabsy) continue;
        bool minus = false;
        int high = lowtablehigh(l.at, minus);
        if (high < 0 || !free(l.base)) continue;
        auto entry = [&](int k) { return word(img.at(static_cast<u16>(l.base + k)), static_cast<u8>(high)); };
        auto bytesfree = [&](int k) { return free(static_cast<u16>(l.base + k)); };
        auto [kept, score] = scan(entry, bytesfree, 256, minus ? 1 : 0);
        if (score < 2) continue;
        for (std::size_t k = 0; k < kept.size(); ++k) markdata(static_cast<u16>(l.base + k), reason::tabledata, l.at);
        emit(kept, reason::lowtable, l.at, true);
    }
    // Split halves: two loads with the same index register close together in the code.
    for (std::size_t i = 0; i < loads.size(); ++i) {
        for (std::size_t j = i + 1; j < loads.size() && loads[j].at - loads[i].at <= splitwindow; ++j) {
            const load &p = loads[i], &q = loads[j];
            if (p.index != q.index || p.base == q.base) continue;
            int gap = p.base > q.base ? p.base - q.base : q.base - p.base;
            if (gap < 2) continue;
            int limit = std::min(gap, 256);
            std::vector<u16> best;
            int bestscore = 0;
            u16 lo = 0, hi = 0;
            for (int order = 0; order < 2; ++order) {
                u16 l0 = order ? q.base : p.base, h0 = order ? p.base : q.base;
                for (int minus = 0; minus < 2; ++minus) {
                    auto entry = [&](int k) { return word(img.at(static_cast<u16>(l0 + k)), img.at(static_cast<u16>(h0 + k))); };
                    auto bytesfree = [&](int k) { return free(static_cast<u16>(l0 + k)) && free(static_cast<u16>(h0 + k)); };
                    auto [kept, score] = scan(entry, bytesfree, limit, minus);
                    if (score > bestscore) { best = kept; bestscore = score; lo = l0; hi = h0; }
                }
            }
            if (best.size() < 2) continue;
            for (std::size_t k = 0; k < best.size(); ++k) {
                markdata(static_cast<u16>(lo + k), reason::tabledata, p.at);
                markdata(static_cast<u16>(hi + k), reason::tabledata, p.at);
            }
            emit(best, reason::splittable, p.at, true);
        }
    }
}

// The high byte that the code around the indexed load at `at' puts beside the low byte it loads:
// LDA #hi / PHA before the load and PHA after it (an RTS dispatch: minus one), a store of the low
// byte to zp and of LDA #hi to zp + 1, or a store of the low byte into a JMP's operand whose high
// byte stays. -1 when the code does not show one.
int analyser::lowtablehigh(u16 at, bool& minus) const {
    // The straight code around the load: up to four instructions before it and after it.
    std::array<u16, 9> around{};
    int first = 4, last = 4;
    around[4] = at;
    for (int i = 3; i >= 0; --i) {
        u16 p = around[static_cast<std::size_t>(i) + 1];
        int found = -1;
        for (int d = 1; d <= 3 && found < 0; ++d) {
            u16 q = static_cast<u16>(p - d);
            if (isstart(q) && 1 + static_cast<int>(operands(img.at(q))) == d) found = q;
        }
        if (found < 0 || (refs[p] & (refbranch | refjmp | refjsr))) break;
        around[static_cast<std::size_t>(i)] = static_cast<u16>(found);
        first = i;
    }
    for (int i = 5; i < 9; ++i) {
        u16 p = around[static_cast<std::size_t>(i) - 1];
        u16 q = static_cast<u16>(p + 1 + operands(img.at(p)));
        if (!isstart(q) || (refs[q] & (refbranch | refjmp | refjsr))) break;
        around[static_cast<std::size_t>(i)] = q;
        last = i;
    }
    auto op = [&](int i) { return img.at(around[static_cast<std::size_t>(i)]); };
    auto arg = [&](int i) { return img.at(static_cast<u16>(around[static_cast<std::size_t>(i)] + 1)); };
    // LDA #hi / PHA ... LDA tbl,X / PHA
    if (last >= 5 && op(5) == oppha)
        for (int i = first; i + 1 < 4; ++i)
            if (op(i) == oplda && op(i + 1) == oppha) { minus = true; return arg(i); }
    // STA zp (low), and LDA #hi / STA zp + 1 on either side.
    if (last >= 5 && op(5) == opstazp) {
        u8 zp = arg(5);
        for (int i = first; i < last; ++i)
            if (i != 4 && op(i) == oplda && op(i + 1) == opstazp && arg(i + 1) == static_cast<u8>(zp + 1)) return arg(i);
    }
    // STA into a JMP's low operand byte.
    if (last >= 5 && op(5) == opstaabs) {
        u16 dest = operandword(around[5]);
        u16 jmp = static_cast<u16>(dest - 1);
        if (isstart(jmp) && img.at(jmp) == opjmp) return img.at(static_cast<u16>(jmp + 2));
    }
    return -1;
}

// Runs of words in bytes not yet known whose values (or values + 1) are all plausible code: tables
// whose reader is not found yet. In an image of most of the address space every word points into it:
// only the runs that the code reads count there.
void analyser::wordruns(std::vector<candidate>& out) {
    const bool crowded = img.size() > 0x8000;
    if (crowded) return readruns(out);
    const std::uint8_t* bytes = img.bytes.data();
    // One pass a parity reads both shapes (address, address - 1); the minus-one runs follow the
    // plain ones in the output, as two passes would give them.
    std::vector<candidate> minusone;
    std::vector<u16> run[2];
    for (int parity = 0; parity < 2; ++parity) {
        u16 first[2] = {0, 0};
        bool read[2] = {false, false};  // the code reads a byte of the run
        auto flush = [&](int minus) {
            std::vector<u16>& r = run[minus];
            // A table of addresses seldom names one place twice in a row; a few values repeated are
            // data (colours, a pattern).
            std::size_t repeats = 0;
            for (std::size_t k = 1; k < r.size(); ++k) repeats += r[k] == r[k - 1];
            if (r.size() >= 2 && (read[minus] || !crowded) && repeats * 2 < r.size()) {
                strength s = r.size() >= 3 || read[minus] ? strong : medium;
                for (u16 t : r) (minus ? minusone : out).push_back({t, s, reason::wordrun, first[minus]});
            }
            r.clear();
            read[minus] = false;
        };
        for (std::uint32_t off = static_cast<std::uint32_t>(parity); off + 1 < img.size(); off += 2) {
            u16 a = img.address(off), a1 = static_cast<u16>(a + 1);
            if (cells[a] != cell::unknown || cells[a1] != cell::unknown || fixedat[a] || fixedat[a1]) {
                if (!run[0].empty()) flush(0);
                if (!run[1].empty()) flush(1);
                continue;
            }
            const bool isread = (refs[a] | refs[a1]) & refdata;
            for (int minus = 0; minus < 2; ++minus) {
                u16 t = static_cast<u16>(word(bytes[off], bytes[off + 1]) + minus);
                if (!quick(t)) { flush(minus); continue; }
                if (crowded && run[minus].size() >= 2 && (refs[a] & refdata)) flush(minus);
                if (run[minus].empty()) first[minus] = a;
                run[minus].push_back(t);
                read[minus] = read[minus] || isread;
            }
        }
        flush(0);
        flush(1);
        out.insert(out.end(), minusone.begin(), minusone.end());
        minusone.clear();
    }
}

// wordruns where only runs that the code reads count: the same runs, found from the bytes the code
// reads instead of from every word (a third of the analysis's time on 64 KiB otherwise).
void analyser::readruns(std::vector<candidate>& out) {
    const std::uint32_t size = img.size();
    const std::uint8_t* bytes = img.bytes.data();
    auto good = [&](std::uint32_t off, int minus) {
        u16 a = img.address(off), a1 = static_cast<u16>(a + 1);
        if (cells[a] != cell::unknown || cells[a1] != cell::unknown || fixedat[a] || fixedat[a1]) return false;
        return quick(static_cast<u16>(word(bytes[off], bytes[off + 1]) + minus));
    };
    std::vector<std::uint32_t> readat;
    for (std::uint32_t off = 0; off < size; ++off) {
        u16 a = img.address(off);
        if ((refs[a] & refdata) && cells[a] == cell::unknown) readat.push_back(off);
    }
    std::vector<u16> run;
    for (std::uint32_t parity = 0; parity < 2; ++parity) {
        for (int minus = 0; minus < 2; ++minus) {
            std::uint32_t done = 0;  // words before this are looked at
            for (std::uint32_t r : readat) {
                if (r < parity) continue;
                const std::uint32_t w = (r - parity) % 2 == 0 ? r : r - 1;
                if (w < done || w + 1 >= size || !good(w, minus)) continue;
                // Back to the start of the words in a row, then as wordruns reads them.
                std::uint32_t off = w;
                while (off >= parity + 2 && good(off - 2, minus)) off -= 2;
                u16 first = 0;
                bool read = false;
                auto flush = [&] {
                    if (run.size() >= 2 && read)
                        for (u16 t : run) out.push_back({t, strong, reason::wordrun, first});
                    run.clear();
                    read = false;
                };
                for (; off + 1 < size && good(off, minus); off += 2) {
                    u16 a = img.address(off), a1 = static_cast<u16>(a + 1);
                    if (run.size() >= 2 && (refs[a] & refdata)) flush();
                    if (run.empty()) first = a;
                    run.push_back(static_cast<u16>(word(bytes[off], bytes[off + 1]) + minus));
                    read = read || ((refs[a] | refs[a1]) & refdata);
                }
                flush();
                done = off + 2;
            }
        }
    }
}

// What the code from at does with an address just built: 1 when it jumps through it (JMP (zp) on
// the pair's zero-page home, given as zp, or -1 when it is still in registers), -1 when it reads
// through it as data (an (zp),Y on that home, or a call to a routine that stores a pair of registers
// into zero page and reads through them so), 0 when the code does not tell.
int analyser::pairuse(u16 at, int zp) const {
    // The routine at from, or one it calls first (a routine often hands its pointer on at once).
    auto readsthrough = [&](auto& self, u16 from, int home, int depth) -> bool {
        std::array<bool, 256> stored{};
        u16 a = from;
        for (int i = 0; i < 16 && isstart(a); ++i) {
            const opcodeinfo& op = cpu.ops[img.at(a)].info;
            u8 b0 = op.numoperands ? img.at(static_cast<u16>(a + 1)) : 0;
            if (op.opcode == opjsr && depth > 0 && i == 0 && self(self, operandword(a), home, depth - 1)) return true;
            if (isstore(cpu, op) && op.mode == modezp) stored[b0] = true;
            if ((op.mode == modeindy || op.mode == modeindx || op.mode == modezpind) && !iswrite(cpu, op) &&
                ((home >= 0 && b0 == home) || (home < 0 && stored[b0] && stored[static_cast<u8>(b0 + 1)])))
                return true;
            if (op.mode == moderel || op.mode == modezprel || op.opcode == oprts || op.opcode == opjmp || op.opcode == opjmpind || op.opcode == oprti) break;
            a = static_cast<u16>(a + 1 + op.numoperands);
        }
        return false;
    };
    u16 a = at;
    for (int i = 0; i < 6 && isstart(a); ++i) {
        const opcodeinfo& op = cpu.ops[img.at(a)].info;
        u8 b0 = op.numoperands ? img.at(static_cast<u16>(a + 1)) : 0;
        if (op.opcode == opjmpind) return zp >= 0 && operandword(a) == zp ? 1 : 0;
        if (zp >= 0 && (op.mode == modeindy || op.mode == modeindx || op.mode == modezpind) && b0 == zp) return -1;
        if (op.opcode == opjsr) return zp < 0 && readsthrough(readsthrough, operandword(a), -1, 1) ? -1 : 0;
        if (op.mode == moderel || op.mode == modezprel || op.opcode == oprts || op.opcode == opjmp || op.opcode == oprti) return 0;
        a = static_cast<u16>(a + 1 + op.numoperands);
    }
    return 0;
}

// Addresses loaded as immediates: a register pair (A/X, A/Y, X/Y, low byte in the first) or two
// stores of immediates to neighbouring addresses.
void analyser::immpairs(std::vector<candidate>& out) {
    auto targetok = [&](u16 t) { return img.inside(t) && (cells[t] == cell::unknown || cells[t] == cell::code); };
    std::int32_t lastimm[3] = {-1, -1, -1};
    u16 lastat[3] = {0, 0, 0};
    int age[3] = {99, 99, 99};
    struct store { u16 addr; u8 value; int age; u16 at; };
    std::vector<store> stores;
    u16 expect = 0;
    bool inrun = false;
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        u16 a = img.address(off);
        if (cells[a] != cell::code) continue;
        off += operands(img.at(a));  // operand bytes are never code
        if (!inrun || a != expect || (refs[a] & (refbranch | refjmp | refjsr))) {
            for (int& g : age) g = 99;
            stores.clear();
        }
        inrun = true;
        u8 b = img.at(a);
        const opcodeinfo& op = cpu.ops[b].info;
        expect = static_cast<u16>(a + 1 + op.numoperands);
        for (int& g : age) ++g;
        for (auto& st : stores) ++st.age;
        u8 b0 = op.numoperands ? img.at(static_cast<u16>(a + 1)) : 0;
        int reg = b == oplda ? 0 : b == opldx ? 1 : b == opldy ? 2 : -1;
        if (reg >= 0) {
            lastimm[reg] = b0;
            lastat[reg] = a;
            age[reg] = 0;
            for (int lo = 0; lo < 3; ++lo) {
                if (lo == reg || age[lo] > 3) continue;
                int first = std::min(lo, reg), second = std::max(lo, reg);
                u16 addr = word(static_cast<u8>(lastimm[first]), static_cast<u8>(lastimm[second]));
                if (!targetok(addr)) continue;
                int use = pairuse(expect, -1);
                if (use < 0) refs[addr] |= refpointer | refdata | refread, quickat[addr] = 0;  // a pointer to data
                else out.push_back({addr, use > 0 ? strong : medium, reason::immpair, lastat[first]});
            }
            continue;
        }
        int src = -1;
        if (isstore(cpu, op) && (op.mode == modezp || op.mode == modeabs)) {
            const char reg = effectof(op.opcode).reg;
            src = reg == 'A' ? 0 : reg == 'X' ? 1 : 2;
        }
        if (src >= 0 && age[src] <= 6) {
            u16 dest = op.numoperands == 2 ? operandword(a) : b0;
            u8 value = static_cast<u8>(lastimm[src]);
            for (const auto& st : stores) {
                if (st.age > 8) continue;
                u16 addr = 0;
                if (st.addr == static_cast<u16>(dest - 1)) addr = word(st.value, value);
                else if (st.addr == static_cast<u16>(dest + 1)) addr = word(value, st.value);
                else continue;
                if (!targetok(addr)) continue;
                int use = pairuse(expect, std::min<int>(st.addr, dest));
                if (use < 0) refs[addr] |= refpointer | refdata | refread, quickat[addr] = 0;
                else out.push_back({addr, use > 0 ? strong : medium, reason::immpair, st.at});
            }
            stores.push_back({dest, value, 0, lastat[src]});
        }
        if (b == oprts || b == opjmp || b == oprti) inrun = false;
    }
}

// Code that nothing is seen to reach, right after the end of a routine or of a table: library
// routines reached through pointers, a second entry, code after a table of vectors. Where its
// instructions run exactly up to known code, it is a medium candidate; otherwise a weak one.
void analyser::afterends(std::vector<candidate>& out) {
    const std::uint32_t size = img.size();
    for (std::uint32_t off = 0; off < size; ++off) {
        u16 a = img.address(off);
        std::uint32_t from;
        if (cells[a] == cell::code) {
            u8 b = img.at(a);
            if (b != oprts && b != opjmp && b != oprti && b != opjmpind) continue;
            from = off + 1 + operands(b);
        } else if (cells[a] == cell::data && reasonat[a] == reason::tabledata) {
            from = off + 1;
        } else if (off + 1 >= minfill && off + 1 < size && (img.bytes[off] == 0 || img.bytes[off] == 0xFF) &&
                   img.bytes[off + 1] != img.bytes[off] && cells[a] == cell::unknown) {
            // The end of a fill of 00 or FF, where a program starts in a memory image or a ROM.
            std::uint32_t k = 1;
            while (k < minfill && img.bytes[off - k] == img.bytes[off]) ++k;
            if (k < minfill) continue;
            from = off + 1;
        } else {
            continue;
        }
        if (from >= size || cells[img.address(from)] != cell::unknown) continue;
        u16 start = img.address(from);
        if (refs[start] & (refdata | refpointer)) continue;
        // Does a linear decode run exactly into known code?
        std::uint32_t at = from;
        bool tiles = true;
        while (at < size && cells[img.address(at)] == cell::unknown && tiles && at - from < 4096) {
            if (!cpu.find(img.bytes[at]) || img.bytes[at] == opbrk || (refs[img.address(at)] & (refdata | refpointer))) tiles = false;
            else at += cpu.length(img.bytes[at]);
        }
        bool joins = tiles && at < size && cells[img.address(at)] == cell::code;
        out.push_back({start, joins ? medium : weak, reason::afterend, a});
    }
}

// A BASIC line `SYS nnnn' inside a memory image (a program loaded where BASIC starts): its link
// points at the line after it, whose link is 0000 or points on; the SYS target is where the
// program starts, and the line is data.
void analyser::basiclines(std::vector<candidate>& out) {
    constexpr u8 systoken = 0x9E;
    const std::uint32_t size = img.size();
    for (std::uint32_t off = 4; off < size; ++off) {
        if (img.bytes[off] != systoken || cells[img.address(off)] != cell::unknown) continue;
        std::uint32_t j = off + 1, value = 0;
        int digits = 0;
        while (j < size && (img.bytes[j] == ' ' || img.bytes[j] == '(')) ++j;
        for (; j < size && img.bytes[j] >= '0' && img.bytes[j] <= '9' && digits < 5; ++j, ++digits)
            value = value * 10 + (img.bytes[j] - '0');
        while (j < size && img.bytes[j] != 0 && j - off < 80) ++j;  // the rest of the line
        if (digits == 0 || value > 0xFFFF || j + 2 >= size || img.bytes[j] != 0) continue;
        const std::uint32_t line = off - 4, next = j + 1;
        u16 link = word(img.bytes[line], img.bytes[line + 1]);
        u16 nextlink = word(img.bytes[next], img.bytes[next + 1]);
        if (link != img.address(next) || (nextlink != 0 && (!img.inside(nextlink) || img.offset(nextlink) <= next))) continue;
        for (std::uint32_t k = line; k < next + (nextlink == 0 ? 2 : 0); ++k) markdata(img.address(k), reason::basicline, img.address(line));
        u16 target = static_cast<u16>(value);
        if (img.inside(target)) out.push_back({target, strong, reason::basicline, img.address(line)});
    }
}

void analyser::gather(std::vector<candidate>& out) {
    // BASIC lines and threaded code's headers are found in the first round: what they mark is data
    // from then on, so a later scan would find nothing new; their candidates stand each round.
    if (!structurefound) {
        basiclines(structure);
        codefields(structure);
        structurefound = true;
    }
    std::size_t lines = 0;
    while (lines < structure.size() && structure[lines].why == reason::basicline) ++lines;
    out.insert(out.end(), structure.begin(), structure.begin() + static_cast<std::ptrdiff_t>(lines));
    // A fall-through past the image's end is no candidate: the CPU would run bytes the image lacks.
    for (u16 a : later)
        if (img.inside(a) && cells[a] == cell::unknown) out.push_back({a, medium, reason::fallthrough, static_cast<u16>(a - 2)});
    out.insert(out.end(), structure.begin() + static_cast<std::ptrdiff_t>(lines), structure.end());
    anchoredtables(out);
    wordruns(out);
    immpairs(out);
    afterends(out);
}

void analyser::hinttables() {
    // A table given again changes nothing; past the budget, tables that overlap without end would
    // cost without bound (a full table of split halves for each high address).
    std::set<std::tuple<u16, u16, tableshape, u16>> seen;
    std::uint32_t budget = maxhintentries;
    for (const tablehint& h : in.tables) {
        if (!seen.insert({h.start, h.end, h.shape, h.high}).second) continue;
        const bool split = h.shape == tableshape::split || h.shape == tableshape::splitminus1;
        const std::uint32_t size = (static_cast<std::uint32_t>(h.end - h.start) + 1) / (split ? 1 : 2);
        if (size > budget) {
            warnings.push_back("the directives' tables hold more than " + std::to_string(maxhintentries) +
                               " entries; the table at " + hex4(h.start) + "-" + hex4(h.end) +
                               (split ? " (high bytes at " + hex4(h.high) + ")" : "") + " and those after it are not read");
            break;
        }
        budget -= size;
        std::vector<u16> targets;
        int minus = h.shape == tableshape::wordminus1 || h.shape == tableshape::splitminus1 ? 1 : 0;
        u16 n = static_cast<u16>(h.end - h.start);
        for (std::uint32_t k = 0; k <= n; k += split ? 1 : 2) {
            u16 lo = static_cast<u16>(h.start + k), hi = split ? static_cast<u16>(h.high + k) : static_cast<u16>(lo + 1);
            if (!img.inside(lo) || !img.inside(hi)) break;
            markdata(lo, reason::hinttable, h.start);
            markdata(hi, reason::hinttable, h.start);
            targets.push_back(static_cast<u16>(word(img.at(lo), img.at(hi)) + minus));
        }
        for (u16 t : targets)
            if (img.inside(t)) {
                refs[t] |= refpointer;
                trycandidate({t, certain, reason::hinttable, h.start});
            }
    }
}

void analyser::evidence() {
    // A candidate's trial depends only on what is committed: one that failed is not tried again
    // until another has been taken.
    // Stamps of 16 bits (a fifth of the run's memory as 32): past the last one the cache is off.
    std::uint32_t numtaken = 0;
    constexpr std::uint16_t never = 0xFFFF;
    std::vector<std::uint16_t> failedat(static_cast<std::size_t>(certain) * img.size(), never);
    std::vector<candidate> found;
    for (int round = 0; round < 64; ++round) {
        found.clear();
        gather(found);
        bool changed = false;
        // Strongest first, in the order found within each strength.
        for (int s = strong; s >= weak; --s) {  // the evidence gives no certain candidates
            // Code that nothing names waits until the evidence of every other kind is used up, so
            // that it never takes the bytes of something better found later.
            if (s == weak && changed) break;
            for (const candidate& c : found) {
                if (c.s != s) continue;
                std::uint16_t& failed = failedat[static_cast<std::size_t>(c.s) * img.size() + img.offset(c.addr)];
                if (numtaken < never && failed == numtaken) continue;
                if (trycandidate(c)) { changed = true; ++numtaken; }
                else if (numtaken < never) failed = static_cast<std::uint16_t>(numtaken);
            }
        }
        if (!changed) break;
    }
}

// What an emulator's log saw, before the entries: a path of theirs that a never-taken branch leads
// into the middle of an instruction the log saw run then meets that instruction, not its operand.
void analyser::uselog() {
    if (!in.logged.empty()) {
        // The bytes read and never run are data whatever the code does; but the hints win: their
        // regions keep their own kind, and their code ranges stay code.
        std::vector<std::int32_t> ranges(0x10001, 0);  // how many code ranges start, less how many end
        for (const coderange& r : in.code) {
            ++ranges[r.start];
            --ranges[static_cast<std::uint32_t>(r.end) + 1];
        }
        std::int32_t insiderange = 0;
        std::vector<bool> saidcode(65536, false);
        for (std::uint32_t a = 0; a <= 0xFFFF; ++a) saidcode[a] = (insiderange += ranges[a]) > 0;
        u16 from = 0;
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            const u16 a = img.address(off);
            if (in.logged[a] != logread || fixedat[a] || saidcode[a]) continue;
            if (off == 0 || in.logged[img.address(off - 1)] != logread) from = a;
            cells[a] = cell::data;
            fixedat[a] = true;
            record(a, reason::logdata, from);
        }
    }
    for (u16 s : in.logstarts) trycandidate({s, certain, reason::logcode, s});
    if (in.logged.empty()) return;
    // A byte the log saw run right after the end of an instruction is the next instruction: the CPU
    // fetched it, and no instruction before it holds it (two that overlap end together, as a BIT
    // skip does). Any other byte of a run may be an operand, and is left to the paths that reach it.
    auto ran = [&](u16 a) { return img.inside(a) && (in.logged[a] & logran) != 0; };
    std::vector<u16> runfrom;  // where the run of each byte begins, for --why
    if (!why.empty()) {
        runfrom.assign(65536, 0);
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            const u16 a = img.address(off);
            runfrom[a] = off > 0 && ran(static_cast<u16>(a - 1)) ? runfrom[static_cast<u16>(a - 1)] : a;
        }
    }
    std::vector<u16> todo, found;
    auto after = [&](u16 a) {
        const u16 next = static_cast<u16>(a + 1 + pg1opcodes[findopcode(img.at(a))].numoperands);
        if (ran(next) && cells[next] == cell::unknown) todo.push_back(next);
    };
    for (std::uint32_t off = 0; off < img.size(); ++off)
        if (cells[img.address(off)] == cell::code) after(img.address(off));
    fresh = &found;
    while (!todo.empty()) {
        const u16 a = todo.back();
        todo.pop_back();
        if (cells[a] != cell::unknown) continue;
        found.clear();
        trycandidate({a, certain, reason::logcode, runfrom.empty() ? a : runfrom[a]});
        for (u16 s : found) after(s);
    }
    fresh = nullptr;
}

traceresult analyser::run(bool backboneonly) {
    if (img.prg)
        for (std::uint32_t off = 0; off < 2 && off < img.size(); ++off) {
            cells[img.address(off)] = cell::header;
            fixedat[img.address(off)] = true;
        }
    for (const fixedregion& r : in.fixed)
        for (std::uint32_t a = r.start; a <= r.end; ++a) {
            u16 x = static_cast<u16>(a);
            if (!img.inside(x)) continue;
            cells[x] = r.text ? cell::text : cell::data;
            fixedat[x] = true;
            record(x, reason::hintdata, r.start);
        }
    uselog();
    for (u16 e : in.entries) {
        refs[e] |= refentry;
        trycandidate({e, certain, reason::entry, e});
    }
    // Each address of the code ranges is looked at once, however many ranges cover it: a try that
    // left it unknown would fail again, and what it made of it stays. ahead[a] leads to the first
    // address from a not looked at yet (0x10000 past the last).
    std::vector<std::uint32_t> ahead(in.code.empty() ? 0 : 0x10001);
    for (std::uint32_t a = 0; a < ahead.size(); ++a) ahead[a] = a;
    auto unseen = [&](std::uint32_t a) {
        std::uint32_t root = a;
        while (ahead[root] != root) root = ahead[root];
        while (ahead[a] != root) a = std::exchange(ahead[a], root);
        return root;
    };
    for (const coderange& r : in.code) {
        refs[r.start] |= refentry;
        for (std::uint32_t a = unseen(r.start); a <= r.end; a = unseen(a)) {
            u16 x = static_cast<u16>(a);
            if (img.inside(x) && cells[x] == cell::unknown) trycandidate({x, certain, reason::hintcode, r.start});
            std::uint32_t past = a + 1;
            if (img.inside(x) && cells[x] == cell::code) past = std::min<std::uint32_t>(past + operands(img.at(x)), 0x10000);
            for (std::uint32_t k = a; k < past; ++k) ahead[k] = past;
            a = past;
        }
    }
    for (u16 e : in.softentries)
        if (trycandidate({e, strong, reason::entry, e})) refs[e] |= refentry;
    if (!backboneonly) {
        hinttables();
        evidence();
    }
    traceresult res;
    res.cells = std::move(cells);
    res.refs = std::move(refs);
    res.calls = std::move(calls);
    res.why = std::move(why);
    res.warnings = std::move(warnings);
    res.cpu = &cpu;
    return res;
}

// Where the log and the hints disagree the hints win, and say so: their regions over bytes the log
// saw run, their code ranges over bytes it saw read and never run.
void logagainsthints(const image& img, const analysisinput& in, std::vector<std::string>& warnings) {
    if (in.logstarts.empty() && in.logged.empty()) return;
    // Of the addresses marked, the first at or after each address and the last at or before it.
    struct nearest {
        std::vector<std::uint32_t> next = std::vector<std::uint32_t>(0x10001, 0x10000);
        std::vector<std::int32_t> last = std::vector<std::int32_t>(0x10000, -1);
        explicit nearest(const std::vector<bool>& marked) {
            for (std::uint32_t a = 0x10000; a-- > 0;) next[a] = marked[a] ? a : next[a + 1];
            for (std::uint32_t a = 0; a <= 0xFFFF; ++a) last[a] = marked[a] ? static_cast<std::int32_t>(a) : a ? last[a - 1] : -1;
        }
        // "first-last" of those from start to end, or "".
        std::string within(std::uint32_t start, std::uint32_t end) const {
            return next[start] <= end ? hex4(next[start]) + "-" + hex4(static_cast<unsigned>(last[end])) : "";
        }
    };
    std::vector<bool> ranat(65536, false), readat(65536, false);
    for (u16 s : in.logstarts) ranat[s] = true;
    for (std::uint32_t a = 0; a < in.logged.size(); ++a) {
        ranat[a] = ranat[a] || (in.logged[a] & logran);
        readat[a] = in.logged[a] == logread;
    }
    for (std::uint32_t a = 0; a <= 0xFFFF; ++a)
        if (!img.inside(static_cast<u16>(a))) ranat[a] = readat[a] = false;
    const nearest ran(ranat), read(readat);
    std::size_t regions = 0, ranges = 0;
    for (const fixedregion& r : in.fixed) {
        const std::string cut = ran.within(r.start, r.end);
        if (!cut.empty() && ++regions <= maxreports)
            warnings.push_back("the hint region " + hex4(r.start) + "-" + hex4(r.end) + " cuts code that the log saw run (" + cut +
                               "); the hint wins");
    }
    if (regions > maxreports) warnings.push_back(std::to_string(regions - maxreports) + " more hint regions cut code that the log saw run");
    for (const coderange& r : in.code) {
        const std::string over = read.within(r.start, r.end);
        if (!over.empty() && ++ranges <= maxreports)
            warnings.push_back("the code range " + hex4(r.start) + "-" + hex4(r.end) + " holds bytes that the log saw read and never run (" +
                               over + "); the range wins");
    }
    if (ranges > maxreports)
        warnings.push_back(std::to_string(ranges - maxreports) + " more code ranges hold bytes that the log saw read and never run");
}

}  // namespace

traceresult analyse(const image& img, const analysisinput& in) {
    traceresult res = analyser(img, in).run();
    logagainsthints(img, in, res.warnings);
    if (in.fixed.empty()) return res;
    // Hints win, but a hint that cuts code the entries are sure of is said, with what it cost.
    analysisinput bare = in;
    bare.fixed.clear();
    bare.explain = false;
    // The log's code is not the entries'; its data stops their paths here as it does in the run.
    bare.logstarts.clear();
    for (std::uint8_t& f : bare.logged) f = f == logread ? f : 0;
    traceresult sure = analyser(img, bare).run(true);
    auto iscode = [](const traceresult& t, std::uint32_t a) { return t.cells[a] == cell::code || t.cells[a] == cell::operand; };
    std::uint32_t lost = 0;  // all the hints cost together
    for (std::uint32_t off = 0; off < img.size(); ++off)
        lost += iscode(sure, img.address(off)) && !iscode(res, img.address(off));
    std::size_t cutting = 0;
    for (const fixedregion& r : in.fixed) {
        std::uint32_t first = 0x10000, last = 0;
        for (std::uint32_t a = r.start; a <= r.end; ++a)
            if (img.inside(static_cast<std::uint16_t>(a)) && iscode(sure, a)) {
                first = std::min(first, a);
                last = a;
            }
        if (first > 0xFFFF || ++cutting > maxreports) continue;
        res.warnings.push_back("the hint region " + hex4(r.start) + "-" + hex4(r.end) + " cuts code that the entries reach (" +
                               hex4(first) + "-" + hex4(last) + "); " + std::to_string(lost) +
                               " bytes of that code are not code in the data file");
    }
    if (cutting > maxreports)
        res.warnings.push_back(std::to_string(cutting - maxreports) + " more hint regions cut code that the entries reach");
    return res;
}

const char* reasonname(reason r) {
    switch (r) {
        case reason::none: return "nothing";
        case reason::entry: return "an entry point";
        case reason::hintcode: return "a code range of the hints";
        case reason::hintdata: return "a region of the hints";
        case reason::hinttable: return "a table of the hints";
        case reason::table: return "an address table read by the code";
        case reason::wordrun: return "a run of addresses in the data";
        case reason::splittable: return "a split table of low and high bytes";
        case reason::lowtable: return "a table of low bytes under a constant high byte";
        case reason::immpair: return "an address loaded as two immediates";
        case reason::codefield: return "a code field (a word that points at the byte after it)";
        case reason::afterend: return "plausible code after the end of a routine or table";
        case reason::inlinedata: return "inline data after a JSR";
        case reason::header: return "a name header of threaded code";
        case reason::tabledata: return "the bytes of an address table";
        case reason::fallthrough: return "the fall-through of a branch that is always taken";
        case reason::bitskip: return "a BIT opcode that skips the instruction in its operand";
        case reason::basicline: return "a BASIC line that starts the program with SYS";
        case reason::logcode: return "code the log saw run";
        case reason::logdata: return "data the log saw read and never run";
    }
    return "?";
}

const char* verdictname(verdict v) {
    switch (v) {
        case verdict::none: return "not judged";
        case verdict::taken: return "taken as code";
        case verdict::invalid: return "runs into a byte that is no instruction or out of the image";
        case verdict::brk: return "runs into BRK";
        case verdict::overlap: return "runs into known code off its instruction starts, or into data";
        case verdict::istext: return "reads as text";
        case verdict::readbycode: return "the code reads these bytes as data";
        case verdict::odd: return "too many operands that name nothing sensible, or runs of one byte";
        case verdict::short_: return "too little code for evidence this weak";
        case verdict::failures: return "too many of its branches and calls lead nowhere";
    }
    return "?";
}

}  // namespace d6502
