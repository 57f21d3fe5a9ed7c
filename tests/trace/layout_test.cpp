// The layout called directly on a small image and a trace result built here by hand, without the
// analysis: the regions, names, comment lines and text of the data file it must give.
#include "trace/layout/layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;

// An image and what the analysis would have found in it: every byte data until said otherwise.
struct traced {
    image img;
    traceresult tr;
    hints hint;
    std::vector<namedaddress> entries, imported;
    encoding text = encoding::ascii;

    traced(std::uint16_t org, bytes b) {
        img.org = org;
        img.bytes = std::move(b);
        tr.cells.assign(65536, cell::unknown);
        tr.refs.assign(65536, 0);
        for (std::uint32_t off = 0; off < img.size(); ++off) tr.cells[img.address(off)] = cell::data;
    }
    // An instruction of len bytes at a.
    void code(std::uint16_t a, unsigned len) {
        tr.cells[a] = cell::code;
        for (unsigned k = 1; k < len; ++k) tr.cells[static_cast<std::uint16_t>(a + k)] = cell::operand;
    }
    void call(std::uint16_t target, std::uint16_t site) {
        tr.calls.push_back({target, site});
        tr.refs[target] |= refjsr;
    }
    layoutresult layout() const { return makelayout({img, tr, hint, entries, imported, text}); }
};

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 1000 JSR 100A / LDA 1010 / JMP 100A / BRK-byte / 100A RTS / 5 bytes / "HELLO WORLD" 00 / a table of
// five addresses at 101C / ten bytes at 1026 that an instruction reads.
traced program() {
    traced t(0x1000, bytes{0x20, 0x0A, 0x10, 0xAD, 0x10, 0x10, 0x4C, 0x0A, 0x10, 0x00, 0x60, 0, 0, 0, 0, 0} +
                         bytes{'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D', 0x00} +
                         bytes{0x00, 0x10, 0x0A, 0x10, 0x10, 0x10, 0x1C, 0x10, 0x26, 0x10} + bytes(10, 0));
    t.code(0x1000, 3), t.code(0x1003, 3), t.code(0x1006, 3), t.code(0x100A, 1);
    t.tr.refs[0x1000] = refentry;
    t.call(0x100A, 0x1000);
    t.tr.refs[0x100A] |= refjmp;
    t.tr.refs[0x1010] = refdata | refread;
    t.tr.refs[0x101C] = refdata | refread;
    t.tr.refs[0x1026] = refdata | refread;
    t.entries = {{0x1000, "start"}};
    return t;
}

std::string regionsof(const layoutresult& r) {
    std::string out;
    for (const layoutregion& g : r.regions)
        out += hex4(g.start) + "-" + hex4(g.end) + (g.ascii ? " ascii " : " data ") + std::to_string(g.perline) + (g.fixed ? " fixed" : "") + "\n";
    return out;
}

std::string labelsof(const layoutresult& r) {
    std::string out;
    for (const namedaddress& l : r.labels) out += hex4(l.address) + " " + l.name + "\n";
    return out;
}

}  // namespace

