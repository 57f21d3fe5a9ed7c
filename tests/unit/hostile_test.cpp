// Whole runs on input meant to break the program: noise, huge lines, full tables, format characters and
// raw bytes in names. Each case checks the output that matters, not only that the run survives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "d6502/driver.h"
#include "testutil.h"

using namespace std::literals;

namespace {

// Texts are put together from string literals (the s suffix): GCC 12 at -O2 warns falsely (-Wrestrict)
// when a character array literal is added to a temporary string.
const std::string nop = " EA:        NOP:imp    No Operation";  // after the address
std::string nopline(unsigned address) { return hex4(address) + nop; }

}  // namespace

TEST(hostile, datafilesthatchangenothing) {
    const std::string_view image = "\xEA\xA9\x05"sv;
    const runresult plain = runwith({"d6502", "image"}, image);
    ASSERT_EQ("ORG $0000\n"s + nopline(0) + "\n0001 A9:05      LDA:imm    #05\n", plain.out);
    const std::string_view cases[] = {
        ""sv,
        "\n\n\r\n\r\n"sv,
        " \t \t\n"sv,
        "\x01\x02\x7F\x80\xFF\t\r\n"sv,     // trimmed away whole
        "\0LABEL 0 x\n\0\0\0\n"sv,           // a zero byte ends the line's text
        ";LABEL 0 %s%n\n\x80;DATA 0\n"sv,   // remarks, also behind bytes that are not letters
    };
    for (const auto& dat : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(dat)));
        const runresult r = runwith({"d6502", "image", "data"}, image, &dat);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(plain.out, r.out);
        EXPECT_EQ("", r.err);
    }
    // The same empty file through the real file path.
    scratchfiles files;
    const std::string bin = files.write("empty.bin", image), dat = files.write("empty.dat", "");
    const runresult r = runfiles({"d6502", bin.c_str(), dat.c_str()});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(plain.out, r.out);
    EXPECT_EQ("", r.err);
}

