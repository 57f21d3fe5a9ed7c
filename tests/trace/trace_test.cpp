// d6502trace end to end in process: the command line, bad input, and what the data file holds for
// small images that show one idiom each; every data file must be taken whole by d6502.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "trace/cli/tracer.h"
#include "tracerun.h"

using namespace d6502;

namespace {

using bytes = std::vector<unsigned char>;

using tracetest::has;
using tracetest::takenwhole;
using tracetest::trace;
using tracetest::traced;

std::string str(const bytes& b) { return std::string(b.begin(), b.end()); }

TEST(tracecommandline, refused) {
    const std::map<std::string, std::string> files{{"a.bin", "\x60"}, {"b.bin", "\x60"}, {"a.prg", std::string("\x01\x08\x60", 3)}};
    struct { std::vector<std::string> args; std::string message; } cases[] = {
        {{"--frobnicate", "a.bin"}, "d6502trace: unknown option `--frobnicate'"},
        {{"-o"}, "d6502trace: option `-o' needs a value"},
        {{"-o", "XYZ", "a.bin"}, "d6502trace: --org: `XYZ' is not a hex address from 0000 to FFFF"},
        {{"--org=10000", "a.bin"}, "d6502trace: --org: `10000' is not a hex address from 0000 to FFFF"},
        {{"-e", "$C000", "a.bin"}, "d6502trace: --entry: `$C000' is not a hex address from 0000 to FFFF"},
        {{"--stats=1", "a.bin"}, "d6502trace: option `--stats' takes no value"},
        {{"--or=1000", "a.bin"}, "d6502trace: unknown option `--or'"},
        {{"--map-file=x.svg", "a.bin"}, "d6502trace: unknown option `--map-file'"},
        {{}, "d6502trace: no image given"},
        {{"a.bin", "b.bin"}, "d6502trace: one image at a time; `b.bin' is a second"},
        {{"--log", "a.log", "--log=b.log", "a.bin"}, "d6502trace: only one --log file can be given"},
        {{"-o", "1000", "a.prg"}, "d6502trace: --org does not go with a .prg, whose load address sets the addresses; use --raw"},
    };
    for (const auto& c : cases) {
        traced t = trace(c.args, files);
        EXPECT_EQ(t.status, 2) << c.message;
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(t.err.rfind(c.message + "\n", 0), 0u) << t.err;
    }
}

TEST(tracecommandline, formsofanoption) {
    const std::map<std::string, std::string> files{{"a.bin", "\x60"}};
    for (std::vector<std::string> args : {std::vector<std::string>{"-oC000", "a.bin"}, {"-o", "C000", "a.bin"},
                                          {"--org=c000", "a.bin"}, {"--org", "C000", "--", "a.bin"}}) {
        traced t = trace(args, files);
        EXPECT_EQ(t.status, 0);
        EXPECT_TRUE(has(t.out, "ORG C000")) << t.out;
    }
    traced help = trace({"--help"}, files);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: d6502trace [OPTIONS] IMAGE\n", 0), 0u);
    EXPECT_EQ(trace({"--version"}, files).out.rfind("d6502trace ", 0), 0u);
}

TEST(tracebadinput, stopstherun) {
    const std::map<std::string, std::string> files{
        {"big.bin", std::string(65537, '\xEA')}, {"short.prg", "\x01"},
        {"a.bin", "\x60"}, {"org.dat", "ORG 1000\n"}};
    struct { std::vector<std::string> args; std::string message; } cases[] = {
        {{"missing.bin"}, "d6502trace: missing.bin: No such file or directory"},
        {{"big.bin"}, "d6502trace: big.bin: more than 64 KiB"},
        {{"short.prg"}, "d6502trace: short.prg: a .prg file starts with two bytes of load address; this one has 1"},
        {{"-s", "nosuch.sym", "a.bin"}, "d6502trace: nosuch.sym: No such file or directory"},
        {{"-d", "nosuch.dat", "a.bin"}, "d6502trace: nosuch.dat: No such file or directory"},
        {{"-d", "org.dat", "a.bin"}, "d6502trace: org.dat: its ORG 1000 is not the image's start 0000 (give -o)"},
    };
    for (const auto& c : cases) {
        traced t = trace(c.args, files);
        EXPECT_EQ(t.status, 1) << c.message;
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(t.err.rfind(c.message, 0), 0u) << t.err;
    }
}

TEST(tracebadinput, goeson) {
    const std::map<std::string, std::string> files{{"empty.bin", ""}, {"a.bin", "\xEA\x60"}, {"two.prg", std::string("\x00\xC0", 2)}};
    traced empty = trace({"-o", "C000", "empty.bin"}, files);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "; d6502trace: empty.bin\nORG C000\n");
    EXPECT_EQ(empty.err, "d6502trace: empty.bin: the image holds no bytes to analyse\n");

