// Names from users' symbol files: the forms read, the lines refused and why, the rules a name must
// follow, and files written to do harm.
#include "trace/names/names.h"
#include "trace/names/symbols.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace d6502;
using namespace std::string_literals;

namespace {

struct parsed {
    std::vector<symbol> out;
    std::string messages;
};

parsed parse(std::string_view text, std::vector<symbol> before = {}) {
    parsed p{std::move(before), {}};
    parsesymbols(text, "f.sym", p.out, p.messages);
    return p;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Whatever a file holds, nothing but printable ASCII reaches the terminal and every name is valid.
void expectsafe(const parsed& p) {
    for (const char c : p.messages) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << static_cast<int>(byte);
    }
    for (const symbol& s : p.out) ASSERT_TRUE(validname(s.name)) << s.name;
    for (const std::string& line : lines(p.messages)) EXPECT_LE(line.size(), 200u) << line;
}

void expectsymbols(const std::vector<symbol>& want, const std::vector<symbol>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(want[i].address, got[i].address);
        EXPECT_EQ(want[i].name, got[i].name);
    }
}

}  // namespace

TEST(validname, edges) {
    const std::string max(maxname, 'n');
    struct { std::string name; bool valid; } const cases[] = {
        {"start", true},
        {"_", true},
        {"_1", true},
        {"b", true},
        {"x1", true},
        {"lda2", true},          // a mnemonic only when the whole name is one
        {"xy", true},
        {max, true},
        {max + "n", false},      // one too long for the listing
        {"", false},
        {"1x", false},
        {"9", false},
        {"lda", false},
        {"Lda", false},
        {"LDA", false},
        {"brk", false},          // the first entry of the table
        {"inc", false},          // the last
        {"a", false},            // the registers, in either case
        {"X", false},
        {"x", false},
        {"y", false},
        {"x%y", false},
        {"a.b", false},
        {"a b", false},
        {"caf\xC3\xA9", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, validname(c.name));
    }
}

TEST(cleanname, nearestvalidname) {
    const std::string max(maxname, 'n'), pad(maxname, '%');
    struct { std::string raw, clean; } const cases[] = {
        {"start", "start"},
        {"_", "_"},                     // valid, so kept as it is
        {"x%y", "x_y"},
        {"a.b", "a_b"},
        {"caf\xC3\xA9", "caf__"},       // one '_' per byte
        {"bell\a", "bell_"},
        {"1abc", "_1abc"},
        {"lda", "_lda"},
        {"Lda", "_Lda"},
        {"x", "_x"},
        {"A", "_A"},
        {max + "n", max},
        {"9" + max, "_9" + max.substr(0, maxname - 2)},  // the '_' counts towards the length
        {"%" + max, "_" + max.substr(0, maxname - 1)},
        {"", ""},
        {"%%", ""},
        {"_%", ""},                     // nothing but underscores would be left
        {"\x01\x02\x7F", ""},
        {pad + "abc", ""},  // the letters lie past the cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const std::string got = cleanname(c.raw);
        EXPECT_EQ(c.clean, got);
        EXPECT_TRUE(got.empty() || validname(got));
    }
}

// The one reader of the tracer's hex addresses takes digits alone: the data file's reader under it
// also takes blanks, a sign, 0x and what follows the digits, which no option or file of the tracer may.
TEST(readaddress, digitsalone) {
    struct { std::string text; numstatus status; std::uint16_t value; } const cases[] = {
        {"C000", numstatus::ok, 0xC000},
        {"c0dE", numstatus::ok, 0xC0DE},
        {"0", numstatus::ok, 0},
        {"000000000FFFF", numstatus::ok, 0xFFFF},  // leading zeros do not count
        {"10000", numstatus::big, 0},
        {"99999999999999999999", numstatus::big, 0},
        {"", numstatus::bad, 0},
        {" C000", numstatus::bad, 0},
        {"C000 ", numstatus::bad, 0},
        {"+C000", numstatus::bad, 0},
        {"-1", numstatus::bad, 0},
        {"0x10", numstatus::bad, 0},
        {"$10", numstatus::bad, 0},
        {"C0G0", numstatus::bad, 0},
        {"C0\0"s + "00", numstatus::bad, 0},  // a NUL does not end the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(escaped(c.text));
        std::uint16_t value = 0x1234;
        EXPECT_EQ(readaddress(c.text, value), c.status);
        EXPECT_EQ(value, c.status == numstatus::ok ? c.value : 0x1234);  // untouched unless read
    }
}

