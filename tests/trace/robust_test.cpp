// d6502trace on input that once made it write a file d6502 does not list as written, take what it
// should not, or say nothing: every data file written is checked the way a reader of its listing
// would check it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "trace/names/symbols.h"
#include "trace/cli/tracer.h"

using namespace d6502;

namespace {

struct traced {
    int status;
    std::string out, err;
};

traced trace(std::vector<std::string> args, const std::map<std::string, std::string>& files) {
    traceio io;
    io.files = &files;
    args.insert(args.begin(), "d6502trace");
    int status = tracerun(args, io);
    return {status, io.out, io.err};
}

bool has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// d6502 lists the image with the data file as it is written.
void listedaswritten(const std::string& image, const std::string& datafile) {
    const std::string_view text(datafile);
    const testsupport::runresult r = testsupport::runwith({"d6502", "image", "data"}, image, &text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::listingproblem(r.out, datafile, image.size()), "") << datafile.substr(0, 3000);
}

// A C64 program at 0801: BASIC lines (their text tokenised already, 0x9E for SYS), then code at its
// address, the bytes between zero.
std::string basicprg(const std::vector<std::string>& lines, std::uint16_t codeat, const std::string& code) {
    std::string prg = {'\x01', '\x08'};
    std::uint16_t addr = 0x0801;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::uint16_t next = static_cast<std::uint16_t>(addr + 4 + lines[i].size() + 1);
        prg += {static_cast<char>(next & 0xFF), static_cast<char>(next >> 8), static_cast<char>(10 + i), '\0'};
        prg += lines[i] + '\0';
        addr = next;
    }
    prg += {'\0', '\0'};
    if (codeat >= 0x07FF) prg.resize(std::max<std::size_t>(prg.size(), codeat - 0x07FFu), '\0');
    return prg + code;
}

TEST(tracerobust, sysline) {
    const std::string code = "\xA9\x01\x8D\x20\xD0\x60";  // LDA #1, STA D020, RTS
    struct { const char* name; std::string basic; std::uint16_t codeat; const char* start; const char* message; } const cases[] = {
        {"plain", "\x9E" "2080", 0x0820, "LABEL 0820 start", ""},
        {"leadingzeros", "\x9E" "0002080", 0x0820, "LABEL 0820 start", ""},
        {"parenthesesandmore", "\x9E" "(2080):\x8F", 0x0820, "LABEL 0820 start", ""},
        {"sum", "\x9E" "2080\xAA" "1", 0x0820, "LABEL 0820 start",
         "d6502trace: a.prg: the SYS line's number 2080 is followed by more; the rest is ignored\n"},
        {"zero", "\x9E" "0", 0x0820, nullptr,
         "d6502trace: a.prg: the SYS line's target 0 (0000), outside the image (0801-0825); no entry taken from it\n"},
        {"pastimage", "\x9E" "4096", 0x0820, nullptr,
         "d6502trace: a.prg: the SYS line's target 4096 (1000), outside the image (0801-0825); no entry taken from it\n"},
        {"beyondffff", "\x9E" "99999", 0x0820, nullptr,
         "d6502trace: a.prg: the SYS line's target is beyond FFFF, outside the image (0801-0825); no entry taken from it\n"},
        // No number: the image's start is only where code may start, and the BASIC line is no code.
        {"nonumber", "\x9E" "A", 0x0820, nullptr, "d6502trace: a.prg: the SYS line has no number after SYS; not used\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prg = basicprg({c.basic}, c.codeat, code);
        const traced t = trace({"a.prg"}, {{"a.prg", prg}});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.err, c.message);
        if (c.start) {
            EXPECT_TRUE(has(t.out, c.start)) << t.out;
        } else {
            EXPECT_EQ(t.out.find(" start\n"), std::string::npos) << "the BASIC line is no entry:\n" << t.out;
        }
        listedaswritten(prg, t.out);
    }
}

// The SYS may stand on any line of a long program, not only on the first few.
TEST(tracerobust, sysonalatelines) {
    std::vector<std::string> lines(200, "\x8F" "REMARK");
    lines.push_back("\x9E" "6144");
    const std::string prg = basicprg(lines, 0x1800, "\xEA\x60");
    const traced t = trace({"a.prg"}, {{"a.prg", prg}});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "LABEL 1800 start")) << t.out;
}