    traced header = trace({"two.prg"}, files);
    EXPECT_EQ(header.status, 0);
    EXPECT_TRUE(has(header.out, "ORG BFFE") && has(header.out, "DATA BFFE-BFFF 8")) << header.out;

    traced outside = trace({"-o", "C000", "-e", "1234", "a.bin"}, files);
    EXPECT_EQ(outside.status, 0);
    EXPECT_EQ(outside.err, "d6502trace: entry 1234 is outside the image (C000-C001); ignored\n");
    EXPECT_TRUE(has(outside.out, "LABEL C000 start"));
}

// A C64 program: the load address, a BASIC line "10 SYS 2061", then code that prints through the
// KERNAL and data after it.
TEST(traceidioms, prgwithbasicstub) {
    bytes prg = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00,
                 0xA2, 0x00,              // 080D LDX #0
                 0xBD, 0x1B, 0x08,        // 080F LDA msg,X
                 0xF0, 0x06,              // 0812 BEQ done
                 0x20, 0xD2, 0xFF,        // 0814 JSR CHROUT
                 0xE8,                    // 0817 INX
                 0xD0, 0xF5,              // 0818 BNE
                 0x60,                    // 081A RTS
                 'H', 'E', 'L', 'L', 'O', 0x00};
    const std::map<std::string, std::string> files{{"hello.prg", str(prg)}, {"c64.sym", "CHROUT = $FFD2\nGETIN = $FFE4\n"}};
    traced t = trace({"-s", "c64.sym", "hello.prg"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    for (const char* line : {"ORG 07FF", "DATA 07FF-0800 8", "LABEL 080D start", "LABEL FFD2 CHROUT", "LABEL 081B txt_081B",
                             "ASCII 081B-081F 5"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
    EXPECT_FALSE(has(t.out, "LABEL FFE4 GETIN")) << "a name nothing uses is left out";
    takenwhole(str(prg), t.out);
}

// Bytes after a JSR that the called routine reads and skips are data, and the code goes on after them.
TEST(traceidioms, inlineargument) {
    bytes rom = {0x20, 0x0A, 0xC0,            // C000 JSR print
                 'H', 'I', '!', 0x00,         // C003 the string, ended by 0
                 0xEA, 0x60,                  // C007 NOP, RTS: reached only past the string
                 0x00,                        // C009 padding
                 0x68, 0x85, 0xFB, 0x68, 0x85, 0xFC,   // C00A print: PLA, STA FB, PLA, STA FC
                 0xA0, 0x00,                           // LDY #0
                 0xE6, 0xFB, 0xD0, 0x02, 0xE6, 0xFC,   // next: INC FB, BNE +2, INC FC
                 0xB1, 0xFB, 0xF0, 0x03,               // LDA (FB),Y, BEQ done
                 0x4C, 0x12, 0xC0,                     // JMP next
                 0xA5, 0xFC, 0x48, 0xA5, 0xFB, 0x48, 0x60};  // done: push FC, FB, RTS
    const std::map<std::string, std::string> files{{"rom.bin", str(rom)}};
    traced t = trace({"-o", "C000", "rom.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "DATA C003-C006 8") || has(t.out, "ASCII C003-C005 3")) << t.out;
    EXPECT_TRUE(has(t.out, "COMMENTLINE C00A called from C000")) << t.out;
    EXPECT_EQ(t.out.find("DATA C007"), std::string::npos) << "the code after the string is code:\n" << t.out;
    takenwhole(str(rom), t.out);
}

// A ROM at the top of memory: its vectors are entries; handlers reached only through a table of
// addresses minus one are code; the names of the vectors' targets are reset, nmi and irq.
TEST(traceidioms, vectorsandrtstable) {
    bytes rom(0x100, 0xFF);
    bytes code = {0xA2, 0x02,              // FF00 reset: LDX #2
                  0xBD, 0x11, 0xFF, 0x48,  // FF02 LDA table+1,X; PHA
                  0xBD, 0x10, 0xFF, 0x48,  // FF06 LDA table,X; PHA
                  0x60,                    // FF0A RTS
                  0x40,                    // FF0B nmi/irq: RTI
                  0xE6, 0x02, 0x60,        // FF0C one: INC 02, RTS
                  0x00,                    // FF0F
                  0x0B, 0xFF, 0x0B, 0xFF,  // FF10 table: one-1 (FF0C-1 = FF0B) twice
                  0x15, 0xFF,              // FF14 two-1
                  0xC6, 0x02, 0x60};       // FF16 two: DEC 02, RTS
    std::copy(code.begin(), code.end(), rom.begin());
    rom[0xFA] = 0x0B; rom[0xFB] = 0xFF; rom[0xFC] = 0x00; rom[0xFD] = 0xFF; rom[0xFE] = 0x0B; rom[0xFF] = 0xFF;
    const std::map<std::string, std::string> files{{"rom.bin", str(rom)}};
    traced t = trace({"-o", "FF00", "rom.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    for (const char* line : {"LABEL FF00 reset", "LABEL FF0B nmi", "LABEL FF0C sub_FF0C", "LABEL FF16 sub_FF16"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
    takenwhole(str(rom), t.out);
}

// The hints win: a DATA region there is data even where the code jumps, and its names replace
// generated ones; a comment line inside an instruction moves to the start of its line.
TEST(traceidioms, hintswin) {
    bytes img = {0x20, 0x06, 0x10,   // 1000 JSR 1006
                 0x4C, 0x09, 0x10,   // 1003 JMP 1009
                 0xA9, 0x01, 0x60,   // 1006 LDA #1, RTS
                 0xEA, 0x60};        // 1009 NOP, RTS
    const std::map<std::string, std::string> files{
        {"img.bin", str(img)},
        {"hints.dat", "ORG 1000\nLABEL 1006 setone\nDATA 1009-100A\nCOMMENTLINE 1007 inside\nCOMMENT 1000 first\n"}};
    traced t = trace({"-o", "1000", "-d", "hints.dat", "img.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    for (const char* line : {"LABEL 1006 setone", "DATA 1009-100A", "COMMENTLINE 1006 inside", "COMMENT 1000 first"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
    EXPECT_EQ(t.out.find("sub_1006"), std::string::npos);
    EXPECT_NE(t.err.find("the hints' comment line at 1007 is inside a line; put above the line at 1006"), std::string::npos) << t.err;
    takenwhole(str(img), t.out);
}

// More routines than d6502's tables take: the names and caller lines are cut to 999 with a word on
// standard error, callers are cut to 79 characters with their count, and d6502 takes the file.
TEST(tracelimits, tablesfull) {
    bytes img;
    const int routines = 1200;
    for (int i = 0; i < routines; ++i) {  // JSR to each routine, then the routines: RTS each
        unsigned target = 0x1000 + 3 * routines + 3 + i;
        img.insert(img.end(), {0x20, static_cast<unsigned char>(target), static_cast<unsigned char>(target >> 8)});
    }
    img.push_back(0x60);
    for (int i = 0; i < 40; ++i) img.insert(img.end(), {0x20, static_cast<unsigned char>(0x1000 + 3 * routines + 3),
                                                       static_cast<unsigned char>((0x1000 + 3 * routines + 3) >> 8)});
    img.resize(3 * routines + 3, 0x60);
    img.insert(img.end(), routines, 0x60);
    const std::map<std::string, std::string> files{{"many.bin", str(img)}};
    traced t = trace({"-o", "1000", "--stats", "many.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.err.find("cut"), std::string::npos) << t.err;
    EXPECT_EQ(testsupport::times(t.out, "\nLABEL "), 999u);
    EXPECT_LE(testsupport::times(t.out, "\nCOMMENTLINE "), 999u);
    takenwhole(str(img), t.out);
}

TEST(tracelimits, callerscut) {
    bytes img;
    const unsigned target = 0x1000 + 3 * 40 + 1;
    for (int i = 0; i < 40; ++i) img.insert(img.end(), {0x20, static_cast<unsigned char>(target), static_cast<unsigned char>(target >> 8)});
    img.insert(img.end(), {0x60, 0x60});
    const std::map<std::string, std::string> files{{"calls.bin", str(img)}};
    traced t = trace({"-o", "1000", "calls.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    std::size_t at = t.out.find("COMMENTLINE " + testsupport::hex4(target) + " called from 1000 1003 ");
    ASSERT_NE(at, std::string::npos) << t.out;
    std::string line = t.out.substr(at + 17, t.out.find('\n', at) - at - 17);
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_NE(line.find(" more"), std::string::npos) << line;
    // As many callers as fit: one more, with one fewer left over, would not.
    const std::size_t listed = (line.find(" and ") - std::string("called from").size()) / 5;
    std::string longer = "called from";
    for (std::size_t i = 0; i <= listed; ++i) longer += " " + testsupport::hex4(static_cast<unsigned>(0x1000 + 3 * i));
    longer += " and " + std::to_string(40 - listed - 1) + " more";
    EXPECT_GT(longer.size(), 79u) << line;
    takenwhole(str(img), t.out);
}

}  // namespace

// Comment lines of the hints inside a region stand where d6502 prints them: above the first row and
// every row a row break completes, by the region's own count; the last row's go up to the row before.
TEST(traceidioms, commentlinesinsidearegion) {
    const std::map<std::string, std::string> files{
        {"img.bin", std::string(16, '\x01') + "\x60"},
        {"hints.dat", "DATA 1000-100F 4\nCOMMENTLINE 1000 r0\nCOMMENTLINE 1004 r1\nCOMMENTLINE 1008 r2\n"
                      "COMMENTLINE 100C r3\nCOMMENTLINE 100E r3b\nDATA 1020-1030\nCOMMENTLINE 1030 x\n"}};
    traced t = trace({"-o", "1000", "-e", "1010", "-d", "hints.dat", "img.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    for (const char* line : {"COMMENTLINE 1000 r0", "COMMENTLINE 1004 r1", "COMMENTLINE 1008 r2",
                             "COMMENTLINE 1008 r3", "COMMENTLINE 1008 r3b"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
    EXPECT_NE(t.err.find("comment line at 100C is inside a line; put above the line at 1008"), std::string::npos) << t.err;
    const std::string image = files.at("img.bin");
    takenwhole(image, t.out);
    std::string_view text(t.out);
    EXPECT_EQ(testsupport::times(testsupport::runwith({"d6502", "image", "data"}, image, &text).out, "\n*** "), 5u);
}

// Every piece of outside text in a message, a file's name, a line of the hints, a name, is escaped:
// no byte below 20 but the line feed, none of 7F and above, reaches standard error.
TEST(tracemessages, outsidetextescaped) {
    struct { const char* why; std::vector<std::string> args; std::map<std::string, std::string> files; std::string shown; } const cases[] = {
        {"an image's name", {"-o", "1000", "e\x1B[31m.bin"}, {{"e\x1B[31m.bin", ""}}, "d6502trace: e\\x1B[31m.bin: the image"},
        {"a missing file's name", {"n\xC3\xA9.bin"}, {}, "d6502trace: n\\xC3\\xA9.bin: No such file"},
        {"a rejected line of the hints", {"-d", "e.dat", "a.bin"}, {{"a.bin", "\x60"}, {"e.dat", "bad \x1B]0;pwned\x07\n"}},
         "d6502trace: e.dat:1: `bad \\x1B]0;pwned': not a directive; not used"},
        {"a hints file's name", {"-d", "h\x9B" "1m.dat", "a.bin"}, {{"a.bin", "\x60"}, {"h\x9B" "1m.dat", "\nFROB\n"}},
         "d6502trace: h\\x9B1m.dat:2: `FROB': not a directive; not used"},
        {"a duplicate name of the hints", {"-d", "d.dat", "a.bin"}, {{"a.bin", "\x60"}, {"d.dat", "LABEL 0 \xFF\x07" "a\nLABEL 0 \xFF\x07" "a\n"}},
         "d6502trace: d.dat:2: duplicate label: \\xFF\\x07a; not used"},
        {"a line and a backslash", {"-d", "b.dat", "a.bin"}, {{"a.bin", "\x60"}, {"b.dat", "ORG 0\nORG 0 \\x41\n"}},
         "d6502trace: b.dat:2: more than one ORG line; not used"},
        {"a symbol file's name and line", {"-s", "s\x1B.sym", "a.bin"}, {{"a.bin", "\x60"}, {"s\x1B.sym", "\x1B[2J\n"}},
         "d6502trace: s\\x1B.sym:1: "},
        {"an ORG that is not the image's", {"-d", "o\x7F.dat", "a.bin"}, {{"a.bin", "\x60"}, {"o\x7F.dat", "ORG 1000\n"}},
         "d6502trace: o\\x7F.dat: its ORG 1000"},
        {"a hints name that an imported one takes", {"-d", "t.dat", "-s", "t.sym", "-o", "1000", "t\x01.bin"},
         {{"t\x01.bin", std::string("\x20\x00\x20\x60", 4)}, {"t.dat", "LABEL 2000 kernal\n"}, {"t.sym", "kernal = $2000\n"}},
         "d6502trace: t\\x01.bin: the name `kernal' is taken by the hints"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        traced t = trace(c.args, c.files);
        EXPECT_NE(t.err.find(c.shown), std::string::npos) << c.shown << " not in\n" << t.err;
        for (const unsigned char b : t.err) EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7F)) << t.err;
        std::string_view rest(t.err);
        while (!rest.empty()) {
            EXPECT_EQ(rest.rfind("d6502trace: ", 0), 0u) << rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.find('\n') + 1, rest.size()));
        }
    }
}

// The hints reader's messages are capped as a symbol file's are: twenty, then how many more.
TEST(tracemessages, hintmessagescapped) {
    std::string hints;
    for (int i = 0; i < 25; ++i) hints += "FROB " + std::to_string(i) + "\n";
    traced t = trace({"-d", "many.dat", "a.bin"}, {{"a.bin", "\x60"}, {"many.dat", hints}});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(testsupport::times(t.err, "\n"), 21u) << t.err;
    EXPECT_NE(t.err.find("d6502trace: many.dat:20: `FROB 19': not a directive; not used\n"), std::string::npos) << t.err;
    EXPECT_EQ(t.err.find("many.dat:21:"), std::string::npos) << t.err;
    EXPECT_NE(t.err.find("d6502trace: many.dat: 5 more lines with problems not shown\n"), std::string::npos) << t.err;
}