// Random bytes as a data file: every line is either ignored or quoted in an "Error in file" message,
// the listing is untouched, and reading the file in 64 KiB blocks gives what reading it whole gives.
TEST(hostile, randombinarydatafile) {
    std::mt19937 gen(6502);
    std::string dat(200000, '\0');
    for (char& c : dat) c = static_cast<char>(gen() & 0xFF);
    std::string image(300, '\0');
    for (char& c : image) c = static_cast<char>(gen() & 0xFF);

    scratchfiles files;
    const std::string binpath = files.write("random.bin", image), datpath = files.write("random.dat", dat);
    const std::string_view datview = dat;
    const runresult inmemory = runwith({"d6502", "image", datpath.c_str()}, image, &datview);
    const runresult fromfile = runfiles({"d6502", binpath.c_str(), datpath.c_str()});
    const runresult plain = runwith({"d6502", "image"}, image);
    EXPECT_EQ(0, inmemory.status);
    EXPECT_EQ("", inmemory.err);
    EXPECT_EQ(0, fromfile.status);
    EXPECT_EQ("", fromfile.err);
    EXPECT_SAMETEXT(inmemory.out, fromfile.out);

    const std::string& out = inmemory.out;
    const std::size_t header = out.find("ORG $0000\n");
    ASSERT_NE(std::string::npos, header);
    EXPECT_SAMETEXT(plain.out, out.substr(header));
    const std::string tail = "'\nError in file `" + datpath + "'\n\n";
    std::size_t at = 0, messages = 0;
    while (at < header) {
        SCOPED_TRACE("message "s + std::to_string(messages) + " at " + std::to_string(at));
        ASSERT_EQ('`', out[at]);
        const std::size_t nl = out.find('\n', at);
        ASSERT_GT(nl, at + 2);
        const std::string text = out.substr(at + 1, nl - at - 2);
        ASSERT_EQ(0, out.compare(nl - 1, tail.size(), tail));
        EXPECT_LE(text.size(), 254u);
        EXPECT_EQ(std::string::npos, text.find('\0'));
        EXPECT_TRUE(text.back() >= 0x20 && text.back() <= 0x7E) << "the trimmed end is printable";
        const std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        EXPECT_TRUE(letters.find(text[0]) != std::string_view::npos ||
                    text.find_first_of(";ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos)
            << "quoted from its first letter, or whole when it has neither a letter nor a ';'";
        EXPECT_NE(std::string::npos, dat.find(text));
        ++messages;
        at = nl - 1 + tail.size();
    }
    EXPECT_GT(messages, 500u);
}

// A 1 MiB image read through the 64 KiB input buffer: instructions and regions that straddle a refill
// are listed exactly as from memory.
TEST(hostile, onemebibyteimagefromafile) {
    std::mt19937 gen(1);
    std::string image(1 << 20, '\0');
    for (char& c : image) c = static_cast<char>(gen() & 0xFF);
    const std::string_view dat = "ORG F123\nDATA 0-FF 7\nASCII 100-1FF\nCOMMENT 200 x\nCOMMENTLINE 300 y\n"sv;
    scratchfiles files;
    const std::string bin = files.write("big.bin", image), datpath = files.write("big.dat", dat);
    const runresult fromfile = runfiles({"d6502", bin.c_str(), datpath.c_str()});
    const runresult inmemory = runwith({"d6502", "image", datpath.c_str()}, image, &dat);
    EXPECT_EQ(0, fromfile.status);
    EXPECT_EQ("", fromfile.err);
    EXPECT_GT(fromfile.out.size(), 16u << 20);
    EXPECT_SAMETEXT(inmemory.out, fromfile.out);
}

// One line of 1 MiB is read in pieces of 254 characters: the first is the directive, every other piece
// is a line of its own, across the refills of the input buffer.
TEST(hostile, onemebibytedatafileline) {
    const std::size_t size = 1 << 20;
    const std::string line = "COMMENT 0 "s + std::string(size - 10, 'A') + "\n";
    scratchfiles files;
    const std::string bin = files.write("line.bin", "\xEA"), datpath = files.write("line.dat", line);
    const runresult r = runfiles({"d6502", bin.c_str(), datpath.c_str()});
    std::string want;
    for (std::size_t at = 254; at < size; at += 254) {
        want += "`"s + std::string(std::min<std::size_t>(254, size - at), 'A') + "'\nError in file `" + datpath + "'\n\n";
    }
    EXPECT_EQ(4128u, times(want, "Error in file"));
    want += "ORG $0000\n"s + nopline(0) + "     ;" + std::string(79, 'A') + "\n";
    EXPECT_EQ(0, r.status);
    EXPECT_SAMETEXT(want, r.out);
    EXPECT_EQ("", r.err);
}

// 10,000 lines of one kind: 999 entries act in the listing, the 1,000th does not, and every line past
// the limit gets the message.
TEST(hostile, tenthousanddirectivesfilleverytable) {
    const unsigned limit = 999, lines = 10000;
    struct {
        const char* kind;
        std::function<std::string(unsigned)> directive;
        const char* toomany;
        std::function<std::string(unsigned)> header;         // before ORG, given the entries that act
        std::function<std::string(unsigned, bool)> listed;  // the listing of address i, acting or not
    } const cases[] = {
        {"LABEL", [](unsigned i) { return "LABEL "s + hex4(i) + " l" + std::to_string(i); }, "Too many labels\n",
         [](unsigned n) {
             std::string s;
             for (unsigned i = 0; i < n; ++i) s += "l"s + std::to_string(i) + " EQU $" + hex4(i) + "\n";
             return s + "\n";
         },
         [](unsigned i, bool acts) { return (acts ? "l"s + std::to_string(i) + ":\n" : "") + nopline(i) + "\n"; }},
        {"DATA and ASCII",
         [](unsigned i) { return i % 2 ? "ASCII "s + hex4(i) + "-" + hex4(i) : "DATA "s + hex4(i); },
         "Too many DATA/ASCII lines\n", [](unsigned) { return ""s; },
         [](unsigned i, bool acts) {
             return !acts ? nopline(i) + "\n" : hex4(i) + (i % 2 ? " \xEA\n\n" : " EA \n\n");
         }},
        {"COMMENT", [](unsigned i) { return "COMMENT "s + hex4(i) + " c" + std::to_string(i); },
         "Too many COMMENT lines\n", [](unsigned) { return ""s; },
         [](unsigned i, bool acts) { return nopline(i) + (acts ? "     ;c"s + std::to_string(i) : "") + "\n"; }},
        {"COMMENTLINE", [](unsigned i) { return "COMMENTLINE "s + hex4(i) + " c" + std::to_string(i); },
         "Too many COMMENTLINE lines\n", [](unsigned) { return ""s; },
         [](unsigned i, bool acts) { return (acts ? "\n*** c"s + std::to_string(i) + "\n" : "") + nopline(i) + "\n"; }},
    };
    const std::string image(limit + 1, '\xEA');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string dat;
        for (unsigned i = 0; i < lines; ++i) dat += c.directive(i) + "\n";
        const std::string_view datview = dat;
        const runresult r = runwith({"d6502", "image", "data"}, image, &datview);
        std::string want;
        for (unsigned i = limit; i < lines; ++i) want += c.toomany;
        want += c.header(limit) + "ORG $0000\n";
        for (unsigned i = 0; i <= limit; ++i) want += c.listed(i, i < limit);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(lines - limit, times(r.out, c.toomany));
        EXPECT_SAMETEXT(want, r.out);
        EXPECT_EQ("", r.err);
    }
}

// Comment lines are printed while the row that they stand above is being built, also when the output
// buffer fills up in between: 999 long ones on consecutive rows, across the first of several flushes.
TEST(hostile, commentlinesprintedacrossbufferflushes) {
    const unsigned perrow = 24, rows = (0x10000 + perrow - 1) / perrow;
    std::string image(0x10000, '\0'), dat = "DATA 0-FFFF 24\n";
    for (unsigned a = 0; a < image.size(); ++a) image[a] = static_cast<char>(a);
    auto text = [](unsigned row) { return hex4(row) + std::string(75, static_cast<char>('a' + row % 26)); };
    for (unsigned r = 0; r < 999; ++r) dat += "COMMENTLINE "s + hex4(r * perrow) + " " + text(r) + "\n";
    std::string want = "ORG $0000\n";
    for (unsigned r = 0; r < rows; ++r) {
        if (r < 999) want += "\n*** "s + text(r) + "\n";
        want += hex4(r * perrow) + (r == 0 ? " " : ": ");
        for (unsigned a = r * perrow; a < std::min<unsigned>((r + 1) * perrow, 0x10000); ++a) {
            want += hex4(a).substr(2) + " ";
        }
        want += "\n";
    }
    want += "\n";
    const std::string_view datview = dat;
    const runresult r = runwith({"d6502", "image", "data"}, image, &datview);
    EXPECT_EQ(0, r.status);
    EXPECT_GT(r.out.size(), 256u << 10);
    EXPECT_SAMETEXT(want, r.out);
    EXPECT_EQ("", r.err);
}

// "%" and "\" in names, texts, file names and the program's name are printed as they stand.
TEST(hostile, formatcharactersareprintedastheystand) {
    struct {
        const char* what;
        std::string_view dat;
        std::string_view image;
        std::string_view want;
    } const cases[] = {
        {"labels in the header, label lines, operands and branch targets",
         "LABEL 0 %s%n%x%%\\n\\\nLABEL 5 %d\\t\n"sv, "\x20\x05\x00\xD0\x00\xEA"sv,
         "%s%n%x%%\\n\\ EQU $0000\n%d\\t EQU $0005\n\nORG $0000\n"
         "%s%n%x%%\\n\\:\n0000 20:05 00   JSR:abs    %d\\t\n0003 D0:00      BNE:rel    Branch->%d\\t\n"
         "%d\\t:\n0005 EA:        NOP:imp    No Operation\n"sv},
        {"a comment and a comment line", "COMMENTLINE 0 %s%s%s\\\nCOMMENT 0 %n%n\\0%\n"sv, "\xEA"sv,
         "ORG $0000\n\n*** %s%s%s\\\n0000 EA:        NOP:imp    No Operation     ;%n%n\\0%\n"sv},
        {"messages that quote a line or a name",
         "LABEL 0 %n\nLABEL 1 %n\n%s %n \\x\nCOMMENT 10 a\nCOMMENT 5 %n%s\nDATA 10\nASCII 5 %s\n"sv, ""sv,
         "duplicate label: %n\n`s %n \\x'\nError in file `d%s%n.dat'\n\n`COMMENT 5 %n%s'\nCOMMENT out of order\n\n"
         "`ASCII 5 %s'\nASCII out of order\n\n%n EQU $0000\n\nORG $0000\n"sv},
        {"an ASCII region over those characters", "ASCII 0-5\n"sv, "%s%n\\n"sv, "ORG $0000\n0000 %s%n\\n\n\n"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const runresult r = runwith({"d6502", "image", "d%s%n.dat"}, c.image, &c.dat);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.want, r.out);
        EXPECT_EQ("", r.err);
    }

    const runresult usage = runwith({"%s%n%x\\"}, "");
    EXPECT_EQ(1, usage.status);
    EXPECT_EQ("Usage: `%s%n%x\\ <file> [<datafile>]'\n", usage.out);
    const runresult noinput = runfiles({"d6502", "/nonexistent/%s%n.bin"});
    EXPECT_EQ(1, noinput.status);
    EXPECT_EQ("ORG $0000\n", noinput.out);
    EXPECT_EQ("Can't open file `/nonexistent/%s%n.bin'\n", noinput.err);
    const runresult nodata = runwith({"d6502", "image", "/nonexistent/%n%s.dat"}, "\xEA");
    EXPECT_EQ(1, nodata.status);
    EXPECT_EQ("ORG $0000\n"s + nopline(0) + "\n", nodata.out);
    EXPECT_EQ("Can't open data file `/nonexistent/%n%s.dat'\n", nodata.err);

    // Names too long for the formatting and standard error buffers.
    const std::string longname = "/nonexistent/"s + std::string(5000, 'n') + "%s%n";
    const std::string_view dat = "FROB\n";
    const runresult quoted = runwith({"d6502", "image", longname.c_str()}, "", &dat);
    EXPECT_EQ("`FROB'\nError in file `" + longname + "'\n\nORG $0000\n", quoted.out);
    const runresult longmissing = runwith({"d6502", "image", longname.c_str()}, "");
    EXPECT_EQ(1, longmissing.status);
    EXPECT_EQ("Can't open data file `" + longname + "'\n", longmissing.err);
}

// Control bytes and bytes 80 to FF: kept inside names and texts, trimmed from the end of a line, skipped
// before the directive, and never taken for letters.
TEST(hostile, rawbytesinnamesandtexts) {
    const std::string_view dat =
        "LABEL 0 a\x01\x7F\x80\xFFz\n"
        "LABEL 1 \x1B[2J\n"
        "\x01\x80\xE9LABEL 2 x\n"    // not letters: skipped before the keyword
        "LABEL 3 ab\x80\xFF\t\x01\r\n"  // trimmed from the end
        "LABEL 4 c\0d\n"             // a zero byte ends the text
        "LABEL 5 a\rb\r\n"           // a carriage return inside a name stays
        "LABEL 6\tname\n"            // a tab is no blank: the name is empty
        "L\xC1" "BEL 7 y\n"          // not a keyword
        "COMMENT 0 \x07" "bell \xC3\xA9t\xC3\xA9\n"sv;  // the last two bytes are trimmed too
    const runresult r = runwith({"d6502", "image", "data"}, std::string(7, '\xEA'), &dat);
    const std::string want = "`L\xC1" "BEL 7 y'\nError in file `data'\n\n"
                             "a\x01\x7F\x80\xFFz EQU $0000\n\x1B[2J EQU $0001\nx EQU $0002\nab EQU $0003\n"
                             "c EQU $0004\na\rb EQU $0005\n EQU $0006\n\nORG $0000\n"
                             "a\x01\x7F\x80\xFFz:\n" + nopline(0) + "     ;\x07" "bell \xC3\xA9t\n"
                             "\x1B[2J:\n" + nopline(1) + "\nx:\n" + nopline(2) + "\nab:\n" + nopline(3) +
                             "\nc:\n" + nopline(4) + "\na\rb:\n" + nopline(5) + "\n:\n" + nopline(6) + "\n";
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(want, r.out);
    EXPECT_EQ("", r.err);
}
