// --log: an emulator's record of what ran. A code/data log of an iNES ROM and a list of addresses for
// a raw image, each over code that no path of the analysis reaches and data that reads as code; the
// banks a code/data log is mapped through; lines and logs that cannot be used; the hints over both.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tracerun.h"

namespace {

using namespace std::string_literals;
using tracetest::has;
using tracetest::takenwhole;
using tracetest::trace;
using tracetest::traced;

constexpr std::uint32_t banksize = 16384;

struct piece {
    std::uint32_t at;  // offset in the bank
    std::string bytes;
};

// A 16 KiB bank of FF (no instruction) with the pieces put in it.
std::string bank(const std::vector<piece>& pieces) {
    std::string b(banksize, '\xFF');
    for (const piece& p : pieces) b.replace(p.at, p.bytes.size(), p.bytes);
    return b;
}

std::string ines(const std::vector<std::string>& banks) {
    std::string f = {'N', 'E', 'S', '\x1A', static_cast<char>(banks.size())};
    f.resize(16, '\0');
    for (const std::string& b : banks) f += b;
    return f;
}

// A code/data log of banks banks: each range's bytes get the flag.
struct marked {
    std::uint32_t from, to;  // offsets in the PRG-ROM, inclusive
    char flag;
};
std::string codedatalog(std::size_t banks, const std::vector<marked>& ranges) {
    std::string log(banks * banksize, '\0');
    for (const marked& m : ranges)
        for (std::uint32_t k = m.from; k <= m.to; ++k) log[k] = static_cast<char>(log[k] | m.flag);
    return log;
}

// What --why ADDR says of addr itself: "an instruction, by ...", "data, by ...", "not reached".
std::string said(const traced& t, const std::string& image, const std::string& addr) {
    const std::string key = "d6502trace: " + image + ":   " + addr + ": ";
    const std::size_t at = t.err.find(key);
    if (at == std::string::npos) return "(nothing said)";
    const std::size_t from = at + key.size();
    return t.err.substr(from, t.err.find('\n', from) - from);
}

std::vector<std::string> why(std::vector<std::string> args, const std::vector<std::string>& addrs) {
    for (const std::string& a : addrs) args.insert(args.begin(), {"--why", a});
    return args;
}

// At C000, 16 KiB: SEI, then a jump through a vector in RAM whose low byte comes from RAM: no path of
// the analysis leads on. After it bytes that read as code (LDA #1 / STA 2000 / RTS), which the
// program reads through a pointer. At C040 and C047 two handlers that only the jump reaches, their
// LDA 0010 / LDX 0011 absolute, which no evidence takes for code; at C050 an opcode that d6502 does
// not list (SLO 10) and an RTS. The vectors lead to C000.
const std::string nrom = ines({bank({
    {0x0000, "\x78\xA5\x10\x85\x00\xA9\xC0\x85\x01\x6C\x00\x00"s},
    {0x000C, "\xA9\x01\x8D\x00\x20\x60"s},
    {0x0040, "\xAD\x10\x00\x8D\x01\x20\x60\xAE\x11\x00\x8E\x05\x20\x60"s},
    {0x0050, "\x07\x10\x60"s},
    {0x3FFA, "\x00\xC0\x00\xC0\x00\xC0"s},
})});
// What an emulator saw of it: all that ran, the bytes read through the pointer, the vectors; and on
// two bytes other bits of the emulator's own, which say nothing here.
const std::string nromlog = codedatalog(1, {{0x0000, 0x000B, 1}, {0x000C, 0x0011, 2}, {0x0040, 0x004D, 1},
                                            {0x0050, 0x0052, 1}, {0x3FFA, 0x3FFF, 2},
                                            {0x0040, 0x0040, 0x7C}, {0x000C, 0x000C, 0x7C}});

TEST(tracelog, codedatalogofaromsays) {
    const std::map<std::string, std::string> files{{"game.nes", nrom}, {"game.cdl", nromlog}};
    const std::vector<std::string> addrs{"C000", "C00C", "C040", "C047", "C051"};
    const traced without = trace(why({"game.nes"}, addrs), files);
    const traced with = trace(why({"--log", "game.cdl", "--stats", "--carve", "prg.bin", "game.nes"}, addrs), files);
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.status, 0) << with.err;
    struct { const char* addr; std::string without, with; } const cases[] = {
        {"C000", "an instruction, by an entry point at C000; an entry", "an instruction, by code the log saw run at C000; an entry"},
        {"C00C", "an instruction, by plausible code after the end of a routine or table at C009",
         "data, by data the log saw read and never run at C00C"},
        {"C040", "not reached", "an instruction, by code the log saw run at C040"},
        // After the RTS at C046: no path leads there, but the byte ran right after an instruction's end.
        {"C047", "not reached", "an instruction, by code the log saw run at C040"},
        // The operand of an opcode that is not listed ran too, and is never taken for an instruction.
        {"C051", "not reached", "not reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(said(without, "game.nes", c.addr).rfind(c.without, 0), 0u) << said(without, "game.nes", c.addr);
        EXPECT_EQ(said(with, "game.nes", c.addr).rfind(c.with, 0), 0u) << said(with, "game.nes", c.addr);
    }
    EXPECT_TRUE(has(with.err, "d6502trace: game.nes: log: 29 bytes run, 26 of them code; 12 bytes read and never run, 12 of them data"))
        << with.err;
    EXPECT_TRUE(has(with.out, "DATA C00C-C03F 16")) << with.out;
    takenwhole(with.written.at("prg.bin"), with.out);
    // --why and --stats say on standard error only.
    EXPECT_EQ(trace({"--log", "game.cdl", "game.nes"}, files).out, with.out);
}

TEST(tracelog, codedatalogthroughthebanksoftheimage) {
    // Four banks. INC D020 / RTS in bank 0 at 0200 and in bank 1 at 0100, INC D021 / RTS in bank 3 at
    // 0300: two instructions, which no evidence takes. Bank 2 ends in an LDA abs whose operand is
    // the first two bytes of bank 3, then an RTS: the instruction ran across the banks. The vectors
    // lead to an RTI at C100.
    const std::string inc = "\xEE\x20\xD0\x60"s;
    const std::string rom = ines({bank({{0x0200, inc}}), bank({{0x0100, inc}}), bank({{0x3FFF, "\xAD"s}}),
                                  bank({{0x0000, "\x20\xD0\x60"s}, {0x0100, "\x40"s}, {0x0300, "\xEE\x21\xD0\x60"s},
                                        {0x3FFA, "\x00\xC1\x00\xC1\x00\xC1"s}})});
    const std::uint32_t b1 = banksize, b2 = 2 * banksize, b3 = 3 * banksize;
    const std::string log = codedatalog(4, {{0x0200, 0x0203, 1}, {b1 + 0x0100, b1 + 0x0103, 1}, {b2 + 0x3FFF, b3 + 0x0002, 1},
                                            {b3 + 0x0100, b3 + 0x0100, 1}, {b3 + 0x0300, b3 + 0x0303, 1}, {b3 + 0x3FFA, b3 + 0x3FFF, 2}});
    const std::map<std::string, std::string> files{{"banks.nes", rom}, {"banks.cdl", log}};
    struct { std::vector<std::string> args; std::string ignored; std::vector<std::pair<std::string, std::string>> says; } const cases[] = {
        {{"--bank", "1"}, "5", {
             {"8100", "an instruction, by code the log saw run at 8100"},
             {"8200", "not reached"},  // bank 0's, not in the image
             {"C300", "an instruction, by code the log saw run at C300"},
             // Bank 2 stands before it in the ROM, bank 1 in the image: neither says an instruction starts here.
             {"C000", "not reached"},
         }},
        {{}, "9", {{"C300", "an instruction, by code the log saw run at C300"}, {"C000", "not reached"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignored);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--log", "banks.cdl", "banks.nes"});
        std::vector<std::string> addrs;
        for (const auto& s : c.says) addrs.push_back(s.first);
        const traced t = trace(why(args, addrs), files);
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_TRUE(has(t.err, "d6502trace: banks.cdl: marks " + c.ignored + " bytes of PRG-ROM banks that are not in the image; ignored"))
            << t.err;
        for (const auto& [addr, says] : c.says) EXPECT_EQ(said(t, "banks.nes", addr).rfind(says, 0), 0u) << addr << ": " << said(t, "banks.nes", addr);
    }
}

// At C000: LDA 10 / STA 00 / LDA #C0 / STA 01 / JMP (0000), two BRKs, and at C00D INC D020 / RTS,
// which only the jump reaches (too short for code that nothing names).
const std::string jump = "\xA5\x10\x85\x00\xA9\xC0\x85\x01\x6C\x00\x00\x00\x00\xEE\x20\xD0\x60"s;

TEST(tracelog, alistofaddressesforarawimage) {
    const traced without = trace({"-o", "C000", "--why", "C00D", "jump.bin"}, {{"jump.bin", jump}});
    ASSERT_EQ(without.status, 0);
    EXPECT_EQ(said(without, "jump.bin", "C00D").rfind("not reached", 0), 0u) << said(without, "jump.bin", "C00D");
    EXPECT_TRUE(has(without.out, "DATA C00B-C010 8")) << without.out;
    // One address of the handler, in each form a monitor may write it.
    for (const char* line : {"C00D", "c00d", "$C00D", "0xC00D", "0XC00D", "00C00D", "  C00D\t; the handler", "C00D# the handler",
                             "\tC00D\r"}) {
        SCOPED_TRACE(line);
        const std::map<std::string, std::string> files{{"jump.bin", jump}, {"run.log", std::string("; ran\n\n") + line + "\n"}};
        const traced t = trace({"-o", "C000", "--log", "run.log", "--stats", "--why", "C00D", "jump.bin"}, files);
        ASSERT_EQ(t.status, 0);
        EXPECT_EQ(said(t, "jump.bin", "C00D"), "an instruction, by code the log saw run at C00D");
        EXPECT_TRUE(has(t.err, "d6502trace: jump.bin: log: 1 instruction starts, 1 of them instructions")) << t.err;
        EXPECT_TRUE(has(t.out, "DATA C00B-C00C 8")) << t.out;
        takenwhole(jump, t.out);
    }
}

TEST(tracelog, linesthatcannotbereadaresaidandskipped) {
    std::string log = "C00D\nnop\n$\n12345\nC000 LDA #$10\n\xC3\xA9\n2000\n2000\nFFFF\nC010\n";
    for (int i = 0; i < 22; ++i) log += "x\n";
    const std::map<std::string, std::string> files{{"jump.bin", jump}, {"run.log", log}};
    const traced t = trace({"-o", "C000", "--log", "run.log", "--stats", "jump.bin"}, files);
    ASSERT_EQ(t.status, 0);
    for (const char* line : {
             "d6502trace: run.log:2: not a hex address: `nop'",
             "d6502trace: run.log:3: not a hex address: `$'",
             "d6502trace: run.log:4: address `12345' is beyond FFFF",
             "d6502trace: run.log:5: not a hex address: `C000 LDA #$10'",
             "d6502trace: run.log:6: not a hex address: `\\xC3\\xA9'",
             "d6502trace: run.log:11: not a hex address: `x'",
             "d6502trace: run.log:25: not a hex address: `x'",
             "d6502trace: run.log: 7 more lines with problems not shown",
             "d6502trace: run.log: 2 addresses are outside the image (2000-FFFF); ignored",
             "d6502trace: jump.bin: log: 2 instruction starts, 2 of them instructions; 2 outside the image",
         })
        EXPECT_TRUE(has(t.err, line)) << line << " not in\n" << t.err;
    EXPECT_EQ(t.err.find("run.log:26:"), std::string::npos) << t.err;
    // The lines that can be read are used all the same.
    EXPECT_TRUE(has(t.out, "DATA C00B-C00C 8")) << t.out;
}

TEST(tracelog, alogthatcannotbeusedstopstherun) {
    const std::map<std::string, std::string> files{
        {"jump.bin", jump}, {"game.nes", nrom}, {"game.cdl", nromlog}, {"short.cdl", nromlog.substr(0, 100)},
        {"short.log", nromlog.substr(0, 100)}, {"huge.log", std::string((8u << 20) + 1, '\n')}};
    struct { std::vector<std::string> args; std::string message; } const cases[] = {
        {{"--log", "short.cdl", "game.nes"}, "d6502trace: short.cdl: 100 bytes, not one for each of the 16384 bytes of the ROM's PRG-ROM: not its code/data log"},
        {{"--log", "short.log", "game.nes"},
         "d6502trace: short.log: not a list of addresses (the byte at offset 0 is not text), and 100 bytes, not one for each of the 16384 bytes of "
         "the ROM's PRG-ROM: not its code/data log"},
        {{"-o", "C000", "--log", "game.cdl", "jump.bin"}, "d6502trace: game.cdl: a code/data log goes only with an iNES ROM"},
        {{"-o", "C000", "--log", "short.log", "jump.bin"},
         "d6502trace: short.log: not a list of addresses (the byte at offset 0 is not text), and a code/data log goes only with an iNES ROM"},
        {{"-o", "C000", "--log", "nosuch.log", "jump.bin"}, "d6502trace: nosuch.log: No such file or directory"},
        {{"-o", "C000", "--log", "huge.log", "jump.bin"}, "d6502trace: huge.log: more than 8 MiB; not a log of this image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const traced t = trace(c.args, files);
        EXPECT_EQ(t.status, 1);
        EXPECT_EQ(t.out, "");
        EXPECT_TRUE(has(t.err, c.message)) << t.err;
    }
}

TEST(tracelog, thehintswinoverthelog) {
    const std::map<std::string, std::string> files{
        {"game.nes", nrom}, {"game.cdl", nromlog}, {"h.dat", "DATA C047-C04D\n;@CODE C00C-C011\n"}};
    const traced t = trace(why({"-d", "h.dat", "--log", "game.cdl", "game.nes"}, {"C00C", "C047"}), files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.err, "d6502trace: game.nes: the hint region C047-C04D cuts code that the log saw run (C047-C04D); the hint wins")) << t.err;
    EXPECT_TRUE(has(t.err, "d6502trace: game.nes: the code range C00C-C011 holds bytes that the log saw read and never run (C00C-C011); "
                           "the range wins"))
        << t.err;
    EXPECT_EQ(said(t, "game.nes", "C047"), "data, by a region of the hints at C047");
    EXPECT_EQ(said(t, "game.nes", "C00C").rfind("an instruction, by a code range of the hints at C00C", 0), 0u) << said(t, "game.nes", "C00C");
    // The code before the region stays the log's.
    EXPECT_EQ(said(t, "game.nes", "C046"), "an instruction, by code the log saw run at C040");
}

}  // namespace
