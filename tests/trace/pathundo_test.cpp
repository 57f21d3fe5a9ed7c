// A path of a candidate that fails gives back all it took: the next path over the same bytes is
// judged as if the failed one had never run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trace/analysis/analysis.h"

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;

// A strong candidate at 2003 (a code field at 2001; the entry at 2000 is a lone RTS) whose first
// instructions are BEQ b and BNE a: the path at a is walked first, then the one at b. Twelve NOPs,
// JMP jump, and the rest of the image is filler.
struct twopaths {
    std::uint16_t a, b, jump;
    std::vector<std::pair<std::uint16_t, bytes>> at;  // the bytes of the paths
    const char* cpu = "6502";
    std::uint8_t filler = 0x02;
    std::vector<inlinerule> inlines = {};
};

bytes imageof(const twopaths& p, std::uint16_t a) {
    bytes b(0x60, p.filler);
    auto put = [&](std::uint16_t at, const bytes& v) {
        for (std::size_t k = 0; k < v.size(); ++k) b[at - 0x2000 + k] = v[k];
    };
    put(0x2000, {0x60, 0x03, 0x20});
    put(0x2003, {0xF0, static_cast<std::uint8_t>(p.b - 0x2005), 0xD0, static_cast<std::uint8_t>(a - 0x2007)});
    put(0x2007, bytes(12, 0xEA));
    put(0x2013, {0x4C, static_cast<std::uint8_t>(p.jump), static_cast<std::uint8_t>(p.jump >> 8)});
    for (const auto& [at, v] : p.at) put(at, v);
    return b;
}

traceresult traced(const twopaths& p, std::uint16_t a) {
    image img;
    img.org = 0x2000;
    img.bytes = imageof(p, a);
    analysisinput in;
    in.entries = {0x2000};
    in.cpu = findcpu(p.cpu);
    in.inlines = p.inlines;
    return analyse(img, in);
}

std::string cellsof(const traceresult& r) {
    static const char letter[] = "?cod t h";
    std::string out;
    for (std::uint32_t a = 0x2000; a < 0x2060; ++a) out += letter[static_cast<int>(r.cells[a]) % 8];
    return out;
}

}  // namespace

TEST(failedpath, givesbackallittook) {
    struct {
        const char* what;
        twopaths p;
        std::uint16_t code;  // the first byte of b's path, code when a's path took nothing with it
    } const cases[] = {
        // a decodes b's bytes one off (ORA (zp,X) ...) and runs into 02, a BRK or the operand of the
        // BEQ: b's operands must not stay held.
        {"instruction bytes, then no instruction", {0x2021, 0x2020, 0x2040, {{0x2020, {0xA9, 0x01, 0xA9, 0x01, 0xA9, 0x01, 0xA9, 0x01, 0x60, 0x02}}, {0x2040, {0x60}}}}, 0x2020},
        {"instruction bytes, then a BRK", {0x2021, 0x2020, 0x2040, {{0x2020, {0xA9, 0x01, 0xA9, 0x01, 0xA9, 0x01, 0xA9, 0x01, 0x60, 0x00, 0x00}}, {0x2040, {0x60}}}}, 0x2020},
        {"instruction bytes, then known code", {0x2021, 0x2020, 0x2040, {{0x2020, {0xA9, 0x01, 0xA9, 0x01, 0xA9, 0x01, 0xA9, 0x01, 0x60, 0x4C, 0x04, 0x20}}, {0x2040, {0x60}}}}, 0x2020},
        // a is an ORA (zp,X) before b's eight NOPs and BRK: a BRK after a rare instruction fails a,
        // and b, which starts at a's second instruction, must not find it taken already.
        {"instruction starts", {0x2021, 0x2023, 0x2040, {{0x2021, {0x01, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x00, 0xEA}}, {0x2040, {0x60}}}}, 0x2023},
        // a calls a routine with two bytes inline after the call, and runs into 02 past them; b's
        // JMP is over those two bytes.
        {"inline bytes", {0x2020, 0x2023, 0x2040, {{0x2020, {0x20, 0x50, 0x20, 0x4C, 0x01, 0x02}}, {0x2040, {0x60}}, {0x2050, {0x60}}},
                          "6502", 0x02, {{0x2050, inlinekind::count, 2}}}, 0x2023},
        // On the 65C02: the JMP reaches BIT $E180 at 2020, and a is the BRA its operand hides, which
        // branches into the BEQ's operand. The BIT's opcode stays held: b, a BRA whose operand it
        // would be, cannot be code.
        {"the BIT over a hidden instruction", {0x2021, 0x201F, 0x2020, {{0x201F, {0x80, 0x2C, 0x80, 0xE1, 0x60}}, {0x204D, {0x60}}}, "65c02"}, 0x2020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const traceresult failed = traced(c.p, c.p.a);
        const traceresult alone = traced(c.p, c.p.b);  // the BNE goes to b too: no path at a
        EXPECT_EQ(failed.cells[0x2003], cell::code);
        EXPECT_EQ(failed.cells[c.code], cell::code);
        EXPECT_EQ(cellsof(failed), cellsof(alone));
    }
}