// A raw image that does not start with an instruction has no entry at its start, nor two bytes on.
TEST(tracerobust, rawstartnoinstruction) {
    for (const char* first : {"\x02", "\x00"}) {
        SCOPED_TRACE(static_cast<int>(first[0]));
        const std::string image = std::string(first, 1) + "\xA9\x05\x8D\x00\xC0\xA2\x10\x60";
        const traced t = trace({"sb.bin"}, {{"sb.bin", image}});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.out.find(" start\n"), std::string::npos) << t.out;
        listedaswritten(image, t.out);
    }
}

TEST(tracerobust, orgffffrefused) {
    struct { std::vector<std::string> args; std::string file, data, message; } const cases[] = {
        {{"-o", "FFFF", "a.bin"}, "a.bin", "\xEA", "d6502trace: a.bin: starts at FFFF, which a data file cannot say: d6502 takes ORG FFFF for no ORG\n"},
        {{"a.prg"}, "a.prg", std::string("\x01\x00\xEA\x60", 4),
         "d6502trace: a.prg: starts at FFFF (loaded at 0001), which a data file cannot say: d6502 takes ORG FFFF for no ORG\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const traced t = trace(c.args, {{c.file, c.data}});
        EXPECT_EQ(t.status, 1);
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(t.err, c.message);
    }
    // One byte lower the image is described, its last byte at FFFF.
    const traced t = trace({"-o", "FFFE", "a.bin"}, {{"a.bin", "\xEA\x60"}});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "ORG FFFE")) << t.out;
}

