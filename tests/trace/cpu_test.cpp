// The instruction sets of the family, and what --cpu changes in a run: which bytes are code, and
// how a data file carries instructions that d6502 cannot list.
#include <gtest/gtest.h>

#include <string>

#include "d6502/opcodes.h"
#include "trace/cpu/cpu.h"
#include "support/testsupport.h"
#include "tracerun.h"

namespace {

using namespace d6502;
using testsupport::hex4;
using tracetest::has;
using tracetest::trace;
using tracetest::traced;

const cpuset& cpu(const char* name) {
    const cpuset* c = findcpu(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? *c : nmos6502();
}

TEST(cpusets, eachaddstothe6502andchangesnoneofitsopcodes) {
    struct { const char* name; int valid, listable; } cases[] = {
        {"6502", 151, 151}, {"6502x", 256, 151}, {"65c02", 256, 151}, {"r65c02", 256, 151}, {"w65c02", 256, 151}};
    for (const auto& c : cases) {
        const cpuset& set = cpu(c.name);
        int valid = 0, listable = 0;
        for (const cpuop& o : set.ops) valid += o.valid, listable += o.listable;
        EXPECT_EQ(valid, c.valid) << c.name;
        EXPECT_EQ(listable, c.listable) << c.name;
        for (const opcodeinfo& op : pg1opcodes) {
            const cpuop& o = set.ops[op.opcode];
            EXPECT_TRUE(o.valid && o.listable) << c.name << " " << hex4(op.opcode);
            EXPECT_EQ(std::string(o.info.name), std::string(op.name)) << c.name << " " << hex4(op.opcode);
            EXPECT_EQ(o.info.mode, op.mode) << c.name << " " << hex4(op.opcode);
            EXPECT_EQ(o.effect.path, effectof(op.opcode).path) << c.name << " " << hex4(op.opcode);
        }
    }
    EXPECT_EQ(findcpu("W65C02"), &cpu("w65c02"));
    EXPECT_EQ(findcpu("6510"), nullptr);
}

TEST(cpusets, instructionsasalinereadsthem) {
    struct { const char* cpu; std::uint16_t at; UBYTE op, b0, b1; const char* text; } cases[] = {
        {"6502x", 0x0810, 0xBF, 0x00, 0xC0, "LAX $C000,Y"},
        {"6502x", 0x0810, 0x87, 0xFB, 0x00, "SAX $FB"},
        {"6502x", 0x0810, 0x02, 0x00, 0x00, "JAM"},
        {"6502x", 0x0810, 0x0C, 0x34, 0x12, "NOP $1234"},
        {"65c02", 0x1000, 0x80, 0xFE, 0x00, "BRA $1000"},
        {"65c02", 0x1000, 0xB2, 0x12, 0x00, "LDA ($12)"},
        {"65c02", 0x1000, 0x7C, 0x34, 0x12, "JMP ($1234,X)"},
        {"65c02", 0x1000, 0x1A, 0x00, 0x00, "INC A"},
        {"65c02", 0x1000, 0x5C, 0x34, 0x12, "NOP $1234"},
        {"r65c02", 0x1000, 0x3F, 0x12, 0x05, "BBR3 $12,$1008"},
        {"r65c02", 0x1000, 0xF7, 0x12, 0x00, "SMB7 $12"},
        {"w65c02", 0x1000, 0xDB, 0x00, 0x00, "STP"},
    };
    for (const auto& c : cases) EXPECT_EQ(instructiontext(cpu(c.cpu), c.at, c.op, c.b0, c.b1), c.text) << c.text;
    // BBR/BBS are three bytes; the CMOS part's unused opcodes have their fixed lengths.
    EXPECT_EQ(cpu("r65c02").length(0x8F), 3u);
    EXPECT_EQ(cpu("65c02").length(0x8F), 1u);
    EXPECT_EQ(cpu("65c02").length(0xDC), 3u);
    EXPECT_EQ(cpu("65c02").length(0x44), 2u);
}

// LDX #3; loop: LAX $1010,Y; SAX $20; DEX; BNE loop; RTS: every byte code with --cpu 6502x, and the
// data file has the two undocumented ones as DATA with the instruction in a comment.
const std::string laxloop("\xA2\x03\xBF\x10\x10\x87\x20\xCA\xD0\xF9\x60", 11);

TEST(cpurun, undocumentedinstructionsaredatawiththeirinstructioninacomment) {
    traced t = trace({"--cpu", "6502x", "-o", "1000", "-e", "1000", "--stats", "p.bin"}, {{"p.bin", laxloop}});
    ASSERT_EQ(t.status, 0) << t.err;
    for (const char* line : {"DATA 1002-1004 3", "COMMENT 1002 LAX $1010,Y", "DATA 1005-1006 2", "COMMENT 1005 SAX $20"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
    EXPECT_NE(t.err.find("code 11, data 0"), std::string::npos) << t.err;
    EXPECT_NE(t.err.find("; cpu 6502x"), std::string::npos) << t.err;
    tracetest::takenwhole(laxloop, t.out);
    // The 6502 has no such instructions: the loop's body is lost from the first of them.
    traced plain = trace({"-o", "1000", "-e", "1000", "--stats", "p.bin"}, {{"p.bin", laxloop}});
    EXPECT_NE(plain.err.find("code 2,"), std::string::npos) << plain.err;
}

TEST(cpurun, thecpucomesfromthecommandlinethenthefiles) {
    const std::string hints = "ORG 1000\n;@CPU 6502x\n";
    traced fromhints = trace({"-o", "1000", "-e", "1000", "-d", "h.dat", "--stats", "p.bin"},
                             {{"p.bin", laxloop}, {"h.dat", hints}});
    EXPECT_NE(fromhints.err.find("; cpu 6502x"), std::string::npos) << fromhints.err;
    traced wins = trace({"--cpu", "6502", "-o", "1000", "-e", "1000", "-d", "h.dat", "--stats", "p.bin"},
                        {{"p.bin", laxloop}, {"h.dat", hints}});
    EXPECT_NE(wins.err.find("; cpu 6502\n"), std::string::npos) << wins.err;
    traced list = trace({"--cpu", "list"}, {});
    EXPECT_EQ(list.status, 0);
    for (const char* name : {"6502 ", "6502x ", "65c02 ", "r65c02 ", "w65c02 "})
        EXPECT_NE(("\n" + list.out).find(std::string("\n") + name), std::string::npos) << list.out;
    traced bad = trace({"--cpu", "z80", "p.bin"}, {{"p.bin", laxloop}});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--cpu: no CPU `z80'; --cpu list names them"), std::string::npos) << bad.err;
}

// The CMOS flow: BRA over data to a JMP (abs,X) whose table holds the only way to two routines, one
// of them a BBR test.
TEST(cpurun, cmosflowcarriesthecode) {
    const std::string prog(
        "\x80\x04"          // 1000 BRA 1006
        "\xFF\xFF\xFF\xFF"  // 1002 data
        "\xA2\x00"          // 1006 LDX #0
        "\x7C\x0B\x10"      // 1008 JMP (100B,X)
        "\x0F\x10\x14\x10"  // 100B table: 100F, 1014
        "\x0F\x12\x01"      // 100F BBR0 $12,1013
        "\xEA"              // 1012 NOP
        "\x60"              // 1013 RTS
        "\xDA\xFA\x60",     // 1014 PHX; PLX; RTS
        23);
    traced t = trace({"--cpu", "r65c02", "-o", "1000", "-e", "1000", "p.bin"}, {{"p.bin", prog}});
    ASSERT_EQ(t.status, 0) << t.err;
    for (const char* line : {"DATA 1002-1005 8", "DATA 100B-100E 8", "COMMENT 1000 BRA $1006",
                             "COMMENT 1008 JMP ($100B,X)", "COMMENT 100F BBR0 $12,$1013", "COMMENT 1014 PHX"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
    tracetest::takenwhole(prog, t.out);
}

}  // namespace
