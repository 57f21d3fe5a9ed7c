#include "trace/analysis.h"

#include <algorithm>
#include <cstring>

#include "d6502/opcodes.h"
#include "trace/emulate.h"

namespace d6502 {
namespace {

constexpr std::uint8_t opbrk = 0x00, opjsr = 0x20, oprti = 0x40, opjmp = 0x4C, oprts = 0x60, opjmpind = 0x6C;

bool printable(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// Stores and read-modify-write instructions: what they name may be code that the program patches.
bool writes(const opcodeinfo& op) {
    static constexpr const char* names[] = {"STA", "STX", "STY", "INC", "DEC", "ASL", "LSR", "ROL", "ROR"};
    for (const char* n : names)
        if (std::strcmp(op.name, n) == 0) return true;
    return false;
}

// How much a candidate is believed before its code is looked at.
enum strength { weak, medium, strong };

struct walk {
    bool ok = true;
    std::vector<std::uint16_t> insns;                        // new instruction starts
    std::vector<std::pair<std::uint16_t, std::uint16_t>> inlinedata;  // [from, to) after a JSR
    std::vector<callsite> calls;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> refs;
    int bytes = 0, printablebytes = 0, oddities = 0, samebyteinsns = 0, readinsns = 0;
};

class tracer {
public:
    tracer(const image& img) : img(img), backs(img), cells(65536, cell::unknown), refs(65536, 0), seen(65536, 0), held(65536, 0) {}

    const image& img;
    returnpoints backs;
    std::vector<cell> cells;
    std::vector<std::uint8_t> refs;
    std::vector<callsite> calls;

    void fix(const fixedregion& r) {
        for (std::uint32_t a = r.start; a <= r.end; ++a)
            if (img.inside(static_cast<std::uint16_t>(a))) cells[a] = r.text ? cell::text : cell::data;
    }

    // Follows the code from start. lenient: a path that meets a conflict stops there and the rest
    // stands (the entries are known code); otherwise any conflict fails the whole walk.
    walk follow(std::uint16_t start, bool lenient);
    void commit(const walk& w);
    // joins: the code found runs on into known code
    bool plausible(const walk& w, strength s, bool joins = false) const;
    void evidence();
    void fillgaps();
    // keep: commit the code found; otherwise only say whether it would be
    bool trycandidate(std::uint16_t addr, strength s, bool keep = true);

private:
    std::vector<std::uint32_t> seen, held;  // stamps of the current walk: instruction start, byte taken
    std::uint32_t generation = 0;
    std::vector<std::int8_t> pulls = std::vector<std::int8_t>(65536, -1);  // cache of pullsreturn

    bool taken(std::uint16_t a) const { return cells[a] != cell::unknown || held[a] == generation; }
    bool pullsreturn(std::uint16_t target);
};

// A routine that takes its return address off the stack in its first few instructions (PLA
// before any push, or TSX and a read above its own pushes) reads what follows the JSR.
bool tracer::pullsreturn(std::uint16_t target) {
    if (pulls[target] >= 0) return pulls[target] != 0;
    bool result = false;
    int depth = 0;
    bool tsx = false;
    std::uint16_t a = target;
    for (int i = 0; i < 12 && img.inside(a); ++i) {
        std::uint8_t b = img.at(a);
        std::int16_t index = findopcode(b);
        if (index == numops) break;
        const opcodeinfo& op = pg1opcodes[index];
        if (b == 0x48 || b == 0x08) ++depth;                       // PHA, PHP
        else if (b == 0x68 || b == 0x28) {                         // PLA, PLP
            if (depth == 0) { result = true; break; }
            --depth;
        } else if (b == 0xBA) tsx = true;
        else if (tsx && op.mode == modeabsx && op.numoperands == 2 && img.inside(static_cast<std::uint16_t>(a + 2))) {
            std::uint16_t base = static_cast<std::uint16_t>(img.at(static_cast<std::uint16_t>(a + 1)) |
                                                            img.at(static_cast<std::uint16_t>(a + 2)) << 8);
            if (base > 0x100 + depth && base <= 0x102 + depth) { result = true; break; }
        }
        if (op.mode == moderel || b == opjsr || b == opjmp || b == opjmpind || b == oprts || b == oprti || b == opbrk) break;
        a = static_cast<std::uint16_t>(a + 1 + op.numoperands);
    }
    pulls[target] = result ? 1 : 0;
    return result;
}

walk tracer::follow(std::uint16_t start, bool lenient) {
    walk w;
    ++generation;
    std::vector<std::uint16_t> todo{start};
    auto conflict = [&]() { if (!lenient) w.ok = false; };
    while (!todo.empty() && w.ok) {
        std::uint16_t a = todo.back();
        todo.pop_back();
        if (!img.inside(a)) { conflict(); continue; }
        if (cells[a] == cell::code || seen[a] == generation) continue;
        if (taken(a)) { conflict(); continue; }
        std::uint8_t b = img.at(a);
        std::int16_t index = findopcode(b);
        if (index == numops || (!lenient && b == opbrk)) { conflict(); continue; }
        const opcodeinfo& op = pg1opcodes[index];
        unsigned len = 1u + op.numoperands;
        if (img.offset(a) + len > img.size()) { conflict(); continue; }
        bool clash = false;
        for (unsigned k = 1; k < len; ++k) {
            std::uint16_t o = static_cast<std::uint16_t>(a + k);
            if (taken(o) || seen[o] == generation) clash = true;
        }
        if (clash) { conflict(); continue; }
        seen[a] = generation;
        for (unsigned k = 0; k < len; ++k) held[static_cast<std::uint16_t>(a + k)] = generation;
        w.insns.push_back(a);
        if (refs[a] & refread) ++w.readinsns;
        std::uint8_t b0 = len > 1 ? img.at(static_cast<std::uint16_t>(a + 1)) : 0;
        std::uint8_t b1 = len > 2 ? img.at(static_cast<std::uint16_t>(a + 2)) : 0;
        std::uint16_t word = static_cast<std::uint16_t>(b0 | b1 << 8);
        std::uint16_t next = static_cast<std::uint16_t>(a + len);
        w.bytes += static_cast<int>(len);
        w.printablebytes += printable(b) + (len > 1 && printable(b0)) + (len > 2 && printable(b1));
        if (len > 1 && b0 == b && (len < 3 || b1 == b)) ++w.samebyteinsns;
        // Assemblers choose the zero-page form wherever there is one; an absolute operand below
        // 0100 is rare in code and common in data that happens to decode.
        if (op.mode == modeabs && b1 == 0 && b != opjsr && b != opjmp) ++w.oddities;
        if (op.mode == modeabsx && b1 == 0) ++w.oddities;

        switch (op.mode) {
            case modeabs: case modeabsx: case modeabsy:
                if (b == opjsr || b == opjmp) break;
                if (img.inside(word)) w.refs.emplace_back(word, writes(op) ? refdata : refdata | refread);
                break;
            case modezp: case modezpx: case modezpy:
                if (img.inside(b0)) w.refs.emplace_back(b0, writes(op) ? refdata : refdata | refread);
                break;
            default: break;
        }
        if (b == oprts || b == oprti || b == opbrk) continue;
        if (b == opjmp) {
            if (img.inside(word)) { w.refs.emplace_back(word, refjmp); todo.push_back(word); }
            continue;
        }
        if (b == opjmpind) {
            std::uint16_t hiaddr = static_cast<std::uint16_t>((word & 0xFF00) | ((word + 1) & 0xFF));
            if (img.inside(word) && img.inside(hiaddr) && cells[word] != cell::code && cells[word] != cell::operand) {
                std::uint16_t target = static_cast<std::uint16_t>(img.at(word) | img.at(hiaddr) << 8);
                w.refs.emplace_back(word, refdata);
                if (img.inside(target)) { w.refs.emplace_back(target, refjmp); todo.push_back(target); }
            }
            continue;
        }
        if (op.mode == moderel) {
            std::uint16_t target = static_cast<std::uint16_t>(next + static_cast<std::int8_t>(b0));
            w.refs.emplace_back(target, refbranch);
            todo.push_back(next);
            todo.push_back(target);
            continue;
        }
        if (b == opjsr) {
            if (!img.inside(word)) { todo.push_back(next); continue; }
            w.refs.emplace_back(word, refjsr);
            w.calls.push_back({word, a});
            if (pullsreturn(word)) {
                std::int32_t back = backs.at(a);
                if (back < 0 || !img.inside(static_cast<std::uint16_t>(back))) {
                    todo.push_back(word);
                    continue;  // where the caller goes on is not known: leave it to the evidence
                }
                std::uint16_t resume = static_cast<std::uint16_t>(back);
                std::uint16_t skipped = static_cast<std::uint16_t>(resume - next);
                bool clear = skipped < 512;
                for (std::uint16_t k = 0; clear && k < skipped; ++k)
                    if (taken(static_cast<std::uint16_t>(next + k))) clear = false;
                if (!clear) { conflict(); todo.push_back(word); continue; }
                for (std::uint16_t k = 0; k < skipped; ++k) held[static_cast<std::uint16_t>(next + k)] = generation;
                if (skipped > 0) w.inlinedata.emplace_back(next, resume);
                next = resume;
            }
            todo.push_back(next);
            todo.push_back(word);
            continue;
        }
        todo.push_back(next);
    }
    return w;
}

void tracer::commit(const walk& w) {
    for (std::uint16_t a : w.insns) {
        const opcodeinfo& op = pg1opcodes[findopcode(img.at(a))];
        cells[a] = cell::code;
        for (unsigned k = 1; k <= op.numoperands; ++k) cells[static_cast<std::uint16_t>(a + k)] = cell::operand;
    }
    for (auto [from, to] : w.inlinedata)
        for (std::uint16_t a = from; a != to; ++a) cells[a] = cell::data;
    for (auto [addr, bit] : w.refs) refs[addr] |= bit;
    calls.insert(calls.end(), w.calls.begin(), w.calls.end());
}

bool tracer::plausible(const walk& w, strength s, bool joins) const {
    if (!w.ok || w.insns.empty()) return false;
    // Text that decodes.
    if ((w.bytes >= 8 && w.printablebytes * 10 > w.bytes * 9) || (w.bytes >= 4 && w.printablebytes == w.bytes)) return false;
    if (w.readinsns > (s == strong ? 1 : 0)) return false;  // code that the program reads as data
    if (w.samebyteinsns > 1) return false;                                     // runs of one byte
    if (w.oddities > (s == strong ? 1 : 0)) return false;
    if (s == weak && w.insns.size() < 3) return false;
    if (w.insns.size() == 1 && !joins) {  // a routine of one instruction: a return, or a jump on to code
        std::uint8_t b = img.at(w.insns[0]);
        if (b == oprts || b == oprti) return true;
        if (b != opjmp && b != opjmpind) return false;
        // Only a jump has an operand word to read: a return may be the image's last byte.
        std::uint16_t target = static_cast<std::uint16_t>(img.at(static_cast<std::uint16_t>(w.insns[0] + 1)) |
                                                          img.at(static_cast<std::uint16_t>(w.insns[0] + 2)) << 8);
        return img.inside(target);
    }
    return true;
}

bool tracer::trycandidate(std::uint16_t addr, strength s, bool keep) {
    if (!img.inside(addr) || cells[addr] != cell::unknown || (refs[addr] & refread)) return false;
    // A string ended by 00 or CR, as the pointers among a table's addresses name.
    std::uint16_t a = addr;
    int run = 0;
    while (run < 80 && img.inside(a) && printable(img.at(a))) { ++run; ++a; }
    if (run >= 3 && img.inside(a) && (img.at(a) == 0 || img.at(a) == 0x0D)) return false;
    walk w = follow(addr, false);
    if (!plausible(w, s)) return false;
    if (!keep) return true;
    commit(w);
    refs[addr] |= refpointer;
    return true;
}

struct candidate {
    std::uint16_t addr;
    strength s;
    int group = -1;  // the table it comes from: a table's entries are all code or none are
};

// Collects candidates from what is known and tries them, strongest first, until nothing changes.
void tracer::evidence() {
    // A candidate's trial depends only on what is committed: one that failed is not tried again until
    // another has been taken. By strength and offset (every candidate is inside the image), the number
    // of candidates taken when it last failed.
    std::uint32_t numtaken = 0;
    std::vector<std::uint32_t> failedat(3 * static_cast<std::size_t>(img.size()), UINT32_MAX);
    for (int round = 0; round < 64; ++round) {
        std::vector<candidate> found;
        int groups = 0;
        auto targetok = [&](std::uint16_t t) { return img.inside(t) && (cells[t] == cell::unknown || cells[t] == cell::code); };

        // Addresses loaded as immediates: a register pair (A/X, A/Y, X/Y, low byte in the first)
        // or two stores of immediates to neighbouring addresses.
        struct load { std::uint8_t reg; std::uint8_t value; };
        std::int32_t lastimm[3] = {-1, -1, -1};
        int age[3] = {99, 99, 99};
        struct store { std::uint16_t addr; std::uint8_t value; int age; };
        std::vector<store> stores;
        std::uint16_t expect = 0;
        bool inrun = false;
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            std::uint16_t a = img.address(off);
            if (cells[a] != cell::code) continue;
            if (!inrun || a != expect || (refs[a] & (refbranch | refjmp | refjsr))) {
                for (int& g : age) g = 99;
                stores.clear();
            }
            inrun = true;
            std::uint8_t b = img.at(a);
            const opcodeinfo& op = pg1opcodes[findopcode(b)];
            expect = static_cast<std::uint16_t>(a + 1 + op.numoperands);
            for (int& g : age) ++g;
            for (auto& st : stores) ++st.age;
            std::uint8_t b0 = op.numoperands ? img.at(static_cast<std::uint16_t>(a + 1)) : 0;
            int reg = -1;
            if (b == 0xA9) reg = 0;       // LDA #
            else if (b == 0xA2) reg = 1;  // LDX #
            else if (b == 0xA0) reg = 2;  // LDY #
            if (reg >= 0) {
                lastimm[reg] = b0;
                age[reg] = 0;
                for (int lo = 0; lo < 3; ++lo) {
                    if (lo == reg || age[lo] > 3) continue;
                    int first = std::min(lo, reg), second = std::max(lo, reg);
                    std::uint16_t addr = static_cast<std::uint16_t>(lastimm[first] | lastimm[second] << 8);
                    if (targetok(addr)) found.push_back({addr, medium});
                }
                continue;
            }
            int src = -1;
            if (b == 0x85 || b == 0x8D) src = 0;       // STA zp, abs
            else if (b == 0x86 || b == 0x8E) src = 1;  // STX
            else if (b == 0x84 || b == 0x8C) src = 2;  // STY
            if (src >= 0 && age[src] <= 6) {
                std::uint16_t dest = op.numoperands == 2
                    ? static_cast<std::uint16_t>(b0 | img.at(static_cast<std::uint16_t>(a + 2)) << 8) : b0;
                std::uint8_t value = static_cast<std::uint8_t>(lastimm[src]);
                for (const auto& st : stores) {
                    if (st.age > 8) continue;
                    std::uint16_t addr = 0;
                    if (st.addr == static_cast<std::uint16_t>(dest - 1)) addr = static_cast<std::uint16_t>(st.value | value << 8);
                    else if (st.addr == static_cast<std::uint16_t>(dest + 1)) addr = static_cast<std::uint16_t>(value | st.value << 8);
                    else continue;
                    if (targetok(addr)) found.push_back({addr, medium});
                }
                stores.push_back({dest, value, 0});
            }
            if (b == oprts || b == opjmp || b == oprti) inrun = false;
        }

        // Tables of addresses (or of addresses - 1, for a dispatch through RTS) in bytes not yet
        // known, and split tables of low and high bytes whose bases indexed loads name.
        auto free = [&](std::uint16_t a) { return img.inside(a) && (cells[a] == cell::unknown || cells[a] == cell::data); };
        // In an image of most of the address space every word points into it: only the tables
        // that the code reads count there.
        const bool crowded = img.size() > 0x8000;
        for (int parity = 0; parity < 2; ++parity) {
            for (int minus = 0; minus < 2; ++minus) {
                std::vector<std::uint16_t> run;
                std::uint16_t first = 0;
                auto flush = [&] {
                    bool read = false;
                    for (std::uint16_t k = 0; k < 2 * run.size(); ++k)
                        read = read || (refs[static_cast<std::uint16_t>(first + k)] & refdata);
                    if (run.size() >= 2 && (read || !crowded)) {
                        strength s = run.size() >= 3 || read ? strong : medium;
                        for (std::uint16_t t : run) found.push_back({t, s});
                    }
                    run.clear();
                };
                for (std::uint32_t off = parity; off + 1 < img.size(); off += 2) {
                    std::uint16_t a = img.address(off);
                    std::uint16_t a1 = static_cast<std::uint16_t>(a + 1);
                    if (!free(a) || !free(a1)) { flush(); continue; }
                    std::uint16_t t = static_cast<std::uint16_t>((img.at(a) | img.at(a1) << 8) + minus);
                    if (!targetok(t)) { flush(); continue; }
                    // Where every word is an address, a table starts where the code reads one.
                    if (crowded && run.size() >= 2 && (refs[a] & refdata)) flush();
                    if (run.empty()) first = a;
                    run.push_back(t);
                }
                flush();
            }
        }
        std::vector<std::uint16_t> tables;
        std::vector<std::uint16_t> bases;
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            std::uint16_t a = img.address(off);
            if (cells[a] != cell::code) continue;
            const opcodeinfo& op = pg1opcodes[findopcode(img.at(a))];
            if (op.mode != modeabsx && op.mode != modeabsy) continue;
            std::uint16_t base = static_cast<std::uint16_t>(img.at(static_cast<std::uint16_t>(a + 1)) |
                                                            img.at(static_cast<std::uint16_t>(a + 2)) << 8);
            if (free(base)) bases.push_back(base);
        }
        std::sort(bases.begin(), bases.end());
        bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
        for (std::size_t i = 0; i < bases.size(); ++i) {
            for (std::size_t j = 0; j < bases.size(); ++j) {
                std::uint16_t lo = bases[i], hi = bases[j];
                int n = hi - lo;
                if (n < 0) n = lo - hi;
                if (n < 2 || n > 256) continue;
                for (int minus = 0; minus < 2; ++minus) {
                    std::vector<std::uint16_t> targets;
                    for (int k = 0; k < n; ++k) {
                        std::uint16_t la = static_cast<std::uint16_t>(lo + k), ha = static_cast<std::uint16_t>(hi + k);
                        if (!free(la) || !free(ha)) break;
                        std::uint16_t t = static_cast<std::uint16_t>((img.at(la) | img.at(ha) << 8) + minus);
                        if (!targetok(t)) break;
                        targets.push_back(t);
                    }
                    if (static_cast<int>(targets.size()) != n) continue;
                    ++groups;
                    for (std::uint16_t t : targets) found.push_back({t, n >= 3 ? strong : medium, groups});
                    // Both halves are data, whatever else points into them.
                    for (int k = 0; k < n; ++k) {
                        tables.push_back(static_cast<std::uint16_t>(lo + k));
                        tables.push_back(static_cast<std::uint16_t>(hi + k));
                    }
                }
            }
        }

        // Code right after the end of a routine that one address in the data names.
        std::vector<std::uint8_t> afterend(65536, 0);
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            std::uint16_t a = img.address(off);
            if (cells[a] != cell::code) continue;
            std::uint8_t b = img.at(a);
            if (b != oprts && b != opjmp && b != oprti && b != opjmpind) continue;
            std::uint16_t next = static_cast<std::uint16_t>(a + 1 + pg1opcodes[findopcode(b)].numoperands);
            if (img.inside(next) && cells[next] == cell::unknown) afterend[next] = 1;
        }
        for (std::uint32_t off = 0; off + 1 < img.size(); ++off) {
            std::uint16_t a = img.address(off);
            std::uint16_t a1 = static_cast<std::uint16_t>(a + 1);
            if (!free(a) || !free(a1)) continue;
            std::uint16_t t = static_cast<std::uint16_t>(img.at(a) | img.at(a1) << 8);
            for (int minus = 0; minus < 2; ++minus) {
                std::uint16_t u = static_cast<std::uint16_t>(t + minus);
                if (img.inside(u) && afterend[u]) found.push_back({u, medium});
            }
        }