// Hint regions cut at the image's ends, as d6502 would otherwise list bytes the image does not have.
TEST(tracerobust, hintregionscut) {
    const std::string image(16, '\0');
    struct { const char* hint; const char* region; const char* message; } const cases[] = {
        {"DATA 1008-10FF", "DATA 1008-100F", "the hints' region 1008-10FF runs past the image; cut to 1008-100F"},
        {"ASCII 100F-1010 4", "ASCII 100F-100F 4", "the hints' region 100F-1010 runs past the image; cut to 100F-100F"},
        {"DATA 0FF0-1003", "DATA 1000-1003", "the hints' region 0FF0-1003 runs past the image; cut to 1000-1003"},
        {"DATA 1002-100F", "DATA 1002-100F", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const traced t = trace({"-o", "1000", "-d", "h.dat", "z.bin"}, {{"z.bin", image}, {"h.dat", std::string("ORG 1000\n") + c.hint + "\n"}});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_TRUE(has(t.out, c.region)) << t.out;
        EXPECT_EQ(t.err.find("runs past") != std::string::npos, c.message != nullptr) << t.err;
        if (c.message) {
            EXPECT_EQ(t.err, std::string("d6502trace: z.bin: ") + c.message + "\n");
        }
        listedaswritten(image, t.out);
    }
}

// Names from the hints are held to the rules of imported ones: valid, at most 39 characters, unique,
// none that reads as one of d6502's messages.
TEST(tracerobust, hintnames) {
    const std::string image = "\xEA\xEA\xEA\xEA\xEA\xEA\xEA\x60";
    const std::string forty(39, 'n');
    struct { std::string label, wanted, message; } const cases[] = {
        {"LABEL 1001 ", "", "d6502trace: h.dat: LABEL 1001: the name `' has no letter or digit; left out\n"},
        {"LABEL 1001 ::", "", "d6502trace: h.dat: LABEL 1001: the name `::' has no letter or digit; left out\n"},
        {"LABEL 1001 x\xE9y", "LABEL 1001 x_y", "d6502trace: h.dat: LABEL 1001: the name `x\\xE9y' is not an assembler name; used as `x_y'\n"},
        {"LABEL 1001 Error: missed0C co", "LABEL 1001 Error__missed0C_co",
         "d6502trace: h.dat: LABEL 1001: the name `Error: missed0C co' is not an assembler name; used as `Error__missed0C_co'\n"},
        {"LABEL 1001 lda", "LABEL 1001 _lda", "d6502trace: h.dat: LABEL 1001: the name `lda' is not an assembler name; used as `_lda'\n"},
        // Names that are one only once cleaned; the reader itself says so of names that are one as
        // it cuts them.
        {"LABEL 1001 a b\nLABEL 1003 a_b", "LABEL 1001 a_b",
         "d6502trace: h.dat: LABEL 1001: the name `a b' is not an assembler name; used as `a_b'\n"
         "d6502trace: h.dat: LABEL 1003: the name `a_b' is given before; left out\n"},
        {"LABEL 1001 " + forty + "a\nLABEL 1002 " + forty + "b", "LABEL 1001 " + forty,
         "d6502trace: h.dat:3: duplicate label: " + forty + "; not used\n"},
        {"LABEL 1001 fine_1", "LABEL 1001 fine_1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const traced t = trace({"-o", "1000", "-d", "h.dat", "i.bin"}, {{"i.bin", image}, {"h.dat", "ORG 1000\n" + c.label + "\n"}});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.err, c.message);
        if (!c.wanted.empty()) {
            EXPECT_TRUE(has(t.out, c.wanted)) << t.out;
        }
        EXPECT_EQ(testsupport::times(t.out, "LABEL 1001 "), c.wanted.empty() ? 0u : 1u) << t.out;
        listedaswritten(image, t.out);
    }
}

// More hint regions than d6502's table takes: the hints' regions are joined too, and said so.
TEST(tracerobust, hintregionsjoined) {
    const std::string image(2400, '\0');
    std::string hints = "ORG 1000\n";
    for (unsigned k = 0; k < 1200; ++k) hints += "DATA " + testsupport::hex4(0x1000 + 2 * k) + "-" + testsupport::hex4(0x1000 + 2 * k) + "\n";
    const traced t = trace({"-o", "1000", "-d", "h.dat", "z.bin"}, {{"z.bin", image}, {"h.dat", hints}});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_LE(testsupport::times(t.out, "\nDATA ") + testsupport::times(t.out, "\nASCII "), 999u);
    EXPECT_NE(t.err.find("regions joined ("), std::string::npos) << t.err;
    EXPECT_NE(t.err.find(" of them the hints')"), std::string::npos) << t.err;
    listedaswritten(image, t.out);
}

// The data file written for an image, given back as the hints of the next run: the loop a user goes
// through, on images big enough to fill d6502's tables.
TEST(tracerobust, retracedwithownfile) {
    std::mt19937 random(19);
    for (std::size_t size : {std::size_t{32768}, std::size_t{65536}}) {
        SCOPED_TRACE(size);
        std::string image(size, '\0');
        for (char& b : image) b = static_cast<char>(random());
        const traced first = trace({"u.bin"}, {{"u.bin", image}});
        ASSERT_EQ(first.status, 0) << first.err;
        listedaswritten(image, first.out);
        const traced second = trace({"-d", "a.dat", "u.bin"}, {{"u.bin", image}, {"a.dat", first.out}});
        ASSERT_EQ(second.status, 0) << second.err;
        listedaswritten(image, second.out);
    }
}

TEST(tracerobust, entryinsideaninstruction) {
    const std::string image = "\xA9\xEA\x60";  // LDA #EA, RTS
    const traced t = trace({"-o", "1000", "-e", "1000", "-e", "1001", "i.bin"}, {{"i.bin", image}});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "d6502trace: entry 1001 is inside the instruction at 1000, which the other entries reach; ignored\n");
    EXPECT_EQ(t.out.find("entry_1001"), std::string::npos) << t.out;
    listedaswritten(image, t.out);
}

// An entry given many times, on the command line and by the directives, is one entry, said once.
TEST(tracerobust, entriesgivenmanytimes) {
    const std::string image = "\xA9\xEA\x60";  // LDA #EA, RTS
    std::string names;
    for (int k = 0; k < 3; ++k) names += ";@ENTRY 1001\n;@ENTRY 2000\n;@ENTRY 1000\n";
    const traced t = trace({"-o", "1000", "-e", "2000", "-e", "1000", "-s", "n.sym", "i.bin"}, {{"i.bin", image}, {"n.sym", names}});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "d6502trace: entry 2000 is outside the image (1000-1002); ignored\n"
                     "d6502trace: entry 1001 is inside the instruction at 1000, which the other entries reach; ignored\n");
    EXPECT_EQ(testsupport::times(t.out, "LABEL 1000 "), 1u) << t.out;
    listedaswritten(image, t.out);
}