TEST(layout, thedatafileofasmallprogram) {
    const layoutresult r = program().layout();
    EXPECT_EQ(r.text,
              "ORG 1000\n"
              "LABEL 1000 start\n"
              "\nDATA 1009-1009 8\n"
              "\nCOMMENTLINE 100A called from 1000\n"
              "LABEL 100A sub_100A\n"
              "\nDATA 100B-100F 8\n"
              "\nLABEL 1010 txt_1010\n"
              "ASCII 1010-101A 11\n"
              "\nDATA 101B-101B 8\n"
              "\nLABEL 101C dat_101C\n"
              "DATA 101C-1025 8\n"
              "\nLABEL 1026 dat_1026\n"
              "DATA 1026-102F 16\n");
    EXPECT_EQ(regionsof(r), "1009-1009 data 8\n100B-100F data 8\n1010-101A ascii 11\n101B-101B data 8\n101C-1025 data 8\n1026-102F data 16\n");
    EXPECT_EQ(r.warnings, "");
    EXPECT_EQ(r.cut, "");
    EXPECT_EQ(r.codebytes, 10u);
    EXPECT_EQ(r.asciibytes, 11u);
    EXPECT_EQ(r.databytes, 27u);
    EXPECT_EQ(r.commentlines, 1u);
    EXPECT_EQ(r.routines, std::vector<std::uint16_t>{0x100A});
    // Each routine and entry runs to the next one or the end of its code; named regions as they are.
    std::string extents;
    for (const mapregion& e : r.extents) extents += hex4(e.start) + " " + std::to_string(e.size) + " " + e.name + (e.routine ? " routine\n" : "\n");
    EXPECT_EQ(extents, "1010 11 txt_1010\n101C 10 dat_101C\n1026 10 dat_1026\n100A 1 sub_100A routine\n1000 9 start routine\n");
    ASSERT_EQ(r.classes.size(), 48u);
    EXPECT_EQ(r.classes[0x00], byteclass::code);
    EXPECT_EQ(r.classes[0x09], byteclass::data);
    EXPECT_EQ(r.classes[0x10], byteclass::ascii);
}

