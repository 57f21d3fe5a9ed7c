// The machines: their symbol files read cleanly, and a small program of each, assembled here,
// comes out of d6502trace --platform with its code found and its text decoded in the comments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "trace/platforms/platforms.h"
#include "trace/names/symbols.h"
#include "trace/cli/tracer.h"
#include "tracerun.h"

using namespace d6502;

namespace {

// The directory is fixed at build time by a macro. The environment variable of the same name takes
// its place at run time, which directoryfromtheenvironment checks.
const std::string platformsdir = D6502_PLATFORMS;

std::string upper(std::string s) {
    // toupper is undefined for a negative value other than EOF, and a char above 7F may be
    // negative, so it goes through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ;@INLINE ADDR ASCIIZ|COUNT N|LENGTH|HIBIT or ;@NORETURN ADDR, one blank between the words, the
// address in 1 to 4 hex digits in upper case. (Written out: GCC 12's <regex> does not compile with
// the sanitizers in an optimised build.)
bool exactdirective(const std::string& line) {
    // The words are split at single blanks, so a second blank in a row leaves an empty word.
    // `;@INLINE FF7D  ASCIIZ' gives four words with w[2] empty, and the checks below refuse it. A
    // blank at the end of the line adds an empty last word in the same way.
    std::vector<std::string> w;
    for (std::size_t at = 0;;) {
        const std::size_t blank = line.find(' ', at);
        w.push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos) break;
        at = blank + 1;
    }
    const auto address = [](const std::string& a) {
        return !a.empty() && a.size() <= 4 && a.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    };
    // A leading zero is refused, so neither 0 nor 03 is a count.
    const auto count = [](const std::string& n) {
        return !n.empty() && n[0] != '0' && n.find_first_not_of("0123456789") == std::string::npos;
    };
    // The loop above pushes at least one word, even for an empty line, so w[0] exists. The number
    // of words is checked before w[1] or w[3] is read, and that order has to stay.
    if (w[0] == ";@NORETURN") return w.size() == 2 && address(w[1]);
    if (w[0] != ";@INLINE" || w.size() < 3 || !address(w[1])) return false;
    if (w[2] == "COUNT") return w.size() == 4 && count(w[3]);
    return w.size() == 3 && (w[2] == "ASCIIZ" || w[2] == "LENGTH" || w[2] == "HIBIT");
}

using tracetest::has;
using tracetest::trace;
using tracetest::traced;

}  // namespace

// Each file: no line the reader refuses, names that 64tass (which ignores case) cannot confuse, and
// directives for the analysis in their exact form, each on an address the file names.
TEST(platformfiles, readcleanly) {
    struct { const char* name; std::vector<std::string> directives; } const cases[] = {
        {"c64", {}},
        {"c128", {";@INLINE FF7D ASCIIZ", ";@NORETURN FF4D", ";@NORETURN FF71"}},
        {"vic20", {}},
        {"pet", {}},
        {"apple2", {";@NORETURN 03D0", ";@NORETURN 03D3", ";@INLINE BF00 COUNT 3", ";@NORETURN FF59", ";@NORETURN FF65",
                    ";@NORETURN FF69"}},
        {"atari8", {";@NORETURN E474", ";@NORETURN E477"}},
        {"atari2600", {}},
        {"nes", {}},
        {"bbc", {}},
    };
    // A platform added to the table without a row here stops the test at once, since the loop
    // below runs over the rows and would pass it by.
    ASSERT_EQ(std::size(cases), platforms().size()) << "a platform without a row here";
    // Each of these breaks one rule of exactdirective: lower case in the address, two blanks, a
    // count with a leading zero, five digits. They show that the check is strict before the files
    // are held to it.
    for (const char* loose : {";@INLINE ff7d ASCIIZ", ";@INLINE FF7D  ASCIIZ", ";@INLINE FF7D COUNT 03", ";@NORETURN 12345"})
        EXPECT_FALSE(exactdirective(loose)) << loose;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(findplatform(c.name), nullptr);
        const std::string text = testsupport::readfile(platformsdir + "/" + c.name + ".sym");
        ASSERT_FALSE(text.empty());
        std::vector<symbol> names;
        std::string messages;
        parsesymbols(text, c.name, names, messages);
        EXPECT_EQ(messages, "");
        EXPECT_GT(names.size(), 10u);
        std::set<std::string> seen;
        std::set<std::uint16_t> named;
        for (const symbol& s : names) {
            // insert reports false in second when the name is in the set already. The set holds
            // the names in upper case, so Foo and FOO collide here as they would in an assembler
            // that ignores case.
            EXPECT_TRUE(seen.insert(upper(s.name)).second) << s.name << " twice when case is ignored";
            named.insert(s.address);
        }
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with(";@")) continue;
            found.push_back(line);
            EXPECT_TRUE(exactdirective(line)) << line;
            // The address is what stands between the first and the second blank. In `;@INLINE FF7D
            // ASCIIZ' the blanks are at 8 and 13, so 13 - 8 - 1 = 4 characters are taken from 9. A
            // ;@NORETURN line has no second blank: find gives npos, the count becomes huge, and
            // substr stops at the end of the line.
            const std::string addr = line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1);
            EXPECT_TRUE(named.count(static_cast<std::uint16_t>(std::stoul(addr, nullptr, 16)))) << line << ": no name there";
        }
        // The vectors are compared in order, so a row must list its directives in the order of the
        // file, and a directive added to a file needs its entry in the row.
        EXPECT_EQ(found, c.directives);
    }
}

