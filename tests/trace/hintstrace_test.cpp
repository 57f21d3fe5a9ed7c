// d6502trace's own directives and --why through the command line: from a hints file and from a
// symbol file, what cannot be followed, and what a run says about its entries and its hints.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tracerun.h"


namespace {

using tracetest::has;
using tracetest::takenwhole;
using tracetest::trace;
using tracetest::traced;

// 1C01 JSR FF7D, "HELLO", 0D 00, then LDA #0 / STA D020 / RTS: a print routine with its text inline.
const std::string primm("\x20\x7D\xFF" "HELLO\x0D\x00" "\xA9\x00\x8D\x20\xD0\x60", 16);

TEST(tracedirectives, inlinetextfromasymbolfileorthehints) {
    for (const char* where : {"syms", "hints"}) {
        std::map<std::string, std::string> files{{"p.bin", primm}};
        std::vector<std::string> args{"-o", "1C01"};
        if (std::string(where) == "syms") {
            files["c128.sym"] = ";@INLINE FF7D ASCIIZ\nPRIMM = $FF7D\n";
            args.insert(args.end(), {"-s", "c128.sym"});
        } else {
            files["h.dat"] = "ORG 1C01\n;@INLINE FF7D ASCIIZ\n";
            args.insert(args.end(), {"-d", "h.dat"});
        }
        args.push_back("p.bin");
        traced t = trace(args, files);
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.err, "");
        EXPECT_TRUE(has(t.out, "ASCII 1C04-1C08 5")) << where << "\n" << t.out;
        EXPECT_TRUE(has(t.out, "DATA 1C09-1C0A 8")) << where << "\n" << t.out;
        takenwhole(primm, t.out);
    }
    // Without it the start runs into text, and is not taken for code at all.
    traced plain = trace({"-o", "1C01", "p.bin"}, {{"p.bin", primm}});
    EXPECT_EQ(plain.out.find("LABEL 1C01 start"), std::string::npos) << plain.out;
}