// A directive of the user's that cannot take effect, whole or in part, is said with its file and
// line; the machine's own file names routines of every program and says nothing of the sort.
TEST(tracerobust, directivesthattakenoeffect) {
    // 0000 LDA #1 / JSR 0007 / BRK / 0006 00 / 0007 LDX #5 / RTS / 000A "HELLO WORLD" 00.
    const std::string image = std::string("\xA9\x01\x20\x07\x00\x60\x00\xA2\x05\x60HELLO WORLD", 21) + '\0';
    struct { const char* line; const char* message; } const cases[] = {
        {";@TABLE 0010-0031 WORD", ";@TABLE 0010-0031: runs past the image (0000-0015); the entries from 0016 on are not read"},
        {";@TABLE 0013-0016 WORD", ";@TABLE 0013-0016: runs past the image (0000-0015); the entries from 0015 on are not read"},
        {";@TABLE 0012-0015 WORD", nullptr},
        {";@TABLE 0100-0103 WORD", ";@TABLE 0100-0103: outside the image (0000-0015); not used"},
        {";@TABLE 0000-0003 SPLIT 0014",
         ";@TABLE 0000-0003: its high bytes from 0014 run past the image (0000-0015); the entries from 0002 on are not read"},
        {";@TABLE 0000-0003 SPLIT-1 0100", ";@TABLE 0000-0003: its high bytes at 0100 are outside the image (0000-0015); not used"},
        {";@TABLE 0014-0017 SPLIT 0000", ";@TABLE 0014-0017: runs past the image (0000-0015); the entries from 0016 on are not read"},
        {";@CODE 0010-0020", ";@CODE 0010-0020: runs past the image (0000-0015); its bytes outside it are left out"},
        {";@CODE 1000-2000", ";@CODE 1000-2000: outside the image (0000-0015); not used"},
        {";@CODE FFF0-0003", nullptr},  // refused as a range that ends before it starts
        {";@INLINE 000A ASCIIZ", ";@INLINE 000A: no routine is there (nothing calls it, and its bytes are not code); the rule takes no effect"},
        {";@INLINE 0007 ASCIIZ", nullptr},  // a routine, and called
        {";@INLINE FFD2 ASCIIZ", nullptr},  // outside the image: a routine of the machine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* option : {"-d", "-s"}) {
            const traced t = trace({option, "d.sym", "small.bin"}, {{"small.bin", image}, {"d.sym", std::string("; remark\n") + c.line + "\n"}});
            ASSERT_EQ(t.status, 0) << t.err;
            const std::string said = c.message ? std::string("d6502trace: d.sym:2: ") + c.message + "\n" : "";
            if (std::string(c.line).find("FFF0") != std::string::npos) {
                EXPECT_EQ(t.err, "d6502trace: d.sym:2: ;@CODE: the range ends before it starts\n");
            } else {
                EXPECT_EQ(t.err, said);
            }
            listedaswritten(image, t.out);
        }
    }
}

// The machine's own symbol file is held to the bound of the user's.
TEST(tracerobust, platformfilebounded) {
    const std::string dir = testing::TempDir() + "d6502trace-platforms-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    testsupport::writefile(dir + "/c64.sym", std::string(maxtextfile + 1, '\n'));
    setenv("D6502_PLATFORMS", dir.c_str(), 1);
    const traced t = trace({"--platform", "c64", "--raw", "a.bin"}, {{"a.bin", "\x60"}});
    unsetenv("D6502_PLATFORMS");
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.err, "d6502trace: " + dir + "/c64.sym: more than 4 MiB; not a file of names or hints\n");
    std::filesystem::remove_all(dir);
}

