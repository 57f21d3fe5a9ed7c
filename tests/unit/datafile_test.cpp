/*
 * Tests the data file reader from its smallest parts up: hex and decimal fields, the two forms of
 * a range, the keyword comparison, then whole texts. The plain tests walk tables of inputs and
 * compare what each function returns. The fixture tests pass text through read() to
 * readdatafile(), then look at what it left behind: org and the counters, the label, region and
 * comment tables, and the collected messages. That state carries over between reads, so tests that
 * loop first reset whatever they check. The last test goes the other way round, reading back lines
 * built by the writer functions.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "d6502/datafile.h"
#include "testutil.h"

using namespace d6502;
using namespace std::literals;

// A sign and a 0x prefix are accepted, and the sign is reported apart from the value: "-1" gives
// negative with value 1, not FFFF. That lets a caller reject "-0", whose value alone would look
// like a valid address 0. More than 16 bits sets toobig, but the digits are still consumed, so
// "10000" takes 5 characters.
TEST(readhex, strtoulforms) {
    struct {
        const char* text;
        bool found, negative, toobig;
        unsigned value;
        std::size_t used;  // characters taken
    } const cases[] = {
        {"C000", true, false, false, 0xC000, 4},
        {"c0fF x", true, false, false, 0xC0FF, 4},
        {" \t\v\f\r\n12", true, false, false, 0x12, 8},  // all white space is skipped
        {"0x1F", true, false, false, 0x1F, 4},
        {"0X1f", true, false, false, 0x1F, 4},
        {"0xG", true, false, false, 0, 1},  // the 0 alone; x is the next character
        {"+10", true, false, false, 0x10, 3},
        {"-0", true, true, false, 0, 2},
        {"-1", true, true, false, 1, 2},
        {"FFFF", true, false, false, 0xFFFF, 4},
        {"10000", true, false, true, 0, 5},
        {"123456789ABCDEF0123", true, false, true, 0, 19},  // no wrap into a small value
        {"$C000", false, false, false, 0, 0},
        {"", false, false, false, 0, 0},
        {"-", false, false, false, 0, 0},
        {"x1", false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const hexfield f = readhex(c.text);
        EXPECT_EQ(c.found, f.found);
        // Without a number, next must be the very pointer passed in, even where a sign was seen,
        // as in "-". The comparison is of addresses, not of text, and the other fields are left
        // unchecked.
        if (!c.found) {
            EXPECT_EQ(c.text, f.next);
            continue;
        }
        EXPECT_EQ(c.negative, f.negative);
        EXPECT_EQ(c.toobig, f.toobig);
        // The value has no promised meaning once toobig is set, so the 0 in those rows is only a
        // filler.
        if (!c.toobig) {
            EXPECT_EQ(c.value, f.value);
        }
        // The distance from the start shows where a caller would go on reading: 4 for "0x1F", but
        // 1 for "0xG", where the x is left for the caller.
        EXPECT_EQ(c.used, static_cast<std::size_t>(f.next - c.text));
    }
}

// The number must fit a signed 16-bit integer and is then taken as unsigned: -1 becomes FFFF and
// -32768 becomes 8000, while 32768 and -32769 give 0. A 0 therefore also stands for text without a
// number. "0x10" gives 0 because decimal reading stops at the x.
TEST(readcount, decimalcutto16bits) {
    struct {
        const char* text;
        unsigned want;
    } const cases[] = {
        {"16", 16},        {" \t8 rest", 8}, {"+3", 3},        {"-1", 0xFFFF}, {"32767", 32767},
        {"-32768", 0x8000}, {"32768", 0},     {"-32769", 0},    {"99999999999999999999", 0},
        {"x5", 0},         {"", 0},          {"-", 0},         {"0x10", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.want, readcount(c.text));
    }
}

// The count is read from the first blank after the start or its minus, not from where the end
// address stopped. In "1000- 10FF" that blank follows the minus, so 10FF is the end and its
// leading 10 is also the count. "7000-9000" keeps its end only if addresses compare unsigned: as a
// signed 16-bit number 9000 would be negative and the range would shrink to its start.
TEST(readdatafields, formsofarange) {
    struct {
        const char* fields;
        bool ok;
        std::uint16_t start, end, count;
    } const cases[] = {
        {"1000", true, 0x1000, 0x1000, 0},
        {"1000 16", true, 0x1000, 0x1000, 16},  // a count without an end
        {"1000-10FF", true, 0x1000, 0x10FF, 0},
        {"1000-10FF 16", true, 0x1000, 0x10FF, 16},
        {"1000 - 10FF 16", true, 0x1000, 0x1000, 0},  // the minus must touch the start; the tail is "- 10FF 16"
        {"2000-1000", true, 0x2000, 0x2000, 0},       // a backwards range shrinks to its start
        {"7000-9000", true, 0x7000, 0x9000, 0},
        {"1000- 10FF", true, 0x1000, 0x10FF, 10},  // white space after the minus is skipped; the tail is "10FF"
        {"1000-", true, 0x1000, 0x1000, 0},       // no end after the minus: 0, then the start
        {"1000-x 8", true, 0x1000, 0x1000, 8},
        {"1000-10FF  x", true, 0x1000, 0x10FF, 0},
        {"1000-10FF\t8", true, 0x1000, 0x10FF, 0},  // a tab is not a blank: no tail
        {"1000 -3", true, 0x1000, 0x1000, 0xFFFD},
        {"1000 40000", true, 0x1000, 0x1000, 0},
        {"1000--10", false, 0, 0, 0},
        {"-1000", false, 0, 0, 0},
        {"10000-10FF", false, 0, 0, 0},
        {"1000-10000", false, 0, 0, 0},
        {"$1000", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const rangefields got = readdatafields(c.fields);
        EXPECT_EQ(c.ok, got.ok);
        // For a rejected range only ok matters; the zeros in those rows are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(c.start, got.start);
        EXPECT_EQ(c.end, got.end);
        EXPECT_EQ(c.count, got.count);
    }
}

// Here the count is read from where the end address stopped, so a tab works as well as a blank,
// and "1000 32" has no count because no minus touches the start. A backwards range keeps its
// count: "1000-0FFF 8" shrinks to 1000 but still yields 8. With nothing between them, end and
// count merge into one number.
TEST(readasciifields, countonlyafteranend) {
    struct {
        const char* fields;
        bool ok;
        std::uint16_t start, end, count;
    } const cases[] = {
        {"1000-10FF 32", true, 0x1000, 0x10FF, 32},
        {"1000 32", true, 0x1000, 0x1000, 0},
        {"1000-10FF", true, 0x1000, 0x10FF, 0},
        {"1000-10FF\t32", true, 0x1000, 0x10FF, 32},  // any white space, or none, before the count
        {"1000 -10FF 32", true, 0x1000, 0x1000, 0},
        {"1000-10FF x", true, 0x1000, 0x10FF, 0},
        {"1000-0FFF 8", true, 0x1000, 0x1000, 8},
        {"1000- 10FF 99999", true, 0x1000, 0x10FF, 0},
        {"1000-", true, 0x1000, 0x1000, 0},
        {"1000-10FF32", false, 0, 0, 0},  // one hex number 10FF32, beyond 16 bits
        {"1000--5", false, 0, 0, 0},
        {"x", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const rangefields got = readasciifields(c.fields);
        EXPECT_EQ(c.ok, got.ok);
        if (!c.ok) continue;
        EXPECT_EQ(c.start, got.start);
        EXPECT_EQ(c.end, got.end);
        EXPECT_EQ(c.count, got.count);
    }
}

// The result is exactly -1, 0 or 1, not just any number of that sign. Keywords are matched with
// their trailing blank included in n, which is what keeps LABELSTART from passing as LABEL: at the
// sixth character S is compared with the blank and gives 1.
TEST(strnicmp, boundedcaseblind) {
    struct {
        const char *s1, *s2;
        std::uint16_t n;
        int want;
    } const cases[] = {
        {"org c000", "ORG ", 4, 0},
        {"ORG\tC000", "ORG ", 4, -1},  // a tab sorts below the blank, so no keyword match
        {"LABELSTART", "LABEL ", 6, 1},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {"", "ORG ", 4, -1},
        {"x", "y", 0, 0},
        {"ab", "AB", 100, 0},  // both end before n
        {"\xE9", "e", 1, 1},    // bytes above 7F compare unsigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s1 << " vs " << c.s2 << " n=" << c.n);
        EXPECT_EQ(c.want, strnicmp(c.s1, c.s2, c.n));
    }
}

// Reads a data file given as text and keeps what it stored and printed.
class reader : public withtables {
protected:
    // An org of -1 means unset and has the same 16 bits as FFFF. These four are passed to
    // readdatafile() and updated by it; numlab is used alongside them but is not declared here.
    std::int16_t org = -1, numdata = 0, numcomm = 0, numcommline = 0;
    // The messages as d6502 prints them into the listing.
    static void print(void*, const readermessage& m) { printtext(listingtext(m, "my.dat")); }
    // The last argument supplies the contents, so my.dat is only the name shown in messages and no
    // such file is needed. True means that the text was read to its end: a rejected line leads to
    // a message, not to a failed status.
    bool read(std::string_view text) {
        return readdatafile("my.dat", org, numlab, numdata, numcomm, numcommline, print, nullptr, &text).status ==
               readok;
    }
};

// Regions must start strictly higher than the one before, with DATA and ASCII sharing one order
// and one table, while comments may repeat an address but not go back. Labels may come in any
// order; only a repeated name is refused, whatever its address, and two empty names count as
// equal. The sv suffix keeps the length of a literal, so the row with a zero byte reaches the
// reader whole.
TEST_F(reader, linesandwhattheystoreorprint) {
    struct {
        std::string_view text;
        const char* message;  // what the line prints
        int labels, regions, comments, commlines;
    } const cases[] = {
        {""sv, "", 0, 0, 0, 0},
        {"; remark\n"sv, "", 0, 0, 0, 0},
        {"  \t \n"sv, "", 0, 0, 0, 0},  // only blanks and tabs
        {"1234\n"sv, "`1234'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"12 LABEL 1000 x\n"sv, "", 1, 0, 0, 0},  // anything before the first letter is ignored
        {"x LABEL 1000 y\n"sv, "`x LABEL 1000 y'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"LABELSTART 1000\n"sv, "`LABELSTART 1000'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"ORG\n"sv, "`ORG'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"ORG\t1000\n"sv, "`ORG\t1000'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"label 1000 a\r\n"sv, "", 1, 0, 0, 0},
        {"LABEL 1000 a"sv, "", 1, 0, 0, 0},  // no final line end
        {"LABEL $1000 a\n"sv, "`LABEL $1000 a'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"LABEL 10000 a\n"sv, "`LABEL 10000 a'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"LABEL -0 a\n"sv, "`LABEL -0 a'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"LABEL 1000 a\nLABEL 2000 a\n"sv, "duplicate label: a\n", 1, 0, 0, 0},
        {"LABEL 1000 a\nLABEL 1000 A\n"sv, "", 2, 0, 0, 0},  // case counts in names
        {"LABEL 1000\nLABEL 2000\n"sv, "duplicate label: \n", 1, 0, 0, 0},
        {"DATA 2000\nDATA 1000\n"sv, "`DATA 1000'\nDATA out of order\n\n", 0, 1, 0, 0},
        {"DATA 2000\nASCII 2000-2010\n"sv, "`ASCII 2000-2010'\nASCII out of order\n\n", 0, 1, 0, 0},
        {"ASCII 2000-20FF\nDATA 2001\n"sv, "", 0, 2, 0, 0},  // inside the previous region but higher
        {"DATA x\n"sv, "`DATA x'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"COMMENT 2000 b\nCOMMENT 2000 a\nCOMMENT 1FFF c\n"sv, "`COMMENT 1FFF c'\nCOMMENT out of order\n\n", 0, 0, 2,
         0},
        {"COMMENTLINE 2000 b\nCOMMENTLINE 1000 c\n"sv, "`COMMENTLINE 1000 c'\nCOMMENTLINE out of order\n\n", 0, 0,
         0, 1},
        {"COMMENTLINE 2000 b\nCOMMENT 1000 c\nCOMMENTLINE 3000\n"sv, "", 0, 0, 1, 2},  // each kind by itself
        {"COMMENT\n"sv, "`COMMENT'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"COMMENT 1000\n"sv, "", 0, 0, 1, 0},
        {"FROB 1\n"sv, "`FROB 1'\nError in file `my.dat'\n\n", 0, 0, 0, 0},
        {"  ;LABEL 1000 x\n"sv, "", 0, 0, 0, 0},
        {"LABEL 1000 a\0LABEL 2000 b\n"sv, "", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Every case needs empty tables: several rows define a label named a, which would be
        // reported as a duplicate if the previous row's label were still there.
        resetrun();
        ASSERT_TRUE(mallocarrays());
        stdoutstream.text = &printed;
        printed.clear();
        // These belong to the fixture and are put back by hand; numlab has no such line and relies
        // on the calls above to return to 0.
        org = -1;
        numdata = numcomm = numcommline = 0;
        EXPECT_TRUE(read(c.text));
        EXPECT_EQ(c.message, output());
        EXPECT_EQ(c.labels, numlab);
        EXPECT_EQ(c.regions, numdata);
        EXPECT_EQ(c.comments, numcomm);
        EXPECT_EQ(c.commlines, numcommline);
    }
}

// The first address that is not FFFF wins, and later ORG lines only cause the message. The rows
// hold nothing but ORG lines, so resetting org and the printed text between them is enough.
TEST_F(reader, startaddress) {
    struct {
        const char* text;
        std::uint16_t org;  // FFFF: unset
        const char* message;
    } const cases[] = {
        {"ORG C000\n", 0xC000, ""},
        {"org c000\n", 0xC000, ""},
        {"ORG 1000\nORG 2000\n", 0x1000, "More than one ORG line\n"},
        {"ORG FFFF\nORG 1000\n", 0x1000, ""},  // FFFF cannot be told from none
        {"ORG x\nORG 2000\n", 0x2000, ""},     // no number: still unset, no message
        {"ORG 10000\n", 0xFFFF, "`ORG 10000'\nError in file `my.dat'\n\n"},
        {"ORG -0\n", 0xFFFF, "`ORG -0'\nError in file `my.dat'\n\n"},
        {"ORG 1000\nORG 10000\n", 0x1000, "More than one ORG line\n"},  // that test comes first
        {"ORG 0x1000 rest\n", 0x1000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        org = -1;
        printed.clear();
        EXPECT_TRUE(read(c.text));
        // The member org is signed, so C000 is held as -16384; the cast restores the unsigned
        // address before comparing.
        EXPECT_EQ(c.org, static_cast<std::uint16_t>(org));
        EXPECT_EQ(c.message, output());
    }
}

// Names are cut to 39 characters and comments to 79, and names are compared after the cut. So the
// line for 1004 is a duplicate of 1003, although the full texts differ. With the tab line for 1002
// also refused, four of the six labels remain and 1005 lands at index 3.
TEST_F(reader, namesandtextsasstored) {
    const std::string n45(45, 'n'), c100(100, 'c');
    const std::string text = "LABEL 1000 start ; entry point\n"
                             "LABEL 1001   spaced  name  \t\t\n"  // trailing blanks stay, tabs go
                             "LABEL\t1002 tab\n"                   // keyword needs a blank: rejected
                             "LABEL 1003 " + n45 + "\n" +
                             "LABEL 1004 " + n45.substr(0, 39) + "x\n" +  // equal in its first 39
                             "LABEL 1005 100%d\\n\x80\x01z\n"
                             "COMMENT 2000 " + c100 + "\n" +
                             "COMMENTLINE 2001 ---- a; b ----\n"
                             "DATA 3000-30FF 8\n"
                             "ASCII 4000-40FF 64\n";
    EXPECT_TRUE(read(text));
    // Stops the test on a wrong count, before entries that were not filled are read.
    ASSERT_EQ(4, numlab);
    EXPECT_STREQ("start ; entry point", labarray[0].label);
    EXPECT_STREQ("spaced  name  ", labarray[1].label);
    EXPECT_EQ(0x1003, labarray[2].lab);
    EXPECT_EQ(n45.substr(0, 39), labarray[2].label);
    EXPECT_EQ(0x1005, labarray[3].lab);
    EXPECT_STREQ("100%d\\n\x80\x01z", labarray[3].label);
    // Messages follow the order of the lines, and the duplicate is reported by its cut name, not
    // by the text in the file.
    EXPECT_EQ("`LABEL\t1002 tab'\nError in file `my.dat'\n\nduplicate label: " + n45.substr(0, 39) + "\n", output());
    ASSERT_EQ(1, numcomm);
    EXPECT_EQ(0x2000, commarray[0].comline);
    EXPECT_EQ(c100.substr(0, 79), commarray[0].comment);
    ASSERT_EQ(1, numcommline);
    EXPECT_STREQ("---- a; b ----", commlinearray[0].comment);
    ASSERT_EQ(2, numdata);
    EXPECT_EQ(0x3000, dataarray[0].start);
    EXPECT_EQ(0x30FF, dataarray[0].end);
    EXPECT_EQ(8, dataarray[0].per_line);
    EXPECT_EQ(0, dataarray[0].type);
    EXPECT_EQ(64, dataarray[1].per_line);
    EXPECT_EQ(1, dataarray[1].type);
}

// Each round adds one new label, one repeat of l0, one region and one comment of either kind.
// Rounds 0 to 1000 offer 1001 new entries per table, two more than fit.
TEST_F(reader, tablesholdninehundredninetynine) {
    std::string text;
    for (int i = 0; i < 1001; ++i) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "LABEL %X l%d\nLABEL 0 l0\nDATA %X\nCOMMENT %X c\nCOMMENTLINE %X c\n", i, i,
                      i, i, i);
        text += buf;
    }
    text += "DATA 0\n";  // out of order, but the table is full: that message wins
    EXPECT_TRUE(read(text));
    EXPECT_EQ(999, numlab);
    EXPECT_EQ(999, numdata);
    EXPECT_EQ(999, numcomm);
    EXPECT_EQ(999, numcommline);
    EXPECT_STREQ("l998", labarray[998].label);  // the duplicates took no place
    EXPECT_EQ(998, dataarray[998].start);
    const std::string& said = output();
    // The table fills with l998 in round 998. The repeat of l0 in that round and both labels of
    // rounds 999 and 1000 then get this message: 1 + 2 + 2 = 5. Before that, rounds 0 to 997
    // reported 998 duplicates.
    EXPECT_EQ(5u, times(said, "Too many labels\n"));
    // Two regions from rounds 999 and 1000, and the closing DATA 0.
    EXPECT_EQ(3u, times(said, "Too many DATA/ASCII lines\n"));
    EXPECT_EQ(2u, times(said, "Too many COMMENT lines\n"));
    EXPECT_EQ(2u, times(said, "Too many COMMENTLINE lines\n"));
    EXPECT_EQ(998u, times(said, "duplicate label: l0\n"));  // none once the table was full
    EXPECT_EQ(0u, times(said, "out of order"));
}

// A piece ends after 254 characters even without a line end, and the next character starts a new
// line. So LABEL 2000 is recognised directly behind the long name. After the 254 semicolons the
// line end is left over as an empty line, which must pass without a message.
TEST_F(reader, longlinesarereadinpieces) {
    const std::string first = "LABEL 1000 " + std::string(243, 'n');  // 254 characters
    EXPECT_TRUE(read(first + "LABEL 2000 second\n" + std::string(254, ';') + "\n" + "LABEL 3000 third"));
    ASSERT_EQ(3, numlab);
    EXPECT_EQ(std::string(39, 'n'), labarray[0].label);
    EXPECT_EQ(0x2000, labarray[1].lab);
    EXPECT_STREQ("second", labarray[1].label);
    EXPECT_STREQ("third", labarray[2].label);
    EXPECT_EQ("", output());
}

// Without the text argument the path itself is opened. Opening a directory for reading succeeds
// and only the read fails, which is how the second call reaches readfailed instead of
// readcantopen. In both cases error holds the errno value.
TEST_F(reader, filesthatcannotberead) {
    const readresult missing = readdatafile("/nonexistent/my.dat", org, numlab, numdata, numcomm, numcommline, print,
                                            nullptr);
    EXPECT_EQ(readcantopen, missing.status);
    EXPECT_EQ(ENOENT, missing.error);
    const readresult directory = readdatafile(".", org, numlab, numdata, numcomm, numcommline, print, nullptr);
    EXPECT_EQ(readfailed, directory.status);
    EXPECT_EQ(EISDIR, directory.error);
    // A failed read leaves the caller's start address and counts as they were.
    EXPECT_EQ(-1, org);
    EXPECT_EQ(0, numlab + numdata + numcomm + numcommline);
    EXPECT_EQ("", output() + errors);  // the caller says it: d6502 as in datafile_missing, the tracer its way
}

// What the writer writes, the reader reads back as it was meant: the fields that a reader could take
// otherwise (a name with blanks, a count of 0, the ends of the address space, ASCII's count after an end).
TEST_F(reader, writtenasread) {
    // The lines must also satisfy the reader's order rules: the regions start at 1000, 1001, 2000
    // and 3000, each higher than the last, while the two comment lines may share FFFF. The labels
    // run from FFFF down to 0 to show that they are stored in file order, unsorted.
    const std::string text = remarkline("made by a test") + orgline(0x0801) + labelline(0xFFFF, "top end") +
                             labelline(0x0000, "zero") + regionline(false, 0x1000, 0x1000, 0) +
                             regionline(false, 0x1001, 0x10FF, 24) + regionline(true, 0x2000, 0x20FF, 70) +
                             regionline(true, 0x3000, 0x3001, 0) + commentline(false, 0x1000, "a; b") +
                             commentline(true, 0xFFFF, "") + commentline(true, 0xFFFF, "  two  ");
    ASSERT_TRUE(read(text)) << text;
    EXPECT_EQ("", output()) << text;
    EXPECT_EQ(0x0801, org);
    ASSERT_EQ(2, numlab);
    EXPECT_EQ(0xFFFF, labarray[0].lab);
    EXPECT_STREQ("top end", labarray[0].label);
    EXPECT_EQ(0x0000, labarray[1].lab);
    struct { std::uint16_t start, end, count; std::int16_t type; } const regions[] = {
        {0x1000, 0x1000, 0, 0}, {0x1001, 0x10FF, 24, 0}, {0x2000, 0x20FF, 70, 1}, {0x3000, 0x3001, 0, 1}};
    ASSERT_EQ(4, numdata);
    // A written count of 0 must come back as 0 for both kinds, and type tells them apart: 0 for
    // DATA, 1 for ASCII.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(regions[i].start, dataarray[i].start);
        EXPECT_EQ(regions[i].end, dataarray[i].end);
        EXPECT_EQ(regions[i].count, dataarray[i].per_line);
        EXPECT_EQ(regions[i].type, dataarray[i].type);
    }
    ASSERT_EQ(1, numcomm);
    EXPECT_STREQ("a; b", commarray[0].comment);
    ASSERT_EQ(2, numcommline);
    EXPECT_EQ(0xFFFF, commlinearray[1].comline);
    EXPECT_STREQ("", commlinearray[0].comment);
    EXPECT_STREQ("two  ", commlinearray[1].comment);  // leading blanks cannot be read back: not written
}
