// The map writer: the document parses, its cells account for every byte of the rows shown, and
// outside text cannot break it.
#include "trace/map/map.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace d6502;

namespace {

using classes = std::vector<byteclass>;

classes allout() { return classes(65536, byteclass::outside); }

void fill(classes& c, unsigned first, unsigned last, byteclass cls) {
    for (unsigned a = first; a <= last; ++a) c[a] = cls;
}

const char* nameof(byteclass cls) {
    static constexpr const char* names[] = {"outside", "code", "data", "ascii", "header"};
    return names[static_cast<int>(cls)];
}

// An SVG <path>: its attributes and the text of its <title>, if it has one.
struct pathtag {
    std::map<std::string, std::string> attrs;
    std::string title;
};

std::vector<pathtag> paths(const std::string& svg) {
    std::vector<pathtag> found;
    for (std::size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
        const std::size_t end = svg.find('>', at);
        pathtag tag;
        for (std::size_t eq = svg.find("=\"", at); eq < end; eq = svg.find("=\"", eq + 2)) {
            const std::size_t namestart = svg.rfind(' ', eq) + 1;
            const std::size_t close = svg.find('"', eq + 2);
            tag.attrs[svg.substr(namestart, eq - namestart)] = svg.substr(eq + 2, close - eq - 2);
            eq = close;
        }
        if (svg.compare(end + 1, 7, "<title>") == 0)
            tag.title = svg.substr(end + 8, svg.find("</title>", end) - end - 8);
        found.push_back(tag);
    }
    return found;
}

// Whether an XML parser takes the document; nullopt when there is none to ask.
std::optional<bool> wellformed(const std::string& svg, const std::string& stem) {
    std::string command;
    if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") == 0)
        command = "python3 -c 'import xml.etree.ElementTree as E,sys; E.parse(sys.argv[1])' ";
    else if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
        command = "xmllint --noout ";
    else
        return std::nullopt;
    const std::string path = testing::TempDir() + "d6502map-" + std::to_string(getpid()) + "-" + stem + ".svg";
    std::ofstream(path, std::ios::binary) << svg;
    const bool ok = std::system((command + path + " >/dev/null 2>&1").c_str()) == 0;
    std::filesystem::remove(path);
    return ok;
}

#define EXPECT_WELLFORMED(svg, stem)                                                      \
    do {                                                                                  \
        const auto verdict = wellformed(svg, stem);                                        \
        if (!verdict) GTEST_SKIP() << "neither python3 nor xmllint to check the document"; \
        EXPECT_TRUE(*verdict) << "not well-formed: " << (stem);                            \
    } while (0)

// Checks the cells against the classes: every byte of each page that holds a byte of the image is
// drawn once, by a cell of its own class, at its column of its page's row; no other page is drawn.
// The pixel scale is learnt from the first cell, so that the layout may change.
void checkcells(const std::string& svg, const classes& c) {
    std::array<bool, 256> shown{};
    for (unsigned a = 0; a < 65536; ++a) shown[a >> 8] = shown[a >> 8] || c[a] != byteclass::outside;
    std::vector<int> drawn(65536);
    std::map<std::string, std::string> words;  // class -> the words its titles use
    std::map<unsigned, int> rowat;             // page -> y of its cells
    double cellw = 0, left = 0;
    for (const pathtag& tag : paths(svg)) {
        if (!tag.attrs.count("data-bytes")) continue;
        const std::string cls = tag.attrs.at("class");
        // The title: ranges, then the words.
        std::istringstream title(tag.title);
        std::vector<std::pair<unsigned, unsigned>> ranges;
        std::string word, rest;
        const auto address = [](const std::string& text) {  // four upper-case hex digits
            return text.size() == 4 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos
                       ? std::stoul(text, nullptr, 16) : 0x10000ul;
        };
        while (title >> word) {
            const unsigned long first = address(word.substr(0, 4)), last = address(word.size() == 9 ? word.substr(5) : "");
            if (rest.empty() && word.size() == 4 && first <= 0xFFFF) ranges.emplace_back(first, first);
            else if (rest.empty() && word.size() == 9 && word[4] == '-' && first <= 0xFFFF && last <= 0xFFFF) ranges.emplace_back(first, last);
            else rest += (rest.empty() ? "" : " ") + word;
        }
        SCOPED_TRACE(tag.title);
        ASSERT_FALSE(ranges.empty());
        if (!words.count(cls)) words[cls] = rest;
        EXPECT_EQ(words[cls], rest) << "one class, two names";
        // The drawing: M x y, then h w and m dx 0 for each further range.
        std::istringstream d(tag.attrs.at("d"));
        double x = 0, y = 0, w = 0, dx = 0, dy = 0;
        char op = 0;
        long bytes = 0;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const auto [first, last] = ranges[k];
            ASSERT_EQ(first >> 8, last >> 8) << "a range across a row";
            ASSERT_LE(first, last);
            ASSERT_TRUE(shown[first >> 8]) << "a row for a page without a byte of the image";
            if (k == 0) {
                ASSERT_TRUE(d >> op >> x >> y && op == 'M');
            } else {
                ASSERT_TRUE(d >> op >> dx >> dy && op == 'm' && dy == 0);
                x += w + dx;
            }
            ASSERT_TRUE(d >> op >> w && op == 'h');
            const unsigned length = last - first + 1;
            if (cellw == 0) cellw = w / length, left = x - (first & 0xFF) * cellw;
            EXPECT_DOUBLE_EQ(w, length * cellw);
            EXPECT_DOUBLE_EQ(x, left + (first & 0xFF) * cellw);
            if (!rowat.count(first >> 8)) rowat[first >> 8] = static_cast<int>(y);
            EXPECT_EQ(rowat[first >> 8], static_cast<int>(y));
            for (unsigned a = first; a <= last; ++a) {
                ++drawn[a];
                EXPECT_STREQ(nameof(c[a]), cls.c_str()) << std::hex << a;
            }
            bytes += length;
        }
        EXPECT_EQ(std::to_string(bytes), tag.attrs.at("data-bytes"));
    }
    for (unsigned a = 0; a < 65536; ++a) ASSERT_EQ(shown[a >> 8] ? 1 : 0, drawn[a]) << std::hex << a;
    std::set<std::string> distinct;
    for (const auto& [cls, w] : words) distinct.insert(w);
    EXPECT_EQ(words.size(), distinct.size()) << "two classes with one name";
    int lasty = -1;
    for (const auto& [page, y] : rowat) {  // rows go down with the address
        EXPECT_LT(lasty, y) << std::hex << page;
        lasty = y;
    }
}