TEST(platformoption, listandrefusals) {
    const traced list = trace({"--platform", "list"}, {});
    EXPECT_EQ(list.status, 0);
    // The blank after the name makes the whole end of the name count: a longer name that merely
    // begins with it does not match. The count of newlines below then leaves room for one line per
    // platform and nothing more.
    for (const platform& p : platforms()) EXPECT_NE(list.out.find(std::string(p.name) + " "), std::string::npos) << p.name;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), static_cast<std::ptrdiff_t>(platforms().size()));

    // The file exists and holds a lone RTS, so the refusals below come from the option's value and
    // not from the input.
    const std::map<std::string, std::string> files{{"a.bin", "\x60"}};
    struct { std::vector<std::string> args; std::string message; } const cases[] = {
        {{"--platform", "zx81", "a.bin"}, "d6502trace: --platform: no machine `zx81'; --platform list names them"},
        {{"--text", "ebcdic", "a.bin"}, "d6502trace: --text: `ebcdic' is none of ascii, petscii, screen, highbit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const traced t = trace(c.args, files);
        EXPECT_EQ(t.status, 2);
        // rfind with position 0 matches at the start or not at all. The message must come first in
        // the error output, and more may follow it.
        EXPECT_EQ(t.err.rfind(c.message + "\n", 0), 0u) << t.err;
    }
}

// Where the machine loads a raw image, and the encoding tried first, as the platform sets them.
TEST(platformoption, loadconventions) {
    const std::vector<std::uint8_t> c64cart = {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, '8', '0'};
    const std::vector<std::uint8_t> vic20cart = {0x09, 0xA0, 0x0C, 0xA0, 'A', '0', 0xC3, 0xC2, 0xCD};
    // An org of -1 means that the platform sets no address for such a file. A 2600 image ends at
    // FFFF: 10000 - 1000 = F000 for 4096 bytes, 10000 - 800 = F800 for 2048, and 8192 bytes get
    // none. A cartridge header counts on its own machine alone, so the VIC-20's gives -1 on the
    // C64, and so does the C64's with its last byte cut off.
    struct { const char* name; std::vector<std::uint8_t> file; std::int32_t org; const char* text; } const cases[] = {
        {"atari2600", std::vector<std::uint8_t>(4096), 0xF000, "ascii"},
        {"atari2600", std::vector<std::uint8_t>(2048), 0xF800, "ascii"},
        {"atari2600", std::vector<std::uint8_t>(8192), -1, "ascii"},
        {"bbc", std::vector<std::uint8_t>(16384), 0x8000, "ascii"},
        {"bbc", std::vector<std::uint8_t>(8192), -1, "ascii"},
        {"apple2", std::vector<std::uint8_t>(100), -1, "highbit"},
        {"c64", c64cart, 0x8000, "petscii"},
        {"c64", vic20cart, -1, "petscii"},
        {"c64", std::vector<std::uint8_t>(c64cart.begin(), c64cart.end() - 1), -1, "petscii"},
        {"vic20", vic20cart, 0xA000, "petscii"},
        {"nes", std::vector<std::uint8_t>(100), -1, "ascii"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.file.size()));
        const platform* p = findplatform(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(rawstart(*p, c.file), c.org);
        // want has no value until encodingnamed fills it, so the ASSERT has to stop the test
        // before the comparison below reads it.
        encoding want;
        ASSERT_TRUE(encodingnamed(c.text, want));
        EXPECT_EQ(static_cast<int>(p->text), static_cast<int>(want));
    }
}

