// What the tracer reads besides the image's bytes, each reader called by itself: the hints file,
// the SYS line of a BASIC program, the entries a machine's ROM header gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace/directives/hints.h"
#include "trace/formats/image.h"
#include "trace/names/names.h"
#include "trace/platforms/platforms.h"

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;

// The left operand is taken by value, so the append works on a copy and the caller's bytes stay as
// they were.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A BASIC program loaded at 0801: each line its text after the line number (tokens as bytes), linked
// to the next; the link of the last is 0000.
image basic(const std::vector<bytes>& lines) {
    image img;
    // The two load address bytes stay in the image's bytes, so the origin lies two below 0801 and
    // index 2 falls on the first BASIC line.
    img.org = 0x07FF;
    img.prg = true;
    img.bytes = {0x01, 0x08};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Address of the following line: where this one starts, plus 4 bytes of link and line
        // number, the text and its closing zero. For a first line of SYS and " 2061" (6 bytes)
        // that is 0801 + 4 + 6 + 1 = 080C.
        const std::size_t next = 0x0801 + (img.bytes.size() - 2) + 4 + lines[i].size() + 1;
        // Link and line number go in low byte first. The number's high byte is fixed at zero, so
        // the numbers 10, 20, 30 hold for up to 25 lines.
        img.bytes.insert(img.bytes.end(), {static_cast<std::uint8_t>(next), static_cast<std::uint8_t>(next >> 8),
                                           static_cast<std::uint8_t>(10 * (i + 1)), 0x00});
        img.bytes.insert(img.bytes.end(), lines[i].begin(), lines[i].end());
        img.bytes.push_back(0x00);
    }
    img.bytes.insert(img.bytes.end(), {0x00, 0x00, 0x60});
    return img;
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// BASIC stores keywords and operators as single token bytes, so the plus of 2080+1 reaches the
// reader as AA, not as the character '+'.
constexpr std::uint8_t sys = 0x9E, plus = 0xAA, rem = 0x8F;

}  // namespace