TEST(layout, whichnameanaddressgets) {
    struct { const char* what; void (*change)(traced&); std::string labels; std::string warnings; } const cases[] = {
        {"made names", [](traced&) {}, "1000 start\n100A sub_100A\n1010 txt_1010\n101C dat_101C\n1026 dat_1026\n", ""},
        {"a jump target, a branch target, text that is read", [](traced& t) {
             t.tr.refs[0x100A] = refjmp;
             t.tr.calls.clear();
             t.tr.refs[0x100B] = refbranch;
             t.tr.refs[0x1010] = refdata | refread | refpointer;
         }, "1000 start\n100A loc_100A\n1010 txt_1010\n101C dat_101C\n1026 dat_1026\n100B loc_100B\n", ""},
        // The hints' names come first, as written; the names made after them step aside with _2.
        {"the hints' names", [](traced& t) {
             lastruct l{};
             l.lab = 0x1026;
             std::snprintf(l.label, sizeof l.label, "%s", "start");
             t.hint.labels = {l};
         }, "1026 start\n1000 start_2\n100A sub_100A\n1010 txt_1010\n101C dat_101C\n", ""},
        // An imported name wins over a made one, the first of an address alone; outside the image only
        // where an instruction names it.
        {"imported names", [](traced& t) { t.imported = {{0x1010, "message"}, {0xD020, "border"}, {0x1010, "greeting"}}; },
         "1010 message\n1000 start\n100A sub_100A\n101C dat_101C\n1026 dat_1026\n", ""},
        {"an imported name outside the image that an instruction names", [](traced& t) {
             t.img.bytes[4] = 0x20, t.img.bytes[5] = 0xD0;  // LDA D020
             t.imported = {{0xD020, "border"}, {0xD021, "background"}};
         }, "D020 border\n1000 start\n100A sub_100A\n1010 txt_1010\n101C dat_101C\n1026 dat_1026\n", ""},
        {"an imported name that the hints took", [](traced& t) {
             lastruct l{};
             l.lab = 0x1026;
             std::snprintf(l.label, sizeof l.label, "%s", "message");
             t.hint.labels = {l};
             t.imported = {{0x1010, "message"}};
         }, "1026 message\n1000 start\n100A sub_100A\n1010 txt_1010\n101C dat_101C\n",
         "the name `message' is taken by the hints; the imported one for 1010 is left out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        traced t = program();
        c.change(t);
        const layoutresult r = t.layout();
        EXPECT_EQ(labelsof(r), c.labels);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

TEST(layout, callerlinesandthehintscomments) {
    traced t = program();
    t.call(0x100A, 0x1006);
    t.call(0x100A, 0x1000);  // said once
    castruct inside{}, outside{}, comment{}, lost{};
    inside.comline = 0x1004;  // inside LDA 1010
    std::snprintf(inside.comment, sizeof inside.comment, "%s", "above the load");
    outside.comline = 0x3000;
    std::snprintf(outside.comment, sizeof outside.comment, "%s", "nowhere");
    t.hint.commentlines = {inside, outside};
    comment.comline = 0x1003;
    std::snprintf(comment.comment, sizeof comment.comment, "%s", "the message");
    lost.comline = 0x2000;
    t.hint.comments = {comment, lost};
    const layoutresult r = t.layout();
    EXPECT_NE(r.text.find("LABEL 1000 start\n\nCOMMENTLINE 1003 above the load\nCOMMENT 1003 the message\n\nDATA 1009"),
              std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\nCOMMENTLINE 100A called from 1000 1006\nLABEL 100A sub_100A\n"), std::string::npos) << r.text;
    EXPECT_EQ(r.warnings,
              "the hints' comment line at 1004 is inside a line; put above the line at 1003\n"
              "the hints' comment line at 3000 is outside the image; left out\n"
              "the hints' comment at 2000 is outside the image; left out\n");
    EXPECT_EQ(r.commentlines, 2u);
    EXPECT_EQ(r.comments, 1u);
}

TEST(layout, callersthatdonotfitacommentline) {
    // 40 calls of one routine: as many callers as the line holds, and how many more.
    bytes b(40 * 3, 0);
    traced t(0x1000, b + bytes{0x60});
    for (std::uint16_t k = 0; k < 40; ++k) {
        const std::uint16_t a = static_cast<std::uint16_t>(0x1000 + 3 * k);
        t.img.bytes[3 * k] = 0x20, t.img.bytes[3 * k + 1] = 0x78, t.img.bytes[3 * k + 2] = 0x10;
        t.code(a, 3);
        t.call(0x1078, a);
    }
    t.code(0x1078, 1);
    const layoutresult r = t.layout();
    const std::size_t at = r.text.find("COMMENTLINE 1078 called from 1000 1003 ");
    ASSERT_NE(at, std::string::npos) << r.text;
    const std::string line = r.text.substr(at, r.text.find('\n', at) - at);
    EXPECT_LE(line.size() - std::string("COMMENTLINE 1078 ").size(), maxcomment);
    EXPECT_GE(line.size() - std::string("COMMENTLINE 1078 ").size(), maxcomment - 5);
    const std::size_t more = line.rfind(" and ");
    ASSERT_NE(more, std::string::npos) << line;
    const std::size_t shown = (more - std::string("COMMENTLINE 1078 called from").size()) / 5;
    EXPECT_EQ(line.substr(more), " and " + std::to_string(40 - shown) + " more") << line;
}

TEST(layout, thehintsregions) {
    traced t(0x1000, bytes(16, 0));
    auto region = [](std::uint16_t start, std::uint16_t end, std::uint16_t perline, bool ascii) {
        dastruct r{};
        r.start = start, r.end = end, r.per_line = perline, r.type = ascii;
        return r;
    };
    t.hint.regions = {region(0x0FF0, 0x0FFF, 8, false), region(0x0FFE, 0x1003, 4, true), region(0x1002, 0x1005, 2, false),
                      region(0x100C, 0x1020, 2, false)};
    const layoutresult r = t.layout();
    EXPECT_EQ(r.warnings,
              "the hints' region 0FF0-0FFF is outside the image; left out\n"
              "the hints' region 0FFE-1003 runs past the image; cut to 1000-1003\n"
              "the hints' region 1002-1005 starts inside the one before it; left out\n"
              "the hints' region 100C-1020 runs past the image; cut to 100C-100F\n");
    EXPECT_EQ(regionsof(r), "1000-1003 ascii 4 fixed\n1004-100B data 8\n100C-100F data 2 fixed\n");
    EXPECT_EQ(r.classes[0], byteclass::ascii);
}

TEST(layout, thetablesofd6502arenotexceeded) {
    // 1200 data bytes, each between two instructions: 1200 regions, of which 201 are joined across
    // the instruction bytes between them.
    bytes b;
    for (int k = 0; k < 1200; ++k) b = b + bytes{0xEA, 0x00};
    traced t(0x1000, b);
    for (std::uint16_t k = 0; k < 1200; ++k) t.code(static_cast<std::uint16_t>(0x1000 + 2 * k), 1);
    const layoutresult r = t.layout();
    EXPECT_EQ(r.regions.size(), 999u);
    EXPECT_EQ(r.cut, "201 regions joined (201 instruction bytes listed as data)");
    EXPECT_EQ(r.codebytes, 1200u - 201u);
    // The joins cost one instruction byte each, so they are taken from the first: one region to 1193.
    EXPECT_EQ(regionsof(r).substr(0, 35), "1001-1193 data 16\n1195-1195 data 8\n");

    // 1200 addresses that the code reads, each a name and a region of its own: the names past the
    // table are cut, and the regions joined.
    traced named(0x1000, bytes(1200, 0));
    for (std::uint16_t k = 0; k < 1200; ++k) named.tr.refs[0x1000 + k] = refdata | refread;
    named.entries = {{0x14AF, "last"}};
    const layoutresult n = named.layout();
    EXPECT_EQ(n.labels.size(), 999u);
    EXPECT_EQ(n.cut, "201 names, 201 regions joined");
    EXPECT_EQ(n.labels[0].name, "last");  // the entries' names rank first
}

TEST(layout, aninstructionthatd6502cannotlist) {
    // 65C02: BRA over a byte, RTS. d6502 lists the 6502 alone: the BRA is a DATA line with the
    // instruction as its comment.
    traced t(0x2000, bytes{0x80, 0x01, 0x00, 0x60});
    t.tr.cpu = findcpu("65c02");
    t.code(0x2000, 2), t.code(0x2003, 1);
    t.tr.refs[0x2003] = refbranch;
    const layoutresult r = t.layout();
    EXPECT_EQ(r.text, "ORG 2000\n\nDATA 2000-2001 2\nCOMMENT 2000 " + instructiontext(*t.tr.cpu, 0x2000, 0x80, 0x01, 0) +
                          "\n\nDATA 2002-2002 8\nLABEL 2003 loc_2003\n");
    EXPECT_EQ(r.classes[0], byteclass::code);
    EXPECT_EQ(r.codebytes, 3u);
}

TEST(layout, textinthemachinesencoding) {
    // High-bit ASCII, which d6502 cannot show: a DATA region over it and its end mark, with the text
    // as its comment.
    bytes text;
    for (char c : std::string("HELLO THERE")) text.push_back(static_cast<std::uint8_t>(c | 0x80));
    traced t(0x0800, bytes{0x60} + text + bytes{0x00});
    t.code(0x0800, 1);
    t.text = encoding::highbit;
    const layoutresult r = t.layout();
    ASSERT_EQ(r.strings.size(), 1u);
    EXPECT_EQ(r.strings[0].from, 1u);
    EXPECT_EQ(r.strings[0].enc, encoding::highbit);
    EXPECT_NE(r.text.find("\nDATA 0801-080C 16\nCOMMENT 0801 " + r.strings[0].shown + "\n"), std::string::npos) << r.text;
    EXPECT_NE(r.strings[0].shown.find("HELLO THERE"), std::string::npos) << r.strings[0].shown;
}

TEST(layout, animagethatrunspastffff) {
    // 32 bytes from FFF0: the 16 from 0000 are left as instructions.
    traced t(0xFFF0, bytes(32, 0x40));
    const layoutresult r = t.layout();
    EXPECT_EQ(regionsof(r), "FFF0-FFFF data 16\n");
    EXPECT_EQ(r.warnings, "the image runs past FFFF: regions and comments cannot be written for its bytes from 0000, which are left as instructions\n");
    EXPECT_EQ(r.classes[16], byteclass::code);
}