// The one split of a text into lines: a last line without a line feed is a line, and the walk ends
// there (splits of their own once looped forever on such a text).
TEST(eachline, everylineonce) {
    struct { std::string text; std::vector<std::string> lines; } const cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"\n", {""}},
        {"one\r\n", {"one\r"}},  // the line feed alone is taken off
        {"a\0b\nc"s, {"a\0b"s, "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(escaped(c.text));
        std::vector<std::string> got;
        eachline(c.text, [&](std::string_view l) { got.emplace_back(l); });
        EXPECT_EQ(got, c.lines);
    }
}

TEST(parsesymbols, formsread) {
    struct { const char* line; std::uint16_t address; const char* name; } const cases[] = {
        {"al C:C000 .start", 0xC000, "start"},   // a label file of the emulator
        {"al c:c0ff .lower", 0xC0FF, "lower"},
        {"al 00C000 .six", 0xC000, "six"},       // ld65 -Ln: six digits
        {"al C000 .four", 0xC000, "four"},
        {"al 000000 .zero", 0x0000, "zero"},
        {"al C:FFFF .top", 0xFFFF, "top"},
        {"al C000 nodot", 0xC000, "nodot"},
        {"start = $C000", 0xC000, "start"},
        {"start := $C000", 0xC000, "start"},
        {"start EQU $C000", 0xC000, "start"},
        {"start equ $c000", 0xC000, "start"},
        {"start = 49152", 0xC000, "start"},
        {"start = 0xC000", 0xC000, "start"},
        {"start = 0XC000", 0xC000, "start"},
        {"start = 65535", 0xFFFF, "start"},
        {"start = 0", 0x0000, "start"},
        {"start = 007", 0x0007, "start"},        // leading zeros stay decimal
        {"start=$C000", 0xC000, "start"},
        {"start:=$C000", 0xC000, "start"},
        {" \tstart\t=\t$C000\t", 0xC000, "start"},
        {"start = $C000 ; the entry", 0xC000, "start"},
        {"start = $C000;tight", 0xC000, "start"},
        {"al C000 .start ; a comment", 0xC000, "start"},
        {"start = $C000\r", 0xC000, "start"},     // CR LF line ends
        {"al = $C000", 0xC000, "al"},             // an equate whose name is the label keyword
        {"equ = 1", 0x0001, "equ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const parsed p = parse(c.line);
        EXPECT_EQ("", p.messages);
        ASSERT_EQ(1u, p.out.size());
        EXPECT_EQ(c.address, p.out[0].address);
        EXPECT_EQ(c.name, p.out[0].name);
    }
}

TEST(parsesymbols, silentlyskipped) {
    const char* const cases[] = {"", "   ", "\t", "\r", "; a comment", "# a comment", "  ; indented",
                                 "\t# indented", ";start = $C000"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const parsed p = parse(c);
        EXPECT_EQ("", p.messages);
        EXPECT_TRUE(p.out.empty());
    }
}

TEST(parsesymbols, linesrefused) {
    struct { std::string line, message; } const cases[] = {
        {"garbage", "not a label or equate: `garbage'"},
        {"start", "not a label or equate: `start'"},
        {"start =", "not a label or equate: `start ='"},
        {"start = ; none", "not a label or equate: `start = ; none'"},
        {"= $C000", "not a label or equate: `= $C000'"},
        {"start EQU", "not a label or equate: `start EQU'"},
        {"start EQU$C000", "not a label or equate: `start EQU$C000'"},
        {"start $C000", "not a label or equate: `start $C000'"},
        {"al C000", "not a label or equate: `al C000'"},
        {"al C000 .", "not a label or equate: `al C000 .'"},
        {"al C000 .a b", "not a label or equate: `al C000 .a b'"},
        {"al", "not a label or equate: `al'"},
        {"start = $10000", "value `$10000' is beyond FFFF"},
        {"start = 65536", "value `65536' is beyond FFFF"},
        {"start = 99999999999999999999999", "value `99999999999999999999999' is beyond FFFF"},
        {"start = $C0G0", "value `$C0G0' is not a number"},
        {"start = $", "value `$' is not a number"},
        {"start = 0x", "value `0x' is not a number"},
        {"start = -1", "value `-1' is not a number"},
        {"start = C000", "value `C000' is not a number"},  // hex needs its prefix here
        {"start = $C000 + 1", "value `$C000 + 1' is not a number"},
        {"al C:10000 .big", "address `10000' is beyond FFFF"},
        {"al 8:0300 .drive", "label of memory space `8:'; only C: is read"},
        {"al C:C0G0 .x", "address `C0G0' is not a number"},
        {"al C: .x", "address `' is not a number"},
        {"al C000 .@loop", "name `@loop' is a local label; skipped"},
        {"%% = 1", "name `%%' has no letter or digit; skipped"},
        {"al C000 .\x01", "name `\\x01' has no letter or digit; skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const parsed p = parse(c.line);
        EXPECT_EQ("f.sym:1: " + c.message + "\n", p.messages);
        EXPECT_TRUE(p.out.empty());
    }
}

TEST(parsesymbols, namescleaned) {
    const std::string max(maxname, 'n');
    struct { std::string line, name, message; } const cases[] = {
        {"x%y = $C000", "x_y", "name `x%y' is not an assembler name; used as `x_y'"},
        {"al C000 .a.b", "a_b", "name `a.b' is not an assembler name; used as `a_b'"},
        {"lda = $C000", "_lda", "name `lda' is not an assembler name; used as `_lda'"},
        {"X = 1", "_X", "name `X' is not an assembler name; used as `_X'"},
        {"1st = 1", "_1st", "name `1st' is not an assembler name; used as `_1st'"},
        {"bell\a = 1", "bell_", "name `bell\\x07' is not an assembler name; used as `bell_'"},
        {"\x1B[31mred = 1", "__31mred", "name `\\x1B[31mred' is not an assembler name; used as `__31mred'"},
        {"caf\xC3\xA9 = 1", "caf__", "name `caf\\xC3\\xA9' is not an assembler name; used as `caf__'"},
        {"back\\slash = 1", "back_slash", "name `back\\\\slash' is not an assembler name; used as `back_slash'"},
        {max + "xyz = 1", max, "name `" + max + "xyz' is longer than 39 characters; cut to `" + max + "'"},
        {"9" + max + " = 1", "_9" + max.substr(2),
         "name `9" + max + "' is not an assembler name; used as `_9" + max.substr(2) + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const parsed p = parse(c.line);
        EXPECT_EQ("f.sym:1: " + c.message + "\n", p.messages);
        ASSERT_EQ(1u, p.out.size());
        EXPECT_EQ(c.name, p.out[0].name);
    }
}

TEST(parsesymbols, duplicatesandsharedaddresses) {
    const parsed p = parse("start = $C000\n"
                           "start = $C000\n"   // the same again: ld65 writes that, nothing new
                           "start = $D000\n"
                           "other = $C000\n"   // a second name for one address is kept
                           "x%y = 1\n"
                           "x_y = 2\n"         // clashes with the cleaned name
                           "init = $2000\n"    // read from an earlier file
                           "Start = $E000\n",  // names are case-sensitive
                           {{0x1000, "init"}});
    EXPECT_EQ("f.sym:3: name `start' already read as C000; skipped\n"
              "f.sym:5: name `x%y' is not an assembler name; used as `x_y'\n"
              "f.sym:6: name `x_y' already read as 0001; skipped\n"
              "f.sym:7: name `init' already read as 1000; skipped\n",
              p.messages);
    const std::vector<symbol> want = {
        {0x1000, "init"}, {0xC000, "start"}, {0xC000, "other"}, {0x0001, "x_y"}, {0xE000, "Start"}};
    expectsymbols(want, p.out);
}

// The real output of ld65 -Ln for a small program built with -g: the same symbol twice, a cheap
// local label, the linker's own symbols; CR LF as a copy on another system would have it.
TEST(parsesymbols, ld65labelfile) {
    const parsed p = parse("al 001007 .__BSS_LOAD__\r\n"
                           "al 000000 .__BSS_SIZE__\r\n"
                           "al 001000 .start\r\n"
                           "al 001006 .inner\r\n"
                           "al 001006 .foo\r\n"
                           "al 001005 .@local\r\n"
                           "al 001002 .loop\r\n"
                           "al 001000 .start\r\n");
    EXPECT_EQ("f.sym:6: name `@local' is a local label; skipped\n", p.messages);
    const std::vector<symbol> want = {
        {0x1000, "start"}, {0x1006, "inner"}, {0x1006, "foo"}, {0x1002, "loop"}, {0x1007, "__BSS_LOAD__"}};
    expectsymbols(want, p.out);
}

// A linker's symbol is the last name of its address, and its sizes and counts are no names at all;
// names that only look like one keep their place.
TEST(parsesymbols, linkersymbols) {
    struct { const char* text; std::vector<symbol> want; } const cases[] = {
        {"__BSS_LOAD__ = $1007\nend = $1007\n", {{0x1007, "end"}, {0x1007, "__BSS_LOAD__"}}},
        {"__STACKSIZE__ = $0800\n__CONSTRUCTOR_COUNT__ = 0\n__ZP_FILEOFFS__ = 0\n__CODE_SIZE__ = $20\n", {}},
        {"__CODE_RUN__ = $0801\nmain = $0900\n", {{0x0900, "main"}, {0x0801, "__CODE_RUN__"}}},
        {"_CODE_SIZE__ = 1\nsize__ = 2\n__SIZE = 3\n", {{0x0001, "_CODE_SIZE__"}, {0x0002, "size__"}, {0x0003, "__SIZE"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const parsed p = parse(c.text);
        EXPECT_EQ("", p.messages);
        expectsymbols(c.want, p.out);
    }
}

TEST(parsesymbols, linenumbersandlastline) {
    const parsed p = parse("; header\n\ngood = 1\nbad\r\ngood2 = 2\nalso bad");
    EXPECT_EQ("f.sym:4: not a label or equate: `bad'\n"
              "f.sym:6: not a label or equate: `also bad'\n",
              p.messages);
    EXPECT_EQ(2u, p.out.size());
}

TEST(parsesymbols, messagescapped) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "not a symbol\n";
    const parsed p = parse(text);
    const std::vector<std::string> got = lines(p.messages);
    ASSERT_EQ(maxreports + 1, got.size());
    EXPECT_EQ("f.sym:1: not a label or equate: `not a symbol'", got[0]);
    EXPECT_EQ("f.sym:20: not a label or equate: `not a symbol'", got[maxreports - 1]);
    EXPECT_EQ("f.sym: 99980 more lines with problems not shown", got[maxreports]);
    EXPECT_TRUE(p.out.empty());

    // Each text has its own count.
    std::vector<symbol> out;
    std::string messages;
    parsesymbols("bad\n", "one.sym", out, messages);
    parsesymbols("bad\n", "two.sym", out, messages);
    EXPECT_EQ("one.sym:1: not a label or equate: `bad'\ntwo.sym:1: not a label or equate: `bad'\n", messages);
}

TEST(parsesymbols, manynames) {
    // Distinct names by the hundred thousand: a duplicate test that scans would take minutes here.
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "n" + std::to_string(i) + " = " + std::to_string(i % 65536) + "\n";
    const parsed p = parse(text);
    EXPECT_EQ("", p.messages);
    ASSERT_EQ(100000u, p.out.size());
    EXPECT_EQ("n99999", p.out.back().name);
    EXPECT_EQ(99999 % 65536, p.out.back().address);
}

TEST(parsesymbols, hostiletext) {
    const std::string mb(1 << 20, 'a');
    std::string garbage;
    std::uint32_t seed = 1;
    for (int i = 0; i < (1 << 20); ++i) {
        seed = seed * 1103515245 + 12345;
        garbage += static_cast<char>(seed >> 16);
    }
    // Garbage shaped like lines the reader takes apart, so that the name paths see it too.
    std::string shaped;
    for (std::size_t i = 0; i + 64 <= garbage.size() && i < 64 * 4000; i += 64)
        shaped += (i % 128 ? "al C000 ." : "") + garbage.substr(i, 48) + (i % 128 ? "\n" : " = 1\n");

    struct { const char* what; std::string text; } const cases[] = {
        {"a 1 MB name", mb + " = $C000\n"},
        {"a 1 MB line of one word", mb},
        {"a 1 MB value", "big = $" + mb},
        {"1 MB of binary garbage", garbage},
        {"garbage in the name fields", shaped},
        {"terminal escapes", "\x1B]0;title\x07 = 1\n\x1B[2J\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const parsed p = parse(c.text);
        expectsafe(p);
        EXPECT_LE(lines(p.messages).size(), maxreports + 1);
    }

    const parsed longname = parse(mb + " = $C000\n");
    ASSERT_EQ(1u, longname.out.size());
    EXPECT_EQ(std::string(maxname, 'a'), longname.out[0].name);
}

namespace {

// A file of its own under the temporary directory, removed at the end of the test.
struct tempfile {
    std::string path;
    explicit tempfile(std::string_view contents) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/symbolsXXXXXX";
        const int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        path = pattern;
        EXPECT_EQ(static_cast<ssize_t>(contents.size()), write(fd, contents.data(), contents.size()));
        close(fd);
    }
    ~tempfile() { unlink(path.c_str()); }
};

}  // namespace

TEST(readsymbols, readsafile) {
    // A NUL byte must not end the text early.
    const tempfile f(std::string("one = 1\r\n\0 = 2\ntwo = 2\n", 23));
    std::vector<symbol> out;
    std::string messages;
    EXPECT_TRUE(readsymbols(f.path, out, messages));
    EXPECT_EQ(f.path + ":2: name `\\x00' has no letter or digit; skipped\n", messages);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ("two", out[1].name);
}

TEST(readsymbols, failures) {
    struct { std::string path, message; } const cases[] = {
        {"/nonexistent/none.sym", "d6502trace: /nonexistent/none.sym: No such file or directory\n"},
        {D6502_PLATFORMS, std::string("d6502trace: ") + D6502_PLATFORMS + ": Is a directory\n"},
        {"", "d6502trace: : No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<symbol> out = {{0x1000, "kept"}};
        std::string messages = "earlier\n";
        EXPECT_FALSE(readsymbols(c.path, out, messages));
        EXPECT_EQ("earlier\n" + c.message, messages);
        EXPECT_EQ(1u, out.size());
    }
}

TEST(readsymbols, shippedc64file) {
    const std::string path = std::string(D6502_PLATFORMS) + "/c64.sym";
    std::vector<symbol> out;
    std::string messages;
    ASSERT_TRUE(readsymbols(path, out, messages));
    EXPECT_EQ("", messages);

    // Every line that is not blank or a comment gives one name: none is dropped as a repeat.
    std::ifstream in(path);
    std::size_t entries = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';') ++entries;
    EXPECT_EQ(entries, out.size());

    const std::pair<std::uint16_t, const char*> known[] = {{0xFFD2, "CHROUT"}, {0xFFCF, "CHRIN"},
                                                           {0xFF81, "CINT"}, {0xD020, "EXTCOL"},
                                                           {0xD021, "BGCOL0"}, {0xD418, "SIGVOL"}};
    for (const auto& [address, name] : known) {
        SCOPED_TRACE(name);
        bool found = false;
        for (const symbol& s : out) found = found || (s.name == name && s.address == address);
        EXPECT_TRUE(found);
    }
}