// A C64 cartridge is no .prg: at 8000, entered at its cold and warm start.
TEST(platformoption, cartridge) {
    // The length is given because the code holds a zero byte, which would end a plain C string: 9
    // bytes of header and 7 of code make 16. The "80" is a literal of its own, as its digits would
    // otherwise be read as part of the escape before it. The header's first two words are 8009 and
    // 800C: the SEI right after the header, and the STA $D020 three bytes on.
    std::string cart("\x09\x80\x0C\x80\xC3\xC2\xCD" "80" "\x78\xA9\x00\x8D\x20\xD0\x60", 16);
    cart.resize(8192, '\xFF');
    const traced t = trace({"--platform", "c64", "cart.bin"}, {{"cart.bin", cart}});
    ASSERT_EQ(t.status, 0) << t.err;
    for (const char* line : {"ORG 8000", "LABEL 8009 coldstart", "LABEL 800C warmstart", "LABEL D020 EXTCOL"})
        EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
}

namespace {

// A program of tests/trace/platforms assembled and linked at its address: the bytes and its labels.
struct built {
    // The bytes are as ld65 wrote them, without a file header; wrapped() adds that.
    std::string bytes;
    std::map<std::string, std::uint16_t> labels;
};

bool assemble(const std::string& stem, const char* target, unsigned start, built& out) {
    // The process number and the stem keep test processes that run side by side out of each
    // other's files.
    const std::string dir = testing::TempDir() + "d6502platform-" + std::to_string(getpid()) + "-" + stem;
    std::filesystem::create_directories(dir);
    const std::string src = std::string(D6502_PLATFORM_SOURCES) + "/" + stem + ".s";
    const std::string obj = dir + "/p.o", bin = dir + "/p.bin", lbl = dir + "/p.lbl";
    // With -g the object file carries the local labels too, so that ld65 can write them to the
    // label file. Without it the lookups of codestart, greeting and the like would depend on what
    // the source exports.
    testsupport::runresult a = testsupport::runprogram(D6502_CA65, {"ca65", "-g", "-t", target, "-o", obj, src});
    // These are EXPECTs because an ASSERT returns without a value and so needs a void function.
    // After a failure the run goes on to the clean-up, and the result at the end tells the caller.
    EXPECT_EQ(a.status, 0) << a.err;
    // The link is for target none whatever the machine: ca65's target decides how strings are
    // encoded, while the load address comes from -S and the header from wrapped().
    testsupport::runresult l = testsupport::runprogram(
        D6502_LD65, {"ld65", "-t", "none", "-S", std::to_string(start), "-o", bin, "-Ln", lbl, obj});
    EXPECT_EQ(l.status, 0) << l.err;
    out.bytes = testsupport::readfile(bin);
    std::vector<symbol> syms;
    std::string messages;
    // ld65's label file goes through the same reader as the platforms' symbol files. If a name
    // occurs twice, the last address stays in the map.
    parsesymbols(testsupport::readfile(lbl), lbl, syms, messages);
    for (const symbol& s : syms) out.labels[s.name] = s.address;
    std::filesystem::remove_all(dir);
    return a.status == 0 && l.status == 0 && !out.bytes.empty();
}

// The low byte comes first: 0801 gives 01 08. The braces build a string of exactly two characters,
// so a zero byte stays in it, as in 00 20 for 2000.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

enum class wrap { prg, apple, xex, nes, raw };

std::string wrapped(wrap w, const std::string& bytes, unsigned start) {
    switch (w) {
    case wrap::prg: return le16(start) + bytes;
    case wrap::apple: return le16(start) + le16(static_cast<unsigned>(bytes.size())) + bytes;
    case wrap::xex:
        // The first segment gives its first and last address, the last one included, hence the -
        // 1: 100 hex bytes at 2000 are 2000-20FF. The second segment is the two bytes at
        // 02E0-02E1, the run address, which is set to the program's start.
        return "\xFF\xFF" + le16(start) + le16(start + static_cast<unsigned>(bytes.size()) - 1) + bytes + le16(0x02E0) +
               le16(0x02E1) + le16(start);
    // The iNES header is 16 bytes, and the explicit lengths keep its zeros. Its fifth byte states
    // one bank of 16 KB, which from C000 reaches to FFFF.
    case wrap::nes: return std::string("NES\x1A\x01\x00\x00\x00", 8) + std::string(8, '\0') + bytes;
    case wrap::raw: return bytes;
    }
    // Each enumerator returns in the switch; this line gives a result for a value outside the
    // enumeration.
    return bytes;
}

struct program {
    // The stem serves twice: as the name of the source file for assemble() and as the machine's
    // name for --platform. It must therefore match both.
    const char* stem;
    const char* target;  // of ca65: the charmap of the machine's strings
    unsigned start;
    // A raw program carries no address in its file and the test passes none, so the platform's
    // rule for raw images has to arrive at start by itself. The length of the linked image matters
    // there, as loadconventions shows.
    wrap how;
    const char* file;
    // The comment is written as the data file shows it, with its quotes and with escapes such as
    // \n spelled out.
    std::vector<std::pair<const char*, const char*>> texts;  // label, the comment there
    std::vector<const char*> names;                         // LABEL lines of the machine's names
};

const program programs[] = {
    {"c64", "c64", 0x0801, wrap::prg, "hello.prg",
     {{"greeting", "\"Hello, world!\\n\""}, {"title", "\"READY PLAYER ONE\""}}, {"LABEL FFD2 CHROUT"}},
    {"c128", "c128", 0x1C01, wrap::prg, "hello.prg", {{"greeting", "\"Commodore 128 ready\\n\""}},
     {"LABEL FFD2 CHROUT", "LABEL FF7D PRIMM"}},
    {"vic20", "vic20", 0x1001, wrap::prg, "hello.prg", {{"greeting", "\"\\x93Hello, VIC\\n\""}, {"title", "\"PRESS FIRE\""}},
     {"LABEL FFD2 CHROUT"}},
    {"pet", "pet", 0x0401, wrap::prg, "hello.prg",
     {{"greeting", "\"Hello from the PET\\n\""}, {"title", "\"COMMODORE BASIC\""}}, {"LABEL FFD2 CHROUT"}},
    {"apple2", "none", 0x6000, wrap::apple, "hello", {{"hello", "\"HELLO, APPLE\\n\""}}, {"LABEL FDED COUT", "LABEL BF00 MLI"}},
    {"atari8", "none", 0x2000, wrap::xex, "hello.xex", {{"greeting", "\"Hello, Atari\""}},
     {"LABEL 02C6 COLOR2", "LABEL D01F CONSOL"}},
    {"atari2600", "none", 0xF000, wrap::raw, "cart.bin", {{"title", "\"SCORE\""}}, {"LABEL 0282 SWCHB"}},
    {"nes", "none", 0xC000, wrap::nes, "hello.nes", {{"greeting", "\"Hello, NES\""}},
     {"LABEL 2002 PPUSTATUS", "LABEL 2007 PPUDATA", "LABEL 4017 JOY2"}},
    {"bbc", "none", 0x8000, wrap::raw, "rom.bin", {{"helpline", "\"Test ROM 1.00\\r\\n\""}}, {"LABEL FFEE OSWRCH"}},
};

struct region {
    // Both ends belong to the region, as in the data file: C00E-C014 is seven bytes.
    unsigned start, end;
};

std::vector<region> regionsof(const std::string& datafile) {
    std::vector<region> out;
    std::istringstream in(datafile);
    for (std::string line; std::getline(in, line);) {
        unsigned s, e;
        // sscanf returns 2 when both addresses were read, and s and e are used in that case alone.
        // What follows the second address is ignored, so `DATA C00E-C014 8' gives C00E and C014.
        // Lines of other kinds are passed over.
        if (std::sscanf(line.c_str(), "DATA %4X-%4X", &s, &e) == 2 || std::sscanf(line.c_str(), "ASCII %4X-%4X", &s, &e) == 2)
            out.push_back({s, e});
    }
    return out;
}

}  // namespace

