#include "trace/analysis/emulate.h"

#include <vector>

#include "d6502/opcodes.h"
#include "trace/cpu/cpu.h"

namespace d6502 {
namespace {


constexpr int maxcall = 2000;  // steps of one call the routine makes
constexpr std::uint8_t stacktop = 0xFF;
constexpr std::int32_t unasked = -2;


// The calls the routine makes, innermost last: one that goes wrong (into data, or too long, as a
// wait for hardware) is taken as having returned at once.
class callstack {
public:
    std::size_t depth() const { return frames.size(); }
    // A call made with the stack at sp, which returns to back.
    void call(std::uint16_t back, std::uint8_t sp, int step) { frames.push_back({back, sp, step}); }
    void drop() { frames.pop_back(); }
    // The innermost call has run for longer than one call may.
    bool toolong(int step) const { return !frames.empty() && step - frames.back().start > maxcall; }
    // Back to where the innermost call returns, its stack as it was; false when there is no call.
    bool unwind(std::uint8_t& sp, std::uint16_t& pc) {
        if (frames.empty()) return false;
        sp = frames.back().sp;
        pc = frames.back().back;
        frames.pop_back();
        return true;
    }
    // The return address of the innermost call, or of the JSR at the site, is off the stack.
    bool gone(std::uint8_t sp) const { return sp >= (frames.empty() ? stacktop : frames.back().sp); }
    // After an RTS that left the stack at sp: a call the routine made is over, whatever the routine did
    // to the stack before it. True when it was the routine's own way back.
    bool returned(std::uint8_t sp) {
        while (!frames.empty() && sp > frames.back().sp) frames.pop_back();
        if (!frames.empty() && sp == frames.back().sp) {
            frames.pop_back();
            return false;
        }
        return frames.empty() && gone(sp);
    }

private:
    struct frame {
        std::uint16_t back;
        std::uint8_t sp;
        int start;
    };
    std::vector<frame> frames;
};

}  // namespace

struct returnpoints::registers {
    std::uint8_t a = 0, x = 0, y = 0, sp = stacktop;
    bool c = false, z = false, n = false, v = false;

