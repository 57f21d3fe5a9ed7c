// The source writer called directly on a small trace result built by hand and its layout: the key
// lines of the source in each dialect.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trace/source/source.h"

using namespace d6502;

namespace {

// 1000 JSR 1007 / LDA D020 / RTS / 1007 LDA #0 / RTS / 00 / "HELLO" 00, which nothing names; D020
// is named by a symbol file.
struct program {
    image img;
    traceresult found;
    hints hint;
    std::vector<namedaddress> imported{{0xD020, "border"}};
    program() {
        img.org = 0x1000;
        // 17 bytes, 1000 to 1010. An operand has its low byte first, so 07 10 is the call to 1007.
        img.bytes = {0x20, 0x07, 0x10, 0xAD, 0x20, 0xD0, 0x60, 0xA9, 0x00, 0x60, 0x00, 'H', 'E', 'L', 'L', 'O', 0x00};
        found.cells.assign(65536, cell::unknown);
        found.refs.assign(65536, 0);
        // All bytes start as data, then the loop below marks the five instructions: at 1000 with
        // length 3, 1000 becomes code and 1001 and 1002 operand. 100A to 1010 stay data.
        for (std::uint16_t a = 0x1000; a < 0x1011; ++a) found.cells[a] = cell::data;
        for (auto [a, len] : {std::pair{0x1000, 3}, {0x1003, 3}, {0x1006, 1}, {0x1007, 2}, {0x1009, 1}}) {
            found.cells[a] = cell::code;
            for (int k = 1; k < len; ++k) found.cells[a + k] = cell::operand;
        }
        found.refs[0x1000] = refentry;
        found.refs[0x1007] = refjsr;
        // Target first, then caller, as in the remark "called from $1000" expected at sub_1007.
        found.calls = {{0x1007, 0x1000}};
    }
};

// Splits without the newlines. Blank lines inside are kept, a closing newline adds no empty entry,
// and a last line without one is still taken.
std::vector<std::string> linesof(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

}  // namespace

TEST(writesource, thekeylinesineachdialect) {
    const program p;
    // Only 1000 is given a name here, so the other routine's name, sub_1007, has to be made from
    // its address.
    const layoutresult lay = makelayout({p.img, p.found, p.hint, {{0x1000, "start"}}, p.imported});
    // Shared by all three dialects. The empty entry is the blank line expected between the
    // routines.
    const std::vector<std::string> code = {
        "start:", "        jsr sub_1007", "        lda border", "        rts", "",
        "sub_1007:                               ; called from $1000", "        lda #$00", "        rts"};
    struct { dialect d; std::string first; std::vector<std::string> lines; } const cases[] = {
        {dialect::ca65, "; prog.bin, rebuilt by: ca65 -o prog.out.o SOURCE && ld65 -C raw.cfg -o prog.out.bin prog.out.o",
         {".setcpu \"6502\"", "border = $D020                          ; read at $1003", ".org $1000", "        .byte $00",
          "        .byte \"HELLO\""}},
        {dialect::acme, "; prog.bin, rebuilt by: acme -f plain -o prog.out.bin SOURCE",
         {"!cpu 6502", "border = $D020                          ; read at $1003", "* = $1000", "        !byte $00",
          "        !text \"HELLO\""}},
        {dialect::tass, "; prog.bin, rebuilt by: 64tass --nostart -o prog.out.bin SOURCE",
         {".cpu \"6502\"", "border = $D020                          ; read at $1003", "* = $1000", "        .byte $00",
          "        .text \"HELLO\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const sourceresult src = writesource(c.d, {p.img, p.found, lay, p.hint, p.imported, "prog.bin", "prog.out.bin", {}});
        EXPECT_EQ(src.warnings, "");
        const std::vector<std::string> lines = linesof(src.text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first);
        // The lines in their order, the code's among them as one run.
        std::size_t at = 0;
        // Each search starts at the line found before, so the wanted lines must come in this
        // order, though others may lie between. No entry repeats, so starting on the found line
        // again cannot match it twice.
        for (const std::string& want : c.lines) {
            const auto it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), want);
            ASSERT_NE(it, lines.end()) << want << "\n" << src.text;
            at = static_cast<std::size_t>(it - lines.begin());
        }
        const auto start = std::find(lines.begin(), lines.end(), "start:");
        // If "start:" is absent the distance is 0 and the test stops here, before the slice below
        // could run past the end.
        ASSERT_GE(static_cast<std::size_t>(lines.end() - start), code.size()) << src.text;
        EXPECT_EQ(std::vector<std::string>(start, start + static_cast<std::ptrdiff_t>(code.size())), code) << src.text;
    }
}

TEST(writesource, thehintsdatawinsovercode) {
    // The hints make the routine at 1007 data: the source writes its bytes, not its instructions,
    // under its name.
    program p;
    dastruct region{};
    // The end is inclusive: 1007 to 1009 is three bytes, and at three a row A9 00 60 fit on one
    // line.
    region.start = 0x1007, region.end = 0x1009, region.per_line = 3, region.type = 0;
    p.hint.regions = {region};
    // Made after the region is set, since the layout is computed from the hints. The trace result
    // still has 1007 as code.
    const layoutresult lay = makelayout({p.img, p.found, p.hint, {{0x1000, "start"}}, p.imported});
    const sourceresult src = writesource(dialect::ca65, {p.img, p.found, lay, p.hint, p.imported, "prog.bin", "prog.out.bin", {}});
    const std::vector<std::string> lines = linesof(src.text);
    const auto name = std::find(lines.begin(), lines.end(), "sub_1007:                               ; called from $1000");
    ASSERT_NE(name, lines.end()) << src.text;
    ASSERT_NE(name + 1, lines.end());
    // Compares the start only, leaving room for a remark after the bytes.
    EXPECT_EQ(name[1].rfind("        .byte $A9, $00, $60", 0), 0u) << src.text;
    // The routine at 1007 holds the image's sole LDA #0, so this line anywhere would mean it was
    // still written as code.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "        lda #$00"), lines.end()) << src.text;
}