        for (std::uint16_t a : tables)
            if (cells[a] == cell::unknown) cells[a] = cell::data;
        // A split table whose entries are mostly not code (strings, numbers) gives no code at all:
        // the few that decode are chance. (Tables of words may be records that mix code and data.)
        std::vector<int> tried(static_cast<std::size_t>(groups) + 1, 0), passed(static_cast<std::size_t>(groups) + 1, 0);
        for (const candidate& c : found) {
            if (c.group < 0 || !img.inside(c.addr) || cells[c.addr] != cell::unknown) continue;
            ++tried[static_cast<std::size_t>(c.group)];
            if (trycandidate(c.addr, c.s, false)) ++passed[static_cast<std::size_t>(c.group)];
        }
        // Strongest first, in the order found within each strength: one pass a strength, as a sort of
        // the many candidates cost more than all three passes.
        bool changed = false;
        for (strength s : {strong, medium, weak}) {
            for (const candidate& c : found) {
                if (c.group >= 0 && passed[static_cast<std::size_t>(c.group)] * 4 < tried[static_cast<std::size_t>(c.group)] * 3) continue;
                std::uint32_t& failed = failedat[static_cast<std::size_t>(c.s) * img.size() + img.offset(c.addr)];
                if (c.s != s || failed == numtaken) continue;
                if (trycandidate(c.addr, c.s)) { changed = true; ++numtaken; }
                else failed = numtaken;
            }
        }
        if (!changed) break;
    }
}