    std::uint8_t setnz(std::uint8_t value) {
        z = value == 0;
        n = (value & 0x80) != 0;
        return value;
    }
    std::uint8_t flags() const {
        return static_cast<std::uint8_t>((n ? 0x80 : 0) | (v ? 0x40 : 0) | 0x30 | (z ? 2 : 0) | (c ? 1 : 0));
    }
    void setflags(std::uint8_t p) {
        n = p & 0x80; v = p & 0x40; z = p & 2; c = p & 1;
    }
    void compare(std::uint8_t reg, std::uint8_t value) {
        c = reg >= value;
        setnz(static_cast<std::uint8_t>(reg - value));
    }
    void add(std::uint8_t value) {
        unsigned sum = a + value + (c ? 1 : 0);
        v = (~(a ^ value) & (a ^ sum) & 0x80) != 0;
        c = sum > 0xFF;
        a = setnz(static_cast<std::uint8_t>(sum));
    }
};

returnpoints::returnpoints(const image& img, const cpuset& cpu)
    : img(img), cpu(cpu), mem(65536, 0), writtenin(65536, 0), known(65536, unasked) {
    for (std::uint32_t off = 0; off < img.size(); ++off) mem[img.address(off)] = img.bytes[off];
}

void returnpoints::write(std::uint16_t addr, std::uint8_t value) {
    if (writtenin[addr] != runs) {
        writtenin[addr] = runs;
        dirty.push_back(addr);
    }
    mem[addr] = value;
}

std::int32_t returnpoints::at(std::uint16_t site) {
    std::int32_t& answer = known[site];
    if (answer != unasked) return answer;
    ++runs;
    answer = run(site);
    for (std::uint16_t a : dirty) mem[a] = img.inside(a) ? img.at(a) : 0;
    dirty.clear();
    return answer;
}

// Where the operand of op (its bytes b0 and b1) is in memory; 0 for the modes that name no address.
std::uint16_t returnpoints::address(const registers& m, const opcodeinfo& op, std::uint8_t b0, std::uint8_t b1) const {
    const std::uint16_t word = static_cast<std::uint16_t>(b0 | b1 << 8);
    switch (op.mode) {
        case modezp: return b0;
        case modezpx: return static_cast<std::uint8_t>(b0 + m.x);
        case modezpy: return static_cast<std::uint8_t>(b0 + m.y);
        case modeabs: return word;
        case modeabsx: return static_cast<std::uint16_t>(word + m.x);
        case modeabsy: return static_cast<std::uint16_t>(word + m.y);
        case modeindx: {
            std::uint8_t p = static_cast<std::uint8_t>(b0 + m.x);
            return static_cast<std::uint16_t>(read(p) | read(static_cast<std::uint8_t>(p + 1)) << 8);
        }
        case modeindy:
            return static_cast<std::uint16_t>((read(b0) | read(static_cast<std::uint8_t>(b0 + 1)) << 8) + m.y);
        case modeind:  // the NMOS part takes the high byte from the same page; the CMOS parts do not
            return static_cast<std::uint16_t>(
                read(word) | read(cpu.cmos() ? static_cast<std::uint16_t>(word + 1)
                                             : static_cast<std::uint16_t>((word & 0xFF00) | ((word + 1) & 0xFF))) << 8);
        case modezpind:
            return static_cast<std::uint16_t>(read(b0) | read(static_cast<std::uint8_t>(b0 + 1)) << 8);
        case modeabsxind: {
            std::uint16_t p = static_cast<std::uint16_t>(word + m.x);
            return static_cast<std::uint16_t>(read(p) | read(static_cast<std::uint16_t>(p + 1)) << 8);
        }
        case modezprel: return b0;
        default: return 0;  // implied, accumulator, immediate, relative: no address
    }
}

void returnpoints::push(registers& m, std::uint8_t value) { write(static_cast<std::uint16_t>(0x100 | m.sp--), value); }

std::uint8_t returnpoints::pull(registers& m) { return read(static_cast<std::uint16_t>(0x100 | ++m.sp)); }

// Runs op at pc on m, for what it does to the registers and memory; a branch taken sets next. Returns
// false for the instructions of calls and returns and those that end a routine, which run follows.
// A dispatch over every instruction of the family: a case each.
bool returnpoints::execute(registers& m, const opcodeinfo& op, std::uint16_t pc, std::uint8_t b0, std::uint8_t b1,
                           std::uint16_t ea, std::uint16_t& next) {
    const std::uint16_t word = static_cast<std::uint16_t>(b0 | b1 << 8);
    auto operand = [&]() -> std::uint8_t {
        if (op.mode == modeimm) return b0;
        if (op.mode == modeaccum) return m.a;
        return read(ea);
    };
    auto store = [&](std::uint8_t value) {
        if (op.mode == modeaccum) m.a = value;
        else write(ea, value);
    };
    auto branch = [&](bool taken) {
        if (taken) next = branchtarget(cpu, pc, op.opcode, b0, b1);
    };
    // What the undocumented stores of the NMOS part and its unstable loads do on most parts.
    const std::uint8_t highplus1 = static_cast<std::uint8_t>((word >> 8) + 1);
    const int bitnumber = (op.opcode >> 4) & 7;
    const mnemonic effectnow = cpu.effect(op.opcode).what;
    switch (effectnow) {
        case mnemonic::LDA: m.a = m.setnz(operand()); break;
        case mnemonic::LDX: m.x = m.setnz(operand()); break;
        case mnemonic::LDY: m.y = m.setnz(operand()); break;
        case mnemonic::STA: store(m.a); break;
        case mnemonic::STX: store(m.x); break;
        case mnemonic::STY: store(m.y); break;
        case mnemonic::TAX: m.x = m.setnz(m.a); break;
        case mnemonic::TAY: m.y = m.setnz(m.a); break;
        case mnemonic::TXA: m.a = m.setnz(m.x); break;
        case mnemonic::TYA: m.a = m.setnz(m.y); break;
        case mnemonic::TSX: m.x = m.setnz(m.sp); break;
        case mnemonic::TXS: m.sp = m.x; break;
        case mnemonic::PHA: push(m, m.a); break;
        case mnemonic::PHP: push(m, m.flags()); break;
        case mnemonic::PLA: m.a = m.setnz(pull(m)); break;
        case mnemonic::PLP: m.setflags(pull(m)); break;
        case mnemonic::AND: m.a = m.setnz(m.a & operand()); break;
        case mnemonic::ORA: m.a = m.setnz(m.a | operand()); break;
        case mnemonic::EOR: m.a = m.setnz(m.a ^ operand()); break;
        case mnemonic::ADC: m.add(operand()); break;
        case mnemonic::SBC: m.add(static_cast<std::uint8_t>(~operand())); break;
        case mnemonic::CMP: m.compare(m.a, operand()); break;
        case mnemonic::CPX: m.compare(m.x, operand()); break;
        case mnemonic::CPY: m.compare(m.y, operand()); break;
        case mnemonic::BIT: {
            std::uint8_t value = operand();
            m.z = (m.a & value) == 0;
            if (op.mode != modeimm) {  // BIT # of the CMOS parts sets Z only
                m.n = value & 0x80;
                m.v = value & 0x40;
            }
            break;
        }
        case mnemonic::INC: store(m.setnz(static_cast<std::uint8_t>(operand() + 1))); break;
        case mnemonic::DEC: store(m.setnz(static_cast<std::uint8_t>(operand() - 1))); break;
        case mnemonic::INX: m.x = m.setnz(static_cast<std::uint8_t>(m.x + 1)); break;
        case mnemonic::INY: m.y = m.setnz(static_cast<std::uint8_t>(m.y + 1)); break;
        case mnemonic::DEX: m.x = m.setnz(static_cast<std::uint8_t>(m.x - 1)); break;
        case mnemonic::DEY: m.y = m.setnz(static_cast<std::uint8_t>(m.y - 1)); break;
        case mnemonic::ASL: {
            std::uint8_t value = operand();
            m.c = value & 0x80;
            store(m.setnz(static_cast<std::uint8_t>(value << 1)));
            break;
        }
        case mnemonic::LSR: {
            std::uint8_t value = operand();
            m.c = value & 1;
            store(m.setnz(static_cast<std::uint8_t>(value >> 1)));
            break;
        }
        case mnemonic::ROL: {
            std::uint8_t value = operand();
            bool carry = m.c;
            m.c = value & 0x80;
            store(m.setnz(static_cast<std::uint8_t>(value << 1 | (carry ? 1 : 0))));
            break;
        }
        case mnemonic::ROR: {
            std::uint8_t value = operand();
            bool carry = m.c;
            m.c = value & 1;
            store(m.setnz(static_cast<std::uint8_t>(value >> 1 | (carry ? 0x80 : 0))));
            break;
        }
        case mnemonic::CLC: m.c = false; break;
        case mnemonic::SEC: m.c = true; break;
        case mnemonic::CLV: m.v = false; break;
        case mnemonic::CLD: case mnemonic::SED: case mnemonic::CLI: case mnemonic::SEI: case mnemonic::NOP:
        case mnemonic::WAI:
            break;
        case mnemonic::LAX: m.a = m.x = m.setnz(operand()); break;
        case mnemonic::LXA: m.a = m.x = m.setnz(static_cast<std::uint8_t>((m.a | 0xEE) & b0)); break;
        case mnemonic::ANE: m.a = m.setnz(static_cast<std::uint8_t>((m.a | 0xEE) & m.x & b0)); break;
        case mnemonic::LAS: m.a = m.x = m.sp = m.setnz(static_cast<std::uint8_t>(operand() & m.sp)); break;
        case mnemonic::SAX: store(static_cast<std::uint8_t>(m.a & m.x)); break;
        case mnemonic::SHA: store(static_cast<std::uint8_t>(m.a & m.x & highplus1)); break;
        case mnemonic::SHX: store(static_cast<std::uint8_t>(m.x & highplus1)); break;
        case mnemonic::SHY: store(static_cast<std::uint8_t>(m.y & highplus1)); break;
        case mnemonic::TAS:
            m.sp = static_cast<std::uint8_t>(m.a & m.x);
            store(static_cast<std::uint8_t>(m.sp & highplus1));
            break;
        case mnemonic::SLO: {
            std::uint8_t value = operand();
            m.c = value & 0x80;
            value = static_cast<std::uint8_t>(value << 1);
            store(value);
            m.a = m.setnz(m.a | value);
            break;
        }
        case mnemonic::RLA: {
            std::uint8_t value = operand();
            bool carry = m.c;
            m.c = value & 0x80;
            value = static_cast<std::uint8_t>(value << 1 | (carry ? 1 : 0));
            store(value);
            m.a = m.setnz(m.a & value);
            break;
        }
        case mnemonic::SRE: {
            std::uint8_t value = operand();
            m.c = value & 1;
            value = static_cast<std::uint8_t>(value >> 1);
            store(value);
            m.a = m.setnz(m.a ^ value);
            break;
        }
        case mnemonic::RRA: {
            std::uint8_t value = operand();
            bool carry = m.c;
            m.c = value & 1;
            value = static_cast<std::uint8_t>(value >> 1 | (carry ? 0x80 : 0));
            store(value);
            m.add(value);
            break;
        }
        case mnemonic::DCP: {
            std::uint8_t value = static_cast<std::uint8_t>(operand() - 1);
            store(value);
            m.compare(m.a, value);
            break;
        }
        case mnemonic::ISC: {
            std::uint8_t value = static_cast<std::uint8_t>(operand() + 1);
            store(value);
            m.add(static_cast<std::uint8_t>(~value));
            break;
        }
        case mnemonic::ANC:
            m.a = m.setnz(m.a & b0);
            m.c = m.n;
            break;
        case mnemonic::ALR: {
            std::uint8_t value = m.a & b0;
            m.c = value & 1;
            m.a = m.setnz(static_cast<std::uint8_t>(value >> 1));
            break;
        }
        case mnemonic::ARR: {
            std::uint8_t value = m.a & b0;
            m.a = m.setnz(static_cast<std::uint8_t>(value >> 1 | (m.c ? 0x80 : 0)));
            m.c = m.a & 0x40;
            m.v = ((m.a >> 6) ^ (m.a >> 5)) & 1;
            break;
        }
        case mnemonic::SBX: {
            std::uint8_t ax = m.a & m.x;
            m.c = ax >= b0;
            m.x = m.setnz(static_cast<std::uint8_t>(ax - b0));
            break;
        }
        case mnemonic::PHX: push(m, m.x); break;
        case mnemonic::PHY: push(m, m.y); break;
        case mnemonic::PLX: m.x = m.setnz(pull(m)); break;
        case mnemonic::PLY: m.y = m.setnz(pull(m)); break;
        case mnemonic::STZ: store(0); break;
        case mnemonic::TSB: case mnemonic::TRB: {
            std::uint8_t value = operand();
            m.z = (m.a & value) == 0;
            store(static_cast<std::uint8_t>(effectnow == mnemonic::TSB ? value | m.a : value & ~m.a));
            break;
        }
        case mnemonic::RMB: store(static_cast<std::uint8_t>(operand() & ~(1 << bitnumber))); break;
        case mnemonic::SMB: store(static_cast<std::uint8_t>(operand() | 1 << bitnumber)); break;
        case mnemonic::BBR: branch(!(operand() >> bitnumber & 1)); break;
        case mnemonic::BBS: branch(operand() >> bitnumber & 1); break;
        case mnemonic::BRA: branch(true); break;
        case mnemonic::BCC: branch(!m.c); break;
        case mnemonic::BCS: branch(m.c); break;
        case mnemonic::BNE: branch(!m.z); break;
        case mnemonic::BEQ: branch(m.z); break;
        case mnemonic::BPL: branch(!m.n); break;
        case mnemonic::BMI: branch(m.n); break;
        case mnemonic::BVC: branch(!m.v); break;
        case mnemonic::BVS: branch(m.v); break;
        case mnemonic::JSR: case mnemonic::JMP: case mnemonic::RTS: case mnemonic::BRK: case mnemonic::RTI:
        case mnemonic::JAM: case mnemonic::STP: case mnemonic::none:
            return false;
    }
    return true;
}

// Runs the routine that the JSR at site calls until it sends its caller back, and says where.
// One loop of steps: a call, a jump or a return each steers it with the run's own stack of calls.
std::int32_t returnpoints::run(std::uint16_t site) {
    registers m;
    std::uint16_t ret = static_cast<std::uint16_t>(site + 2);
    push(m, static_cast<std::uint8_t>(ret >> 8));
    push(m, static_cast<std::uint8_t>(ret));
    std::uint16_t pc = static_cast<std::uint16_t>(read(static_cast<std::uint16_t>(site + 1)) |
                                                  read(static_cast<std::uint16_t>(site + 2)) << 8);

    callstack calls;
    for (int step = 0; step < maxsteps; ++step) {
        if (left <= 0) return -1;
        --left;
        if (calls.toolong(step)) {
            calls.unwind(m.sp, pc);
            continue;
        }
        const opcodeinfo* found = img.inside(pc) ? cpu.find(read(pc)) : nullptr;
        if (!found) {
            if (calls.unwind(m.sp, pc)) continue;
            return -1;
        }
        const opcodeinfo& op = *found;
        std::uint8_t b0 = read(static_cast<std::uint16_t>(pc + 1));
        std::uint8_t b1 = read(static_cast<std::uint16_t>(pc + 2));
        std::uint16_t word = static_cast<std::uint16_t>(b0 | b1 << 8);
        std::uint16_t next = static_cast<std::uint16_t>(pc + 1 + op.numoperands);
        const std::uint16_t ea = address(m, op, b0, b1);
        if (execute(m, op, pc, b0, b1, ea, next)) {
            pc = next;
            continue;
        }
        switch (cpu.effect(op.opcode).what) {
            case mnemonic::JSR:
                if (img.inside(word) && calls.depth() < 64) {
                    calls.call(next, m.sp, step);
                    std::uint16_t back = static_cast<std::uint16_t>(pc + 2);
                    push(m, static_cast<std::uint8_t>(back >> 8));
                    push(m, static_cast<std::uint8_t>(back));
                    next = word;
                }
                break;
            case mnemonic::JMP:
                next = op.mode == modeabs ? word : ea;
                // A routine that took the return address may jump back past the inline bytes itself,
                // through a pointer or a patched JMP; a plain JMP stays inside the routine. A call the
                // routine made can end the same way.
                if (calls.gone(m.sp) && (op.mode != modeabs || iswritten(static_cast<std::uint16_t>(pc + 1)) ||
                                         iswritten(static_cast<std::uint16_t>(pc + 2)))) {
                    if (calls.depth() > 0) calls.drop();
                    else if (static_cast<std::uint16_t>(next - site - 3) < 512) return next;
                }
                break;
            case mnemonic::RTS: {
                std::uint8_t lo = pull(m);
                std::uint8_t hi = pull(m);
                next = static_cast<std::uint16_t>((lo | hi << 8) + 1);
                if (calls.returned(m.sp)) return next;
                break;
            }
            default:  // BRK, RTI, JAM, STP and no instruction: not a routine's way back
                if (calls.unwind(m.sp, pc)) continue;
                return -1;
        }
        pc = next;
    }
    return -1;
}

}  // namespace d6502