// Symbol and hint files are read up to a bound, so that one that never ends cannot fill the memory.
TEST(tracerobust, textfilesbounded) {
    const std::map<std::string, std::string> files{{"a.bin", "\x60"}, {"big", std::string(maxtextfile + 1, '\n')},
                                                   {"full.sym", std::string(maxtextfile, '\n')}};
    for (const char* option : {"-s", "-d"}) {
        SCOPED_TRACE(option);
        const traced t = trace({option, "big", "a.bin"}, files);
        EXPECT_EQ(t.status, 1);
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(t.err, "d6502trace: big: more than 4 MiB; not a file of names or hints\n");
    }
    EXPECT_EQ(trace({"-s", "full.sym", "a.bin"}, files).status, 0);
    for (const char* option : {"-s", "-d"}) {
        SCOPED_TRACE(option);
        traceio io;
        EXPECT_EQ(tracerun({"d6502trace", option, "/dev/zero", std::string(D6502_EXAMPLES) + "/demo.bin"}, io), 1);
        EXPECT_EQ(io.err, "d6502trace: /dev/zero: more than 4 MiB; not a file of names or hints\n");
    }
    std::vector<symbol> out;
    std::string messages;
    EXPECT_FALSE(readsymbols("/dev/zero", out, messages));
    EXPECT_EQ(messages, "d6502trace: /dev/zero: more than 4 MiB; not a file of names or hints\n");
}