TEST(tracedirectives, thosethatcannotbefollowedaresaidwiththeirline) {
    const std::map<std::string, std::string> files{
        {"p.bin", primm},
        {"h.dat", "ORG 1C01\n;@INLINE FF7D PASCAL\n;@ENTRY 1C0B\n;@CODE 2000-1000\n;@\x1b[31m\n"}};
    traced t = trace({"-o", "1C01", "-d", "h.dat", "p.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.err, "d6502trace: h.dat:2: ;@INLINE: the kind is ASCIIZ, COUNT n, LENGTH or HIBIT")) << t.err;
    EXPECT_TRUE(has(t.err, "d6502trace: h.dat:4: ;@CODE: the range ends before it starts")) << t.err;
    EXPECT_TRUE(has(t.err, "d6502trace: h.dat:5: ;@\\x1B[31m: not a directive (ENTRY, CODE, TABLE, INLINE, NORETURN, CPU)")) << t.err;
    EXPECT_EQ(t.err.find('\x1b'), std::string::npos);
    // The entry of a directive is an entry like -e.
    EXPECT_TRUE(has(t.out, "LABEL 1C0B entry_1C0B")) << t.out;
    takenwhole(primm, t.out);
}

TEST(tracedirectives, statsnametheentriesused) {
    // LDA #1 / STA D020 / RTS / NOP / RTS
    const std::map<std::string, std::string> files{{"p.bin", "\xA9\x01\x8D\x20\xD0\x60\xEA\x60"}};
    traced t = trace({"-o", "1C01", "-e", "1C07", "--stats", "p.bin"}, files);
    ASSERT_EQ(t.status, 0);
    EXPECT_TRUE(has(t.err, "d6502trace: p.bin: entries: 1C01 start, 1C07 entry_1C07")) << t.err;
    // A start whose bytes are no code is not used, nor named.
    traced table = trace({"-o", "1000", "--stats", "t.bin"}, {{"t.bin", std::string("\x00\x10\x00\x11\x00\x12", 6)}});
    EXPECT_TRUE(has(table.err, "d6502trace: t.bin: entries: none")) << table.err;
    EXPECT_EQ(table.out.find("start"), std::string::npos);
}

TEST(tracedirectives, whysayswhatdecided) {
    const std::map<std::string, std::string> files{{"p.bin", primm}, {"c128.sym", ";@INLINE FF7D ASCIIZ\n"}};
    traced t = trace({"-o", "1C01", "-s", "c128.sym", "--why", "1C05", "--why", "FFFF", "p.bin"}, files);
    ASSERT_EQ(t.status, 0);
    for (const char* line : {
             "d6502trace: p.bin: why 1C05: the data file has it as ASCII (ASCII 1C04-1C08); read as 6502 code",
             "d6502trace: p.bin:   1C01: an instruction, by an entry point at 1C01; an entry",
             "d6502trace: p.bin:   1C05: data, by inline data after a JSR at 1C01",
             "d6502trace: p.bin:   1C0B: an instruction, by an entry point at 1C01",
             "d6502trace: p.bin: why FFFF: outside the image",
         })
        EXPECT_TRUE(has(t.err, line)) << line << " not in\n" << t.err;
    // The standard output is the data file alone.
    EXPECT_EQ(trace({"-o", "1C01", "-s", "c128.sym", "p.bin"}, files).out, t.out);
}

TEST(tracedirectives, ahintthatcutscertaincodeissaid) {
    // The region takes the LDA's operand: the LDA, the STA and the RTS are lost.
    const std::map<std::string, std::string> files{
        {"p.bin", primm}, {"h.dat", "ORG 1C01\n;@INLINE FF7D ASCIIZ\nDATA 1C0C-1C0D\n"}};
    traced t = trace({"-o", "1C01", "-d", "h.dat", "p.bin"}, files);
    ASSERT_EQ(t.status, 0);
    EXPECT_TRUE(has(t.err, "d6502trace: p.bin: the hint region 1C0C-1C0D cuts code that the entries reach (1C0C-1C0D); "
                           "6 bytes of that code are not code in the data file"))
        << t.err;
    EXPECT_TRUE(has(t.out, "LABEL 1C01 start")) << t.out;
    takenwhole(primm, t.out);
}

// The texts that reach standard error line by line (the loader's notes, --why, the source writer's
// messages) from files whose last line has no line feed: each line once, with the prefix, and the
// run ends (a split of its own once looped forever on a text without a final line feed).
TEST(tracedirectives, textsfromfileswithoutafinallinefeed) {
    // An Atari file of two segments, 2000-2001 and 2010-2012, with a gap between them.
    const std::string xex("\xFF\xFF\x00\x20\x01\x20\xA9\x00\x10\x20\x12\x20\x8D\x20\xD0", 15);
    struct { std::vector<std::string> args; std::map<std::string, std::string> files; std::string err; } const cases[] = {
        {{"-d", "h.dat", "p.xex"}, {{"p.xex", xex}, {"h.dat", "ORG 2000\n;@ENTRY 2010"}},
         "d6502trace: p.xex: xex: segments with gaps between them: 2002-200F filled with 00\n"
         "d6502trace: p.xex: xex: the data file is for the image taken out of it (2000-2012): --carve FILE writes it for d6502\n"},
        {{"-o", "1C01", "-s", "c128.sym", "--why", "1C05", "p.bin"}, {{"p.bin", primm}, {"c128.sym", ";@INLINE FF7D ASCIIZ"}},
         "d6502trace: p.bin: why 1C05: the data file has it as ASCII (ASCII 1C04-1C08); read as 6502 code\n"
         "d6502trace: p.bin:   1C01: an instruction, by an entry point at 1C01; an entry\n"
         "d6502trace: p.bin:   1C04: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C05: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C06: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C07: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C08: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C09: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C0A: data, by inline data after a JSR at 1C01\n"
         "d6502trace: p.bin:   1C0B: an instruction, by an entry point at 1C01\n"
         "d6502trace: p.bin:   1C0D: an instruction, by an entry point at 1C01\n"},
        {{"--source", "64tass", "-o", "1000", "-s", "names.sym", "p.bin"},
         {{"p.bin", std::string("\x20\x04\x10\x60\xAD\x08\x10\x60\x2A")}, {"names.sym", "_value = $1008"}},
         "d6502trace: p.bin: the name `_value' starts as a local label does in 64tass source: written `value'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        traced t = trace(c.args, c.files);
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.err, c.err);
    }
}

}  // namespace