TEST(findsys, thenumberafterthefirstsys) {
    // A result of -1 means no usable SYS, and the note tells a SYS without a number from a program
    // without SYS. 99999 comes back as 65536, one past the last address. The target is not held
    // against the image here: 2080 is 0820, while that image ends at 0810.
    struct { const char* what; image img; std::int32_t sys; std::string note; } const cases[] = {
        {"10 SYS 2061", basic({bytes{sys} + text(" 2061")}), 2061, ""},
        {"10 SYS(2061)", basic({bytes{sys} + text("(2061)")}), 2061, ""},
        {"10 SYS2061:REM", basic({bytes{sys} + text("2061:") + bytes{rem}}), 2061, ""},
        {"on the second line", basic({bytes{rem} + text(" HI"), bytes{sys} + text(" 2070")}), 2070, ""},
        {"beyond FFFF", basic({bytes{sys} + text(" 99999")}), 65536, ""},
        {"10 SYS 2080+1", basic({bytes{sys} + text(" 2080") + bytes{plus} + text("1")}), 2080,
         "the SYS line's number 2080 is followed by more; the rest is ignored"},
        {"10 SYS", basic({bytes{sys}}), -1, "the SYS line has no number after SYS; not used"},
        {"no SYS", basic({bytes{rem} + text(" 2061")}), -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old text must be gone after the call, even where the reader has nothing to say.
        std::string note = "stale";
        EXPECT_EQ(findsys(c.img, note), c.sys);
        EXPECT_EQ(note, c.note);
    }
}

TEST(findsys, linksthatleadnowhere) {
    image good = basic({bytes{sys} + text(" 2061")});
    std::string note;
    // Shows that the program is readable before its link is changed, so a -1 below is due to the
    // link alone.
    ASSERT_EQ(findsys(good, note), 2061);
    // 0000 ends the program before its first line, 0801 links the line to itself, which would loop
    // for ever if followed, and 0900 lies beyond the last byte at 080E.
    struct { const char* what; std::uint16_t link; } const cases[] = {
        {"no program", 0x0000}, {"backwards", 0x0801}, {"past the image", 0x0900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image img = good;
        img.bytes[2] = static_cast<std::uint8_t>(c.link), img.bytes[3] = static_cast<std::uint8_t>(c.link >> 8);
        EXPECT_EQ(findsys(img, note), -1);
        EXPECT_EQ(note, "");
    }
    // Plain bytes have no BASIC line, whatever they hold.
    good.prg = false;
    EXPECT_EQ(findsys(good, note), -1);
}

TEST(platformentries, theheadersofromsandcartridges) {
    // Two vectors, low byte first, then the five signature bytes, then code: offset 9 is 8009 and
    // offset 12 is 800C, where the vectors point.
    const bytes c64 = {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, '8', '0', 0x60, 0xEA, 0xEA, 0x60};
    const bytes vic20 = {0x09, 0xA0, 0x0C, 0xA0, 'A', '0', 0xC3, 0xC2, 0xCD, 0x60, 0xEA, 0xEA, 0x60};
    // A BBC Micro sideways ROM: JMP at 8000 and 8003, the ROM type at 8006.
    auto bbc = [](std::uint8_t type, std::uint8_t first = 0x4C, std::size_t size = 16384) {
        bytes b(size, 0xEA);
        // In the type byte bit 7 announces the service entry and bit 6 the language entry: C2 has
        // both, 82 only the first, 42 only the second.
        b[0] = first, b[3] = 0x4C, b[6] = type;
        return b;
    };
    struct { const char* machine; std::uint16_t org; bytes file; std::string entries; } const cases[] = {
        {"c64", 0x8000, c64, "8009 coldstart, 800C warmstart"},
        {"c64", 0xA000, c64, ""},    // not where the cartridge goes
        {"vic20", 0xA000, vic20, "A009 coldstart, A00C warmstart"},
        {"c64", 0xA000, vic20, ""},  // the other machine's signature
        {"vic20", 0x8000, c64, ""},
        {"bbc", 0x8000, bbc(0xC2), "8000 language, 8003 service"},
        {"bbc", 0x8000, bbc(0x82), "8003 service"},
        {"bbc", 0x8000, bbc(0x42), "8000 language"},
        {"bbc", 0x8000, bbc(0xC2, 0x60), "8003 service"},  // no JMP at the language entry
        {"bbc", 0x8000, bbc(0xC2, 0x4C, 8192), ""},
        {"bbc", 0xC000, bbc(0xC2), ""},
        {"atari2600", 0xF000, bytes(4096, 0x60), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " at " + hex4(c.org));
        const platform* p = findplatform(c.machine);
        // The pointer is dereferenced below, so an unknown machine name has to end the test here.
        ASSERT_NE(p, nullptr);
        image img;
        img.org = c.org;
        img.bytes = c.file;
        std::string got;
        for (const imageentry& e : platformentries(*p, img)) {
            if (!got.empty()) got += ", ";
            got.append(hex4(e.address)).append(" ").append(e.name);
        }
        EXPECT_EQ(got, c.entries);
    }
}

TEST(readhints, whatthereadertakesandwhatitsays) {
    const std::string text =
        "ORG 1000\n"
        "BOGUS LINE\n"
        "LABEL 1000 start\n"
        "LABEL 1000 start\n"
        "DATA 1004-1007 4\n"
        "DATA 0FFF\n"
        "ASCII 1008-100F\n"
        "COMMENT 1002 the load\n"
        "COMMENTLINE 1003 above\n"
        "ORG 2000\n";
    hints h;
    std::vector<hintnote> notes;
    std::string failure;
    // The text is handed over in memory, so h.dat is just a name. Refused lines become notes and
    // do not make the read fail.
    ASSERT_TRUE(readhints("h.dat", h, notes, failure, &text)) << failure;
    // The first ORG stands; the later ORG 2000 is only noted.
    EXPECT_EQ(h.org, 0x1000);
    ASSERT_EQ(h.labels.size(), 1u);
    EXPECT_EQ(h.labels[0].lab, 0x1000);
    EXPECT_EQ(std::string(h.labels[0].label), "start");
    // The refused DATA 0FFF leaves no gap, so the ASCII region is at index 1.
    ASSERT_EQ(h.regions.size(), 2u);
    EXPECT_EQ(h.regions[0].start, 0x1004);
    EXPECT_EQ(h.regions[0].end, 0x1007);
    EXPECT_EQ(h.regions[0].per_line, 4);
    // Type 0 is a DATA region; the ASCII one below has to differ from it.
    EXPECT_EQ(h.regions[0].type, 0);
    EXPECT_EQ(h.regions[1].start, 0x1008);
    EXPECT_NE(h.regions[1].type, 0);
    ASSERT_EQ(h.comments.size(), 1u);
    EXPECT_EQ(h.comments[0].comline, 0x1002);
    EXPECT_EQ(std::string(h.comments[0].comment), "the load");
    ASSERT_EQ(h.commentlines.size(), 1u);
    EXPECT_EQ(std::string(h.commentlines[0].comment), "above");
    std::string said;
    for (const hintnote& n : notes) said += std::to_string(n.line) + ": " + n.text + "\n";
    EXPECT_EQ(said,
              "2: `BOGUS LINE': not a directive; not used\n"
              "4: duplicate label: start; not used\n"
              "6: `DATA 0FFF': DATA out of order; not used\n"
              "10: more than one ORG line; not used\n");

    // Each read starts from empty tables.
    const std::string second = "LABEL 2000 other\n";
    hints again;
    // Emptied so that the last check speaks of the second read alone.
    notes.clear();
    ASSERT_TRUE(readhints("h2.dat", again, notes, failure, &second)) << failure;
    // -1 stands for a file without an ORG line.
    EXPECT_EQ(again.org, -1);
    ASSERT_EQ(again.labels.size(), 1u);
    EXPECT_EQ(std::string(again.labels[0].label), "other");
    EXPECT_TRUE(again.regions.empty());
    EXPECT_TRUE(notes.empty());
}

TEST(readhints, afilethatcannotberead) {
    hints h;
    std::vector<hintnote> notes;
    std::string failure;
    // With no text passed, the reader goes to the file system. The failure text holds the system's
    // reason without the path.
    EXPECT_FALSE(readhints("/nonexistent/dir/h.dat", h, notes, failure));
    EXPECT_EQ(failure, "No such file or directory");
    EXPECT_EQ(h.org, -1);
    EXPECT_TRUE(h.labels.empty());
}