// The program run with one of its outputs (the data file, the map, the labels, the carved image)
// going to one of its inputs (the image, the hints, a symbol file, the machine's own symbol file) or to
// another output: refused, every file left as it was, nothing written.
TEST(tracerobust, outputisaninput) {
    const std::string dir = testing::TempDir() + "d6502trace-clash-" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/plat");
    const std::string platformsym = std::filesystem::canonical(D6502_PLATFORMS "/c64.sym").string();
    const std::map<std::string, std::string> inputs = {
        {"img.bin", "\xA9\x01\x60"},
        {"h.dat", "ORG 0000\n"},
        {"x.xex", std::string("\xFF\xFF\x00\x20\x02\x20\xA9\x01\x60", 9)},
        {"plat/c64.sym", testsupport::readfile(platformsym)},
    };
    // The machine's file from a copy, so that a run that writes over it harms no installation.
    setenv("D6502_PLATFORMS", (dir + "/plat").c_str(), 1);
    const std::string plat = dir + "/plat/c64.sym";
    struct { std::vector<std::string> args; std::string stdoutpath, message; } const cases[] = {
        {{"img.bin"}, "img.bin", "d6502trace: img.bin: is also standard output, which the data file would overwrite\n"},
        {{"-d", "h.dat", "img.bin"}, "h.dat", "d6502trace: h.dat: is also standard output, which the data file would overwrite\n"},
        {{"-s", "h.dat", "img.bin"}, "h.dat", "d6502trace: h.dat: is also standard output, which the data file would overwrite\n"},
        {{"--source", "acme", "img.bin"}, "img.bin", "d6502trace: img.bin: is also standard output, which the source would overwrite\n"},
        {{"--map", "img.bin", "img.bin"}, "out.dat", "d6502trace: img.bin: is the file img.bin, which the map would overwrite\n"},
        {{"--map", "./h.dat", "-d", "h.dat", "img.bin"}, "out.dat", "d6502trace: ./h.dat: is the file h.dat, which the map would overwrite\n"},
        {{"--map", "/dev/stdout", "img.bin"}, "out.dat", "d6502trace: /dev/stdout: is also standard output, where the data file goes\n"},
        {{"--labels", "h.dat", "-d", "h.dat", "img.bin"}, "out.dat", "d6502trace: h.dat: is the file h.dat, which the labels would overwrite\n"},
        {{"--labels", "/dev/stdout", "img.bin"}, "out.dat", "d6502trace: /dev/stdout: is also standard output, where the data file goes\n"},
        {{"--labels", "m.svg", "--map", "./m.svg", "img.bin"}, "out.dat", "d6502trace: m.svg: is also the --map file\n"},
        {{"--log", "h.dat", "--labels", "./h.dat", "img.bin"}, "out.dat", "d6502trace: ./h.dat: is the file h.dat, which the labels would overwrite\n"},
        // The carved image, over the container it comes out of, the other inputs and outputs.
        {{"--carve", "x.xex", "x.xex"}, "out.dat", "d6502trace: x.xex: is the file x.xex, which the carved image would overwrite\n"},
        {{"--carve", "h.dat", "-d", "h.dat", "x.xex"}, "out.dat", "d6502trace: h.dat: is the file h.dat, which the carved image would overwrite\n"},
        {{"-s", "h.dat", "--carve", "./h.dat", "x.xex"}, "out.dat", "d6502trace: ./h.dat: is the file h.dat, which the carved image would overwrite\n"},
        {{"--carve", "/dev/stdout", "x.xex"}, "out.dat", "d6502trace: /dev/stdout: is also standard output, where the data file goes\n"},
        {{"--map", "m.svg", "--carve", "m.svg", "x.xex"}, "out.dat", "d6502trace: m.svg: is also the --map file\n"},
        {{"--carve", "l.txt", "--labels", "./l.txt", "x.xex"}, "out.dat", "d6502trace: l.txt: is also the --labels file\n"},
        // The machine's own symbol file is an input as much as the user's.
        {{"--platform", "c64", "img.bin"}, "plat/c64.sym", "d6502trace: " + plat + ": is also standard output, which the data file would overwrite\n"},
        {{"--platform", "c64", "--map", "plat/c64.sym", "img.bin"}, "out.dat", "d6502trace: plat/c64.sym: is the file " + plat + ", which the map would overwrite\n"},
        {{"--platform", "c64", "--labels", "plat/c64.sym", "img.bin"}, "out.dat", "d6502trace: plat/c64.sym: is the file " + plat + ", which the labels would overwrite\n"},
        {{"--platform", "c64", "--carve", "plat/c64.sym", "x.xex"}, "out.dat", "d6502trace: plat/c64.sym: is the file " + plat + ", which the carved image would overwrite\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        for (const auto& [name, text] : inputs) testsupport::writefile(dir + "/" + name, text);
        for (const char* output : {"m.svg", "l.txt", "out.dat"}) std::filesystem::remove(dir + "/" + output);
        std::vector<std::string> argv{D6502TRACE_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testsupport::spawnoptions opt;
        opt.dir = dir;
        opt.stdoutpath = dir + "/" + c.stdoutpath;
        opt.append = true;
        const testsupport::runresult r = testsupport::runprogram(D6502TRACE_BINARY, argv, opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        for (const auto& [name, text] : inputs) EXPECT_EQ(testsupport::readfile(dir + "/" + name), text) << name;
        for (const char* output : {"m.svg", "l.txt"}) EXPECT_FALSE(std::filesystem::exists(dir + "/" + output)) << output;
        EXPECT_EQ(testsupport::readfile(dir + "/out.dat"), "");
    }
    // A pipe is one file as much as a regular one: the carved image would be mixed into the data file.
    const testsupport::runresult piped = testsupport::runprogram(
        "/bin/sh", {"sh", "-c", "cd \"$1\" && \"$0\" --carve /dev/stdout x.xex | wc -c", D6502TRACE_BINARY, dir});
    EXPECT_EQ(piped.out, "0\n");
    EXPECT_EQ(piped.err, "d6502trace: /dev/stdout: is also standard output, where the data file goes\n");
    // A terminal or /dev/null is shared by anything and is no input.
    testsupport::spawnoptions opt;
    opt.dir = dir;
    opt.stdoutpath = "/dev/null";
    EXPECT_EQ(testsupport::runprogram(D6502TRACE_BINARY, {D6502TRACE_BINARY, "-s", "/dev/null", "img.bin"}, opt).status, 0);
    EXPECT_EQ(testsupport::runprogram(D6502TRACE_BINARY, {D6502TRACE_BINARY, "--carve", "/dev/null", "--map", "/dev/null", "x.xex"}, opt).status, 0);
    unsetenv("D6502_PLATFORMS");
    std::filesystem::remove_all(dir);
}

// In memory a file is its name: the fuzzer's runs are held to the same rule.
TEST(tracerobust, outputisaninputinmemory) {
    const std::map<std::string, std::string> files = {{"x.xex", std::string("\xFF\xFF\x00\x20\x02\x20\xA9\x01\x60", 9)}, {"h.dat", "ORG 2000\n"}};
    struct { std::vector<std::string> args; const char* message; } const cases[] = {
        {{"--carve", "x.xex", "x.xex"}, "d6502trace: x.xex: is the file x.xex, which the carved image would overwrite\n"},
        {{"--map", "h.dat", "-d", "h.dat", "x.xex"}, "d6502trace: h.dat: is the file h.dat, which the map would overwrite\n"},
        {{"--carve", "c.bin", "--map", "c.bin", "x.xex"}, "d6502trace: c.bin: is also the --map file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::map<std::string, std::string> written;
        traceio io;
        io.files = &files;
        io.written = &written;
        std::vector<std::string> args{"d6502trace"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(tracerun(args, io), 1);
        EXPECT_EQ(io.err, c.message);
        EXPECT_EQ(io.out, "");
        EXPECT_TRUE(written.empty());
    }
}

// A routine that pulls its return address and then calls a helper: only its two inline bytes are
// data, its own code and the caller's next instruction stay code.
TEST(tracerobust, pullthencall) {
    const std::string image("\x20\x07\x60\x41\x42\xEA\x60\x68\x85\xFB\x68\x85\xFC\x20\x1B\x60"
                            "\xE6\xFB\xE6\xFB\xA5\xFC\x48\xA5\xFB\x48\x60\x60", 28);
    const traced t = trace({"-o", "6000", "p.bin"}, {{"p.bin", image}});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "DATA 6003-6004 8")) << t.out;
    EXPECT_EQ(testsupport::times(t.out, "\nDATA "), 1u) << t.out;
    listedaswritten(image, t.out);
}

// The check every data file of these tests goes through finds each way a listing can differ from
// the file it was made with.
TEST(tracerobust, listingcheckfindsthefaults) {
    const std::string image("\xAD\x34\x12\xEA\x60\x00\x00\x00", 8);  // LDA 1234, NOP, RTS, three zeros
    struct { const char* datafile; const char* problem; } const cases[] = {
        {"ORG 1000\nLABEL 1003 next\nCOMMENTLINE 1003 here\nCOMMENT 1000 load\nDATA 1005-1007 8\n", ""},
        // A name spelt like an address: its equate and its label line are not lines that list bytes.
        {"ORG BEA0\nLABEL BEA0 first\nLABEL BEA3 BEA0\n", ""},
        {"ORG FFFF\nDATA 0005-0007 8\n", "is not the file's ORG FFFF"},
        {"ORG 1000\nDATA 1005-1008 8\n", "the region 1005-1008 runs past the image"},
        {"ORG 1000\nDATA 1001-1002 8\n", "a reader message: Error: missed a data line"},
        {"ORG 1000\nCOMMENTLINE 1001 inside\n", "a reader message: Error: missed a comment line"},
        {"ORG 1000\nCOMMENT 1009 beyond\n", "the comment `beyond' is not in the listing"},
        {"ORG 1000\nLABEL 1003 a b\n", "the line at 1003 has no label `a b' above it"},
        {"ORG 1000\nLABEL 1003 Too many labels\nLABEL 1004 Too many labels\n", "a reader message: duplicate label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datafile);
        const std::string_view text(c.datafile);
        const testsupport::runresult r = testsupport::runwith({"d6502", "image", "data"}, image, &text);
        const std::string problem = testsupport::listingproblem(r.out, c.datafile, image.size());
        if (*c.problem == 0) {
            EXPECT_EQ(problem, "") << r.out;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem << "\n" << r.out;
        }
    }
    // Faults d6502 has no message for: a listing that lost a region's first row or a comment line.
    const std::string listing = "ORG $1000\n*** here\n1000 AD:34 12   LDA:abs    $1234\n1003 EA:\n1004 60:\n1005 00 00 00 \n";
    const std::string datafile = "ORG 1000\nCOMMENTLINE 1000 here\nDATA 1005-1007 8\n";
    EXPECT_EQ(testsupport::listingproblem(listing, datafile, image.size()), "");
    EXPECT_EQ(testsupport::listingproblem(listing.substr(0, listing.find("1005")), datafile, image.size()),
              "the region 1005-1007 has no row that starts at its start");
    EXPECT_EQ(testsupport::listingproblem("ORG $1000\n1005 00 00 00 \n", datafile, image.size()),
              "0 *** lines for 1 COMMENTLINE lines");
}

}  // namespace
