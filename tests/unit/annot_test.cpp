/*
 * Checks how remarks given for addresses are merged into a listing, and how data regions are cut
 * into rows. The first two tests fill a remark table by hand, call the printing function directly
 * and compare three things: the text printed, the line still pending where there is one, and the
 * cursor into the table. The region tests run the whole disassembler on an image and a data file
 * held in memory, then pick the rows and remarks out of its output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d6502/annot.h"
#include "testutil.h"

using namespace d6502;

namespace {
struct remark {
    std::uint16_t address;
    const char* text;
};

// num serves as index and count, so it ends as the number of remarks, 0 for none. Entries past it
// keep what an earlier case left.
void filltable(castruct* table, std::int16_t& num, const std::vector<remark>& remarks) {
    num = 0;
    for (const remark& r : remarks) {
        table[num].comline = r.address;
        std::snprintf(table[num].comment, sizeof table[num].comment, "%s", r.text);
        ++num;
    }
}
}  // namespace

class comments : public withtables {
protected:
    std::int16_t numcommsaved = 0;
};

TEST_F(comments, docommentwindows) {
    const std::string line50(50, 'x');
    // A remark starts at column 44: the 13 characters of "1000 AD:00 10" are followed by 31
    // blanks. A line already longer, such as line50, gets it at once with no blank.
    const std::string pad44(44, ' ');
    // For a three-byte instruction at 1000, a remark at 1002 belongs to it and one at 1003 waits.
    // One at 0FFC is still taken, late, while 0FFB is reported as missed. With two remarks on one
    // instruction the first line is printed and the second stays pending, padded.
    struct {
        const char* why;
        std::vector<remark> remarks;
        std::string text;  // out before the call
        std::uint16_t line;
        std::int32_t numoperands;
        std::string printed, left;  // what the call printed, and out after it
        int cursor;
    } const cases[] = {
        {"at an operand byte", {{0x1002, "op"}}, "1000 AD:00 10", 0x1000, 3, "",
         "1000 AD:00 10" + std::string(31, ' ') + ";op", 1},
        {"two in one instruction", {{0x1000, "a"}, {0x1001, "b"}}, "1000 A9:00", 0x1000, 2,
         "1000 A9:00" + std::string(34, ' ') + ";a\n", pad44 + ";b", 2},
        {"a line of 50 characters", {{0x1000, "c"}}, line50, 0x1000, 1, "", line50 + ";c", 1},
        {"an empty text", {{0x1000, ""}}, "1000 EA:", 0x1000, 1, "", "1000 EA:" + std::string(36, ' ') + ";", 1},
        {"start at 0", {{0x0000, "z"}}, "0000 EA:", 0x0000, 1, "", "0000 EA:" + std::string(36, ' ') + ";z", 1},
        {"nothing is missed at line 0", {{0xFFFF, "top"}}, "0000 EA:", 0x0000, 1, "", "0000 EA:", 0},
        {"ORG 1000, a 3-byte instruction", {{0x0FFB, "far"}, {0x0FFC, "near"}}, "1000 AD:00 10", 0x1000, 3,
         "Error: missed a comment at FFB, line=1000\n", "1000 AD:00 10" + std::string(31, ' ') + ";near", 2},
        {"beyond the window", {{0x1003, "next"}}, "1000 AD:00 10", 0x1000, 3, "", "1000 AD:00 10", 0},
        {"no comments", {}, "1000 EA:", 0x1000, 1, "", "1000 EA:", 0},
        {"the missed test does not wrap past FFFF", {{0x0001, "low"}}, "FFFF AD:00 10", 0xFFFF, 3,
         "Error: missed a comment at 1, line=FFFF\n", "FFFF AD:00 10", 1},
        {"no sum wraps to a small value", {{0xFFFE, "high"}}, "0005 EA:", 0x0005, 1, "", "0005 EA:", 0},
        {"a row break of a region: numoperands 0", {{0x1001, "one"}}, "1001: 02 ", 0x1002, 0, "",
         "1001: 02 " + std::string(35, ' ') + ";one", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        filltable(commarray, numcommsaved, c.remarks);
        printed.clear();
        clearline();
        appendtext(c.text);
        // Goes in and out: docomment moves it past the remarks it has dealt with, those reported
        // as missed included.
        std::int16_t cursor = 0;
        docomment(c.line, cursor, numcommsaved, c.numoperands);
        EXPECT_EQ(c.printed, output());
        EXPECT_EQ(c.left, line());
        EXPECT_EQ(c.cursor, cursor);
    }
}

TEST_F(comments, docommlinewindows) {
    struct {
        const char* why;
        std::vector<remark> remarks;
        std::uint16_t line;
        std::string printed;
        int cursor;
    } const cases[] = {
        {"two at one address", {{0x1000, "first"}, {0x1000, "second"}}, 0x1001, "\n*** first\n*** second\n", 2},
        {"under an operand byte", {{0x1001, "lost"}}, 0x1004, "Error: missed a comment line at 1001, line=1004\n",
         1},
        {"missed, then printed", {{0x0FFF, "a"}, {0x1000, "b"}}, 0x1001,
         "Error: missed a comment line at FFF, line=1001\n\n*** b\n", 2},
        {"an empty text", {{0x1000, ""}}, 0x1001, "\n*** \n", 1},
        {"not yet", {{0x1001, "later"}}, 0x1001, "", 0},
        {"at FFFF the line is 0", {{0xFFFF, "top"}}, 0x0000, "\n*** top\n", 1},
        {"none", {}, 0x1001, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        filltable(commlinearray, numcommsaved, c.remarks);
        printed.clear();
        std::int16_t cursor = 0;
        docommline(c.line, cursor, numcommsaved);
        EXPECT_EQ(c.printed, output());
        EXPECT_EQ(c.cursor, cursor);
    }
}

TEST(regions, thewholeaddressspace) {
    std::string image(0x10000, '\0');
    // Each byte is the low half of its address, so a row read from the wrong place within a page
    // shows.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i);
    // One byte past 64K: the listing must leave a region that ends at FFFF and go on, with the
    // address wrapped to 0000.
    image += "\xEA";
    const std::string_view dat = "DATA 0000-FFFF\nCOMMENT FFFF last\n";
    const runresult r = runwith({"d6502", "image", "data"}, image, &dat);
    EXPECT_EQ(0, r.status);
    const std::string row0 = "0000 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n";
    const std::string row1 = "0010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \n";
    EXPECT_EQ("ORG $0000\n" + row0 + row1, r.out.substr(0, 10 + row0.size() + row1.size()));
    const std::string last = "FFF0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ;last\n\n";
    const std::string after = "0000 EA:        NOP:imp    No Operation\n";  // count wrapped to 0000
    EXPECT_EQ(last + after, r.out.substr(r.out.size() - last.size() - after.size()));
    std::size_t rows = 0;
    for (char ch : r.out) rows += ch == '\n';
    // The ORG line, 65536 / 16 = 4096 rows, the blank line after the region and the NOP.
    EXPECT_EQ(1u + 4096u + 1u + 1u, rows);
}

// The rule of which rows of a region take a comment line is what the listing does: a comment line at
// every byte of a region, and only those startsline names come out, the others said to be missed.
TEST(regions, commentlinesstandwherestartslinesays) {
    for (const unsigned items : {1u, 3u, 4u, 16u}) {
        for (const unsigned len : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u}) {
            SCOPED_TRACE(testing::Message() << len << " bytes, " << items << " a row");
            std::string data = "ORG 1000\nDATA 1000-" + hex4(0x1000 + len - 1) + " " + std::to_string(items) + "\n";
            std::string want;
            for (unsigned o = 0; o < len; ++o) {
                data += "COMMENTLINE " + hex4(0x1000 + o) + " at " + std::to_string(o) + "\n";
                if (startsline(o, len, items)) want += "*** at " + std::to_string(o) + "\n";
            }
            const std::string_view text(data);
            const runresult r = runwith({"d6502", "in.bin", "in.dat"}, std::string(len + 1, '\xEA'), &text);
            std::string got;
            // Takes each piece from the stars to its newline; the reports of missed lines have no
            // stars and drop out.
            for (std::size_t at = r.out.find("*** "); at != std::string::npos; at = r.out.find("*** ", at + 1))
                got += r.out.substr(at, r.out.find('\n', at) + 1 - at);
            EXPECT_EQ(want, got) << r.out;
        }
    }
}

// A count outside the range a row takes gets the default, as dumpdata prints the rows.
TEST(regions, itemsperrow) {
    // The edges of the ranges: DATA keeps 1 and 24, ASCII 1 and 70, while 0 and the next number
    // up, 25 or 71, fall back to 16 or 32.
    struct { bool ascii; std::uint16_t count, items; } const cases[] = {
        {false, 0, 16}, {false, 1, 1}, {false, 24, 24}, {false, 25, 16}, {false, 0xFFFF, 16},
        {true, 0, 32},  {true, 1, 1},  {true, 70, 70},  {true, 71, 32},  {true, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ascii ? "ASCII " : "DATA ") << c.count);
        EXPECT_EQ(c.items, itemsperrow(c.ascii, c.count));
        // 100 bytes from 1000: the second row starts at 1000 + items.
        const std::string data = std::string("ORG 1000\n") + (c.ascii ? "ASCII" : "DATA") + " 1000-1063 " +
                                 std::to_string(c.count) + "\n";
        const std::string_view text(data);
        const runresult r = runwith({"d6502", "in.bin", "in.dat"}, std::string(100, 'A'), &text);
        // The region runs from 1000 to 1063, so at 24 a row the second row is at 1018.
        EXPECT_NE(r.out.find("\n" + hex4(0x1000 + c.items) + ": "), std::string::npos) << r.out.substr(0, 400);
        // With one a row, items - 1 is 0 and the address looked for would be the region's own
        // start.
        if (c.items > 1) {
            EXPECT_EQ(r.out.find("\n" + hex4(0x1000 + c.items - 1) + ": "), std::string::npos);
        }
    }
}