TEST(platformprograms, codeandtext) {
    if (std::string(D6502_CA65).empty() || std::string(D6502_LD65).empty()) GTEST_SKIP() << "ca65 or ld65 is not installed";
    // As in readcleanly, a new platform needs a program here before the test passes.
    ASSERT_EQ(std::size(programs), platforms().size());
    for (const program& p : programs) {
        SCOPED_TRACE(p.stem);
        built b;
        ASSERT_TRUE(assemble(p.stem, p.target, p.start, b));
        const std::string file = wrapped(p.how, b.bytes, p.start);
        const traced t = trace({"--platform", p.stem, "--carve", "carved", p.file}, {{p.file, file}});
        ASSERT_EQ(t.status, 0) << t.err;
        for (const auto& [label, shown] : p.texts) {
            // The label is looked up before operator[] uses it, since that would add a missing one
            // with address 0 and the failure would then speak of a comment at 0000.
            ASSERT_TRUE(b.labels.count(label)) << label;
            EXPECT_TRUE(has(t.out, "COMMENT " + testsupport::hex4(b.labels[label]) + " " + shown)) << label << " in\n" << t.out;
        }
        for (const char* line : p.names) EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
        // All the code is code: no region reaches into it.
        const unsigned from = b.labels.at("codestart"), to = b.labels.at("codeend");
        for (const region& r : regionsof(t.out))
            EXPECT_TRUE(r.end < from || r.start >= to) << testsupport::hex4(r.start) << "-" << testsupport::hex4(r.end);
        // d6502 takes the data file whole on the image it describes.
        const auto carved = t.written.find("carved");
        ASSERT_NE(carved, t.written.end());
        std::string_view data(t.out);
        // The image is the carved one, not the wrapped file, whose header is no part of the bytes
        // at start. data only refers to the text in t.out, so t has to outlive this call.
        const testsupport::runresult r = testsupport::runwith({"d6502", "image", "data"}, carved->second, &data);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::firstreadermessage(r.out, t.out), "");
    }
}