// Bytes per class over all cells, from their data-bytes.
std::map<std::string, long> totals(const std::string& svg) {
    std::map<std::string, long> sum;
    for (const pathtag& tag : paths(svg))
        if (tag.attrs.count("data-bytes")) sum[tag.attrs.at("class")] += std::stol(tag.attrs.at("data-bytes"));
    return sum;
}

std::string marks(const std::string& svg, const char* kind) {
    for (const pathtag& tag : paths(svg))
        if (tag.attrs.count("class") && tag.attrs.at("class") == kind) return tag.attrs.at("data-count");
    return "none";
}

}  // namespace

TEST(xmlescape, makestextsafe) {
    struct { std::string text, want; const char* note; } const cases[] = {
        {"<script>&\"'", "&lt;script&gt;&amp;&quot;&apos;", "every special character"},
        {"a\tb\nc\rd", "a\tb\nc\rd", "the three control bytes XML allows"},
        {std::string("a\0b\x01\x1f\x7f", 6), "ab\x7f", "NUL and the others are dropped; DEL is allowed"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "2, 3 and 4 bytes"},
        {"\x80x\xbf", "?x?", "continuation bytes alone"},
        {"x\xc3", "x?", "a sequence cut by the end"},
        {"\xc3(", "?(", "a lead byte without its continuation"},
        {"\xc0\xaf\xe0\x80\xaf", "?????", "overlong forms"},
        {"\xed\xa0\x80", "???", "a surrogate"},
        {"\xf4\x90\x80\x80\xf8", "?????", "beyond U+10FFFF, and a lead byte UTF-8 never uses"},
        {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "??????\xef\xbf\xbd", "FFFE and FFFF are not XML; FFFD is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(c.want, xmlescape(c.text));
    }
}

// A .prg at 0801 with its header, code and data mixed with short runs, text, a page skipped, and a
// lone byte on the last page.
TEST(writemap, cellsaccountforeverybyte) {
    mapinput in{allout(), {0x0801, 0x0801, 0x5000}, {0x0801, 0x0900, 0x0900, 0x0A00}, {}, "mixed"};
    fill(in.classes, 0x07FF, 0x0800, byteclass::header);
    fill(in.classes, 0x0801, 0x08FF, byteclass::code);
    for (unsigned a = 0x0820; a < 0x0840; a += 3) in.classes[a] = byteclass::data;  // runs of 1 and 2
    fill(in.classes, 0x0880, 0x0886, byteclass::ascii);                             // 7 and 8 bytes: either side of the length that
    fill(in.classes, 0x0890, 0x0897, byteclass::ascii);                             // gets a cell of its own
    fill(in.classes, 0x0900, 0x09FF, byteclass::data);                              // a whole page
    fill(in.classes, 0x0B00, 0x0B10, byteclass::code);                              // after a skipped page
    in.classes[0xFFFF] = byteclass::data;
    const std::string svg = writemap(in);
    checkcells(svg, in.classes);
    std::map<std::string, long> want;
    for (unsigned page : {0x07u, 0x08u, 0x09u, 0x0Bu, 0xFFu})
        for (unsigned a = page << 8; a < (page + 1) << 8; ++a) ++want[nameof(in.classes[a])];
    EXPECT_EQ(want, totals(svg));
    EXPECT_EQ("1", marks(svg, "entry")) << "one entry twice, one on no row";
    EXPECT_EQ("2", marks(svg, "routine")) << "0A00 is on no row";
    EXPECT_WELLFORMED(svg, "mixed");
}

TEST(writemap, smallestimages) {
    mapinput one{allout(), {0x1234}, {}, {{0x1234, 1, "x", true}}, ""};
    one.classes[0x1234] = byteclass::code;
    const std::string svg = writemap(one);
    checkcells(svg, one.classes);
    EXPECT_EQ((std::map<std::string, long>{{"code", 1}, {"outside", 255}}), totals(svg));
    EXPECT_EQ("1", marks(svg, "entry"));

    // No byte at all, and a classes vector that was never filled: a picture of the legend alone.
    std::vector<std::string> empties;
    for (const mapinput& none : {mapinput{allout(), {0}, {0}, {}, ""}, mapinput{}}) {
        empties.push_back(writemap(none));
        EXPECT_TRUE(totals(empties.back()).empty());
        EXPECT_EQ("0", marks(empties.back(), "entry"));
    }
    EXPECT_WELLFORMED(svg, "onebyte");
    for (const std::string& empty : empties) EXPECT_WELLFORMED(empty, "empty");
}

TEST(writemap, hostiletextstayswellformed) {
    const std::string hostile = "<script>&\"'";
    mapinput in{allout(), {}, {}, {}, hostile + " code 12 \x01\xff"};
    fill(in.classes, 0xC000, 0xC2FF, byteclass::code);
    in.regions = {
        {0xC000, 0x100, hostile, true},
        {0xC100, 0x100, std::string("bad\x02\x1b[31m\xc3(\xed\xa0\x80\xef\xbf\xbf]]>"), false},
        {0xC200, 0x100, std::string("\x01\x02"), false},  // nothing left to write
    };
    const std::string svg = writemap(in);
    const std::string escaped = xmlescape(hostile);
    EXPECT_EQ(std::string::npos, svg.find("<script"));
    EXPECT_NE(std::string::npos, svg.find("<title>" + escaped + " code 12 ?</title>")) << "the document's title";
    EXPECT_NE(std::string::npos, svg.find(">" + escaped + " code 12 ?</text>")) << "the title line";
    EXPECT_NE(std::string::npos, svg.find("\">" + escaped + "</text>")) << "the region's name";
    EXPECT_NE(std::string::npos, svg.find(">bad[31m?(??????]]&gt;</text>"));
    for (const char bad : {'\x01', '\x02', '\x1b', '\xff'}) EXPECT_EQ(std::string::npos, svg.find(bad));
    EXPECT_WELLFORMED(svg, "hostile");
}

// Names go where they fit, the largest regions first, and never over another name or off the rows.
TEST(writemap, nameswheretheyfit) {
    mapinput in{allout(), {}, {}, {}, ""};
    fill(in.classes, 0x2000, 0x21FF, byteclass::code);
    in.regions = {
        {0x2000, 2, "tiny", true},              // 8 pixels: no room
        {0x2010, 0x10, "sixteen", true},        // fits
        {0x2010, 0x40, "wider", false},         // largest: takes 2010 first
        {0x20F1, 0x20, "acrossrows", true},     // needs 16 bytes: 15 on 20xx, 17 on 21xx
        {0x4000, 0x100, "offtherows", false},   // no row for page 40
    };
    const std::string svg = writemap(in);
    const auto written = [&](const char* name) { return svg.find(std::string(">") + name + "</text>") != std::string::npos; };
    EXPECT_FALSE(written("tiny"));
    EXPECT_TRUE(written("wider"));
    EXPECT_FALSE(written("sixteen")) << "it would cover the larger region's name";
    EXPECT_TRUE(written("acrossrows"));
    EXPECT_FALSE(written("offtherows"));
    const std::size_t across = svg.find(">acrossrows</text>"), wider = svg.find(">wider</text>");
    ASSERT_NE(std::string::npos, across);
    const auto yof = [&](std::size_t at) {
        const std::size_t y = svg.rfind("y=\"", at) + 3;
        return svg.substr(y, svg.find('"', y) - y);
    };
    EXPECT_NE(yof(wider), yof(across)) << "acrossrows belongs on the second row";
}

// The worst case for size: 64 KiB of runs of alternating classes, each code run a routine.
TEST(writemap, fullimagestaysunder2mb) {
    std::vector<std::string> tocheck;
    for (const unsigned period : {1u, 2u, 3u, 7u, 8u, 9u, 64u}) {
        SCOPED_TRACE(period);
        mapinput in{classes(65536), {0x0000}, {}, {}, "alternating"};
        for (unsigned a = 0; a < 65536; ++a) {
            in.classes[a] = (a / period) % 2 ? byteclass::data : byteclass::code;
            if (a % (2 * period) == 0) in.routines.push_back(static_cast<std::uint16_t>(a));
        }
        const std::string svg = writemap(in);
        EXPECT_LT(svg.size(), 2'000'000u);
        checkcells(svg, in.classes);
        if (period == 1 || period == 8) tocheck.push_back(svg);
    }
    for (const std::string& svg : tocheck) EXPECT_WELLFORMED(svg, "full" + std::to_string(svg.size()));
}