// Bytes between the end of a routine and known code that decode into instructions ending exactly
// where the known code begins, and that no instruction uses as data: code that nothing calls here,
// such as another entry of a library routine.
void tracer::fillgaps() {
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        std::uint16_t a = img.address(off);
        if (cells[a] != cell::code) continue;
        std::uint8_t b = img.at(a);
        if (b != oprts && b != opjmp && b != oprti && b != opjmpind) continue;
        std::uint32_t from = off + 1 + pg1opcodes[findopcode(b)].numoperands, to = from;
        while (to < img.size() && cells[img.address(to)] == cell::unknown && !(refs[img.address(to)] & (refdata | refpointer)))
            ++to;
        if (to == from || to >= img.size() || cells[img.address(to)] != cell::code) continue;
        // The instructions must tile the gap.
        std::uint32_t at = from;
        bool tiles = true;
        while (at < to && tiles) {
            std::int16_t index = findopcode(img.bytes[at]);
            if (index == numops || img.bytes[at] == opbrk) tiles = false;
            else at += 1u + pg1opcodes[index].numoperands;
        }
        if (!tiles || at != to) continue;
        walk w = follow(img.address(from), false);
        if (!plausible(w, medium, true)) continue;
        commit(w);
    }
}

}  // namespace

traceresult analyse(const image& img, const std::vector<std::uint16_t>& entries, const std::vector<fixedregion>& fixed) {
    tracer t(img);
    if (img.prg)
        for (std::uint32_t off = 0; off < 2 && off < img.size(); ++off) t.cells[img.address(off)] = cell::header;
    for (const fixedregion& r : fixed) t.fix(r);
    for (std::uint16_t e : entries) {
        t.refs[e] |= refentry;
        t.commit(t.follow(e, true));
    }
    t.evidence();
    t.fillgaps();
    t.evidence();
    return {std::move(t.cells), std::move(t.refs), std::move(t.calls)};
}

}  // namespace d6502