// The ROM calls that take inline data: the bytes after the JSR are data (the C128's PRIMM text in a
// comment) and the code goes on after them. Needs the analysis to read the platform files' ;@INLINE
// lines; enable it with that.
TEST(platformprograms, inlinedata) {
    if (std::string(D6502_CA65).empty() || std::string(D6502_LD65).empty()) GTEST_SKIP() << "ca65 or ld65 is not installed";
    struct { const char* stem; const char* inlinelabel; const char* comment; } const cases[] = {
        {"c128", "inlinetext", "\"Written in 80 columns\\n\""},
        {"apple2", "inlinebytes", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        // The rows of programs are reused, so that start address and header stay the same as in
        // codeandtext. A stem without a row leaves p null and stops the test.
        const program* p = nullptr;
        for (const program& q : programs)
            if (std::string(q.stem) == c.stem) p = &q;
        ASSERT_NE(p, nullptr);
        built b;
        ASSERT_TRUE(assemble(p->stem, p->target, p->start, b));
        const traced t = trace({"--platform", p->stem, p->file}, {{p->file, wrapped(p->how, b.bytes, p->start)}});
        ASSERT_EQ(t.status, 0) << t.err;
        const std::string at = testsupport::hex4(b.labels.at(c.inlinelabel));
        // The region has to begin exactly at the label, but either kind will do: text that is
        // plain ASCII may come out as ASCII, other bytes as DATA.
        EXPECT_TRUE(t.out.find("DATA " + at + "-") != std::string::npos || t.out.find("ASCII " + at + "-") != std::string::npos)
            << t.out;
        // The Apple's inline bytes are parameters of the call and not text, so its row has no
        // comment to look for.
        if (c.comment) {
            EXPECT_TRUE(has(t.out, "COMMENT " + at + " " + c.comment)) << t.out;
        }
        const unsigned after = b.labels.at("afterprimm");
        // No region may hold the first byte after the inline data. One that ends at after - 1
        // passes, one that runs a byte too far fails.
        for (const region& r : regionsof(t.out)) EXPECT_TRUE(r.end < after || r.start > after) << t.out;
    }
}

// Text in the data file: ASCII where d6502 can show the bytes, else DATA with the text in a comment
// of at most 79 characters, and a comment of the hints' own at that address wins.
TEST(textregions, inthedatafile) {
    // C000: LDX #0; LDA C00E,X; BEQ +6; STA $0400,X; INX; BNE -11; RTS; the text at C00E.
    const std::string code = std::string("\xA2\x00\xBD\x0E\xC0\xF0\x06\x9D\x00\x04\xE8\xD0\xF5\x60", 14);
    std::string longtext;
    // This makes 120 characters, more than a comment can hold. The expected line shows twelve
    // times "Hello " and "He", 74 characters, which with two quotes and three dots is exactly 79.
    for (int i = 0; i < 20; ++i) longtext += "\xC8\x45\x4C\x4C\x4F ";  // "Hello " in PETSCII
    // The ASCII region ends before the closing zero: five bytes, C00E-C012. The DATA region
    // includes it: seven bytes with the carriage return and the zero, C00E-C014. The entries of
    // absent are searched for anywhere in the output, so `COMMENT C00E' rules out a comment of any
    // wording at that address.
    struct { const char* why; std::string text; std::vector<std::string> args; std::string hints; std::vector<std::string> lines;
             std::vector<std::string> absent; } const cases[] = {
        {"printable ASCII", std::string("Hello\0", 6), {}, "", {"ASCII C00E-C012 5"}, {"COMMENT C00E"}},
        {"PETSCII", std::string("\xC8\x45\x4C\x4C\x4F\x0D\x00", 7), {"--text", "petscii"}, "",
         {"DATA C00E-C014 8", "COMMENT C00E \"Hello\\n\""}, {}},
        {"cut to fit", longtext + std::string(1, '\0'), {"--text", "petscii"}, "",
         {"COMMENT C00E \"Hello Hello Hello Hello Hello Hello Hello Hello Hello Hello Hello Hello He\"..."}, {}},
        {"the hints' comment wins", std::string("\xC8\x45\x4C\x4C\x4F\x00", 6), {"--text", "petscii", "-d", "h.dat"},
         "ORG C000\nCOMMENT C00E mine\n", {"COMMENT C00E mine"}, {"COMMENT C00E \"Hello\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "C000", "t.bin"});
        // h.dat is supplied in each case but is named by -d in the last one alone; elsewhere it is
        // empty.
        const traced t = trace(args, {{"t.bin", code + c.text}, {"h.dat", c.hints}});
        ASSERT_EQ(t.status, 0) << t.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(has(t.out, line)) << line << " not in\n" << t.out;
        for (const std::string& line : c.absent) EXPECT_EQ(t.out.find(line), std::string::npos) << line << " in\n" << t.out;
        std::istringstream in(t.out);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("COMMENT ")) {
                // 13 is the length of what precedes the text: "COMMENT " is 8, the address 4, and
                // the blank after it 1.
                EXPECT_LE(line.size() - 13, 79u) << line;
            }
        std::string_view data(t.out);
        const testsupport::runresult r = testsupport::runwith({"d6502", "image", "data"}, code + c.text, &data);
        EXPECT_EQ(testsupport::firstreadermessage(r.out, t.out), "");
    }
}

// D6502_PLATFORMS points at another directory of platform files; a file missing there stops the run.
TEST(platformoption, directoryfromtheenvironment) {
    const std::string dir = testing::TempDir() + "d6502platforms-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // The name differs from the CHROUT of the source tree's file, so finding it in the output
    // proves which file was read.
    testsupport::writefile(dir + "/c64.sym", "MYCHROUT = $FFD2\n");
    ASSERT_EQ(setenv("D6502_PLATFORMS", dir.c_str(), 1), 0);
    // The four bytes are JSR $FFD2 and RTS, so the call goes to the very address that the file
    // above names.
    const std::map<std::string, std::string> files{{"call.bin", std::string("\x20\xD2\xFF\x60", 4)}};
    const traced own = trace({"--platform", "c64", "--raw", "call.bin"}, files);
    const traced missing = trace({"--platform", "nes", "call.bin"}, files);
    // The variable belongs to the whole process. It has to go before platformdir() is asked below,
    // and before other tests run that rely on the default directory.
    unsetenv("D6502_PLATFORMS");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_TRUE(has(own.out, "LABEL FFD2 MYCHROUT")) << own.out;
    // A file that cannot be read ends with status 1, whereas a bad option value ends with 2, as in
    // listandrefusals.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "d6502trace: " + dir + "/nes.sym: No such file or directory\n");
    EXPECT_EQ(platformdir(), platformsdir) << "without it, the source tree's";
}
