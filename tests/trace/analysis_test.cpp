// The analysis called directly on small images: each rule with the cases on both sides of its
// threshold, so that a change of a share, a window or a count by one step fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trace/analysis/analysis.h"
#include "trace/directives/directives.h"

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;

traceresult run(std::uint16_t org, const bytes& b, analysisinput in = {}) {
    image img;
    img.bytes = b;
    img.org = org;
    return analyse(img, in);
}

analysisinput entries(std::vector<std::uint16_t> e) {
    analysisinput in;
    in.entries = std::move(e);
    return in;
}

bool code(const traceresult& r, std::uint16_t a) { return r.cells[a] == cell::code; }

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
bytes repeat(std::uint8_t v, std::size_t n) { return bytes(n, v); }

constexpr std::uint8_t nop = 0xEA, rts = 0x60, bad = 0x02;

// An instruction that code has no reason to use: an unstable one of the NMOS part (LAS $3412,Y),
// read with the undocumented opcodes.
const bytes oddinsn = {0xBB, 0x12, 0x34};
analysisinput withundocumented(analysisinput in) {
    in.cpu = findcpu("6502x");
    return in;
}

// A strong candidate (a code field: a word at 2001 pointing at 2003) of n instructions, with
// `fails` branches that lead into a byte that is no instruction and `odd` unlikely instructions,
// ended by RTS; the entry at 2000 is a lone RTS.
bytes strongcandidate(int n, int fails, int odd) {
    bytes b = {rts, 0x03, 0x20};
    int body = n - 1;  // the RTS ends it
    bytes tail;
    for (int i = 0; i < fails; ++i) b = b + bytes{0xD0, 0x7F}, --body;  // BNE far into the fill of bad bytes
    for (int i = 0; i < odd; ++i) b = b + oddinsn, --body;
    b = b + repeat(nop, static_cast<std::size_t>(body)) + bytes{rts};
    return b + repeat(bad, 200);
}

TEST(analysisrules, apaththatfailscostsitsownbytesuptoashare) {
    // Strong evidence forgives one failing branch or call per 8 instructions.
    struct { int n, fails; bool taken; } cases[] = {{8, 1, true}, {7, 1, false}, {16, 2, true}, {15, 2, false}, {4, 0, true}};
    for (const auto& c : cases) {
        traceresult r = run(0x2000, strongcandidate(c.n, c.fails, 0), entries({0x2000}));
        EXPECT_EQ(code(r, 0x2003), c.taken) << c.n << " instructions, " << c.fails << " failing";
        // The failing path never becomes code, whatever the candidate's fate.
        EXPECT_FALSE(code(r, static_cast<std::uint16_t>(0x2005 + 0x7F)));
    }
}

TEST(analysisrules, oddoperandsperstrength) {
    // Strong evidence forgives one unlikely instruction, plus one per 12 instructions.
    struct { int n, odd; bool taken; } cases[] = {{4, 1, true}, {11, 2, false}, {12, 2, true}, {24, 3, true}, {23, 3, false}};
    for (const auto& c : cases) {
        traceresult r = run(0x2000, strongcandidate(c.n, 0, c.odd), withundocumented(entries({0x2000})));
        EXPECT_EQ(code(r, 0x2003), c.taken) << c.n << " instructions, " << c.odd << " odd";
    }
}

// An immediate pair (medium evidence) names 1010, where n instructions end in RTS, odd of them
// unlikely ones.
// With fails, that many of them branch into bytes that are no instructions; with read, the entry
// reads the last NOP as data (LDA abs).
bytes pairtarget(int n, int odd, int fails = 0, bool read = false) {
    bytes b = {0xA9, 0x10, 0xA2, 0x10, 0x8D, 0x00, 0x30, rts};  // LDA #$10, LDX #$10, STA $3000, RTS
    b = b + repeat(bad, 8);                                        // 1008: not code
    for (int i = 0; i < odd; ++i) b = b + oddinsn;
    for (int i = 0; i < fails; ++i) b = b + bytes{0xD0, 0x70};
    b = b + repeat(nop, static_cast<std::size_t>(n - 1 - odd - fails)) + bytes{rts};
    if (read) {
        std::uint16_t last = static_cast<std::uint16_t>(0x1000 + b.size() - 2);
        b[4] = 0xAD, b[5] = static_cast<std::uint8_t>(last), b[6] = static_cast<std::uint8_t>(last >> 8);
    }
    return b + repeat(bad, 0x90);
}

TEST(analysisrules, mediumevidenceforgivesfewer) {
    // One unlikely instruction or one failing branch per 16 instructions; one instruction that the
    // code reads as data per 32. (Bytes that are no instruction on the 6502 end the plain runs; the
    // unlikely ones need the undocumented opcodes.)
    struct { int n, odd, fails; bool read, taken; } cases[] = {
        {2, 0, 0, false, true},   {15, 1, 0, false, false}, {16, 1, 0, false, true}, {15, 0, 1, false, false},
        {16, 0, 1, false, true},  {31, 0, 0, true, false},  {32, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        traceresult r = run(0x1000, pairtarget(c.n, c.odd, c.fails, c.read),
                            c.odd ? withundocumented(entries({0x1000})) : entries({0x1000}));
        EXPECT_EQ(code(r, 0x1010), c.taken) << c.n << " instructions, " << c.odd << " odd, " << c.fails << " failing, read "
                                            << c.read;
        EXPECT_TRUE((r.refs[0x1010] & refpointer) || !c.taken);
    }
}

TEST(analysisrules, codeafterareturnneedsthreecleaninstructions) {
    // Nothing names 1001: code there stands on what its bytes are alone.
    struct { bytes after; bool taken; } cases[] = {
        {{nop, nop, rts}, true},
        {{nop, rts}, false},                    // too short to tell
        {{0xB0, 0xFD, rts}, true},              // as short, but its BCS goes back into the code before it
        // A branch into known code whose fall-through is no instruction is always taken there.
        {{0x20, 0x00, 0x10, 0xF0, 0xFA, bad}, true},
        {{0x20, 0x00, 0x10, 0xF0, 0x10, bad}, false},  // forward, into no code: it leads nowhere
        {{nop, 0xAD, 0x12, 0x00, rts}, false},  // an absolute operand below 0100, which has a zero-page form
        {{nop, 0xB9, 0x12, 0x00, rts}, true},   // LDA $0012,Y, which has none
        {{nop, 0x01, 0x20, rts}, false},        // ORA ($20,X): rare in code
        {{0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x00}, false},  // text
        {{nop, 0xD0, 0x10, rts}, false},        // a branch into nothing
        // A long one may have one bad branch per 32 instructions.
        {bytes{0xD0, 0x60} + repeat(nop, 30) + bytes{rts}, true},
        {bytes{0xD0, 0x60} + repeat(nop, 29) + bytes{rts}, false},
    };
    for (const auto& c : cases) {
        traceresult r = run(0x1000, bytes{rts} + c.after + repeat(bad, 0x70), entries({0x1000}));
        EXPECT_EQ(code(r, 0x1001), c.taken) << testing::PrintToString(c.after);
    }
}

TEST(analysisrules, alwaystakenbranchesdonotfallthroughascertain) {
    // After the branch, "HELLO" and a zero: text, unless the branch can fall through.
    const bytes text = {0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x00};
    struct { bytes head; bool fallsthrough; } cases[] = {
        {{0x38, 0xB0}, false},        // SEC, BCS
        {{0x18, 0x90}, false},        // CLC, BCC
        {{0xB8, 0x50}, false},        // CLV, BVC
        {{0xA9, 0x01, 0xD0}, false},  // LDA #1, BNE
        {{0xA2, 0x00, 0xF0}, false},  // LDX #0, BEQ
        {{0xA0, 0x7F, 0x10}, false},  // LDY #7F, BPL
        {{0xA9, 0x80, 0x30}, false},  // LDA #80, BMI
        {{0xA9, 0x00, 0xD0}, true},   // LDA #0, BNE: falls through
        {{0xCA, 0xD0}, true},         // DEX, BNE
        {{0x18, 0xB0}, true},         // CLC, BCS
    };
    for (const auto& c : cases) {
        bytes b = c.head + bytes{static_cast<std::uint8_t>(text.size())} + text + bytes{rts};
        traceresult r = run(0x1000, b, entries({0x1000}));
        std::uint16_t fall = static_cast<std::uint16_t>(0x1000 + c.head.size() + 1);
        EXPECT_EQ(code(r, fall), c.fallsthrough) << testing::PrintToString(c.head);
        EXPECT_TRUE(code(r, static_cast<std::uint16_t>(fall + text.size())));  // the branch target
    }
}

// A fall-through that lies past the image's end (of a BRK, of a branch that is always taken) is no
// candidate: it once indexed the failed-candidate stamps past their end, which the sanitizers show.
TEST(analysisrules, afallthroughpasttheendisnocandidate) {
    struct { const char* what; std::uint16_t org; bytes b; } cases[] = {
        {"a lone BRK", 0x0000, {0x00}},
        {"BRK at the end", 0x1000, {nop, nop, 0x00}},
        {"SEC, BCS back", 0x1000, {0x38, 0xB0, 0xFC}},
        {"LDA #0, BEQ back, at the top of memory", 0xFFFB, {0xEA, 0xA9, 0x00, 0xF0, 0xFA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        traceresult r = run(c.org, c.b, entries({c.org}));
        EXPECT_TRUE(code(r, c.org));
        for (std::uint32_t a = 0; a < 0x10000; ++a) {
            if (static_cast<std::uint16_t>(a - c.org) < c.b.size()) continue;
            ASSERT_EQ(r.cells[a], cell::unknown) << a;
        }
    }
}

TEST(analysisrules, thebitskip) {
    // 1000 DEX / BNE 1006 / LDA #1 / BIT $02A9 (hides LDA #2 at 1006) / RTS, and the same with BIT zp
    // hiding a one-byte instruction.
    struct { bytes b; std::uint16_t bit, hidden; } cases[] = {
        {{0xCA, 0xD0, 0x03, 0xA9, 0x01, 0x2C, 0xA9, 0x02, rts}, 0x1005, 0x1006},
        {{0xCA, 0xD0, 0x03, 0xA9, 0x01, 0x24, 0x18, rts}, 0x1005, 0x1006},
    };
    for (const auto& c : cases) {
        traceresult r = run(0x1000, c.b, entries({0x1000}));
        EXPECT_EQ(r.cells[c.bit], cell::data);
        EXPECT_EQ(r.why[c.bit].why, reason::bitskip);
        EXPECT_TRUE(code(r, c.hidden));
        EXPECT_TRUE(code(r, static_cast<std::uint16_t>(c.b.size() - 1 + 0x1000)));
    }
    // A BIT whose operand is no instruction stays a BIT: nothing jumps into it.
    traceresult r = run(0x1000, {0x2C, 0x12, 0x34, rts}, entries({0x1000}));
    EXPECT_TRUE(code(r, 0x1000));
    // A BIT opcode that is an operand of the same trial's code is no skip: C000 LDA 10 / BEQ C030
    // (its offset 2C, which the BNE below reaches) / LDX #0 / BNE C003 / RTS; the BEQ keeps its operand.
    r = run(0xC000, bytes{0xA5, 0x10, 0xF0, 0x2C, 0xA2, 0x00, 0xD0, 0xFB, rts} + repeat(0, 39) + bytes{rts}, entries({0xC000}));
    EXPECT_TRUE(code(r, 0xC002));
    EXPECT_EQ(r.cells[0xC003], cell::operand);
    EXPECT_TRUE(code(r, 0xC004));
    EXPECT_TRUE(code(r, 0xC030));
}

// Code at 1000 that reads a table at 1100 with `LDA 1100,X` and `LDA 1101,X` (and pushes when minus1).
bytes tablereader(bool push) {
    bytes b = {0xBD, 0x01, 0x11};  // LDA 1101,X
    if (push) b = b + bytes{0x48};
    b = b + bytes{0xBD, 0x00, 0x11};  // LDA 1100,X
    if (push) b = b + bytes{0x48};
    return b + bytes{rts};
}

TEST(analysisrules, tablesthatthecodereads) {
    struct {
        const char* what;
        bool push;
        int stride;
        std::vector<std::uint16_t> words;  // the entries as stored
        std::vector<std::uint16_t> codeat;
        std::vector<std::uint16_t> notcodeat;
    } cases[] = {
        {"words", false, 2, {0x1200, 0x1210, 0x1220}, {0x1200, 0x1210, 0x1220}, {}},
        {"words minus one, pushed", true, 2, {0x11FF, 0x120F, 0x121F}, {0x1200, 0x1210, 0x1220}, {0x11FF}},
        {"records of a byte and a word", false, 3, {0x1200, 0x1210, 0x1220}, {0x1200, 0x1210, 0x1220}, {}},
        {"an unused slot of 0000", false, 2, {0x1200, 0x0000, 0x1210, 0x1220}, {0x1200, 0x1210, 0x1220}, {}},
    };
    for (const auto& c : cases) {
        bytes img = tablereader(c.push);
        img.resize(0x100, bad);
        // The records' extra byte comes first: the code reads the word at 1100 + 1 for them.
        std::uint16_t base = c.stride == 3 ? 0x1101 : 0x1100;
        if (c.stride == 3) img[1] = 0x02, img[2] = 0x11, img[4] = 0x01, img[5] = 0x11;  // LDA 1102,X / LDA 1101,X
        img.resize(0x200, bad);
        for (std::size_t k = 0; k < c.words.size(); ++k) {
            std::size_t at = base - 0x1000 + k * static_cast<std::size_t>(c.stride);
            if (c.stride == 3) img[at - 1] = 0x05;
            img[at] = static_cast<std::uint8_t>(c.words[k]);
            img[at + 1] = static_cast<std::uint8_t>(c.words[k] >> 8);
        }
        // The routines: two NOPs and an RTS each.
        for (std::uint16_t t : {0x1200, 0x1210, 0x1220}) {
            img.resize(std::max<std::size_t>(img.size(), t - 0x1000 + 16), bad);
            img[t - 0x1000] = nop, img[t - 0x1000 + 1] = nop, img[t - 0x1000 + 2] = rts;
        }
        traceresult r = run(0x1000, img, entries({0x1000}));
        for (std::uint16_t a : c.codeat) EXPECT_TRUE(code(r, a)) << c.what << " " << std::hex << a;
        for (std::uint16_t a : c.notcodeat) EXPECT_FALSE(code(r, a)) << c.what << " " << std::hex << a;
        EXPECT_EQ(r.cells[base], cell::data) << c.what;
    }
}

TEST(analysisrules, splittables) {
    // LDA 1100,Y / PHA / LDA 1103,Y / PHA / RTS: high bytes at 1100, low at 1103, each entry minus one.
    bytes img = {0xB9, 0x00, 0x11, 0x48, 0xB9, 0x03, 0x11, 0x48, rts};
    img.resize(0x100, bad);
    img = img + bytes{0x11, 0x11, 0x11, 0xFF, 0x0F, 0x1F};
    img.resize(0x200, bad);
    // The targets: 11FF + 1, 110F + 1, 111F + 1.
    for (std::uint16_t t : {0x1200, 0x1110, 0x1120}) {
        img.resize(std::max<std::size_t>(img.size(), t - 0x1000 + 16), bad);
        img[t - 0x1000] = nop, img[t - 0x1000 + 1] = nop, img[t - 0x1000 + 2] = rts;
    }
    traceresult r = run(0x1000, img, entries({0x1000}));
    for (std::uint16_t t : {0x1200, 0x1110, 0x1120}) EXPECT_TRUE(code(r, t)) << std::hex << t;
    for (std::uint16_t a = 0x1100; a < 0x1106; ++a) EXPECT_EQ(r.cells[a], cell::data) << std::hex << a;
}

TEST(analysisrules, threadedcode) {
    // A name header ("DUP": length 83, "DU", 'P' | 80), a link of 0000, a code field that points at
    // the byte after it, and machine code there; a second header links to the first.
    bytes b = {rts,                                  // 0800: the entry
               0x83, 'D', 'U', 0xD0, 0x00, 0x00,     // 0801: header, link 0000
               0x09, 0x08,                           // 0807: code field -> 0809
               0xB5, 0x00, 0x48, rts,                // 0809: LDA 0,X / PHA / RTS
               0x82, 'O', 0xD2, 0x01, 0x08,          // 080D: header "OR", link 0801
               0x09, 0x08,                           // 0812: code field -> the code at 0809
               0x14, 0x08};                          // 0814: a body word
    traceresult r = run(0x0800, b, entries({0x0800}));
    for (std::uint16_t a = 0x0801; a < 0x0809; ++a) EXPECT_EQ(r.cells[a], cell::data) << std::hex << a;
    for (std::uint16_t a = 0x080D; a < 0x0814; ++a) EXPECT_EQ(r.cells[a], cell::data) << std::hex << a;
    EXPECT_TRUE(code(r, 0x0809));
    EXPECT_EQ(r.why[0x0809].why, reason::codefield);
    // A header whose link leads nowhere is not one: a lone 83 'D' 'U' D0 with a link to itself.
    bytes lone = {rts, 0x83, 'D', 'U', 0xD0, 0x01, 0x09, 0x09, 0x09, rts};
    traceresult l = run(0x0900, lone, entries({0x0900}));
    EXPECT_NE(l.why[0x0901].why, reason::header);
}

TEST(analysisrules, textisnevercode) {
    // Three words of a table point at 1007. Each text starts with bytes that decode (4C is a JMP out
    // of this small image, which strong evidence takes for code), so only the text rules keep it data.
    struct { const char* what; bytes at1007; bool istext; } cases[] = {
        {"zero-terminated", {'L', 'O', 'A', 'D', 0x00}, true},
        {"three letters are a string", {'L', 'O', 'A', 0x00}, true},
        {"two are not", {'L', 'O', 0x00}, false},
        {"two letters of three", {'L', 'O', '1', 0x00}, true},
        {"one letter of three", {'L', '1', '2', 0x00}, false},
        {"bit 7 on the last letter", {'L', 'D', 0xC1, 'S', 'T', 0xC1, 'J', 'M', 0xD0}, true},
        {"CR-ended", {'L', 'I', 'S', 'T', 0x0D}, true},
        {"no end mark", {'L', 'I', 'S', 'T', 0x01}, false},
        // ASL, then text that decodes as PHA PHA JMP: a string of four inside the code.
        {"a string of four after a byte", {0x0A, 'H', 'H', 'L', 'A', 0x00}, true},
        {"three are not", {0x0A, 'H', 'L', 'A', 0x00}, false},
        // Half of the instructions in text is not yet text.
        {"a string of four after three bytes", {0x0A, 0x0A, 0x0A, 'H', 'H', 'L', 'A', 0x00}, false},
    };
    for (const auto& c : cases) {
        bytes b = {rts, 0x07, 0x10, 0x07, 0x10, 0x07, 0x10};  // 1001: three words -> 1007
        b = b + c.at1007 + bytes{bad, bad};
        traceresult r = run(0x1000, b, entries({0x1000}));
        EXPECT_EQ(code(r, 0x1007), !c.istext) << c.what;
    }
}

TEST(analysisrules, arunofwordsnocodereadstakesonlycleancode) {
    // Three words at 1001 point at 1009, at clean code after it, and at 1009 again; nothing else
    // names them, and the code at 1009 decides.
    auto image = [](const bytes& at1009, std::uint16_t second = 0) {
        bytes b = bytes{rts, 0x09, 0x10, 0, 0, 0x09, 0x10, bad, bad} + at1009 + bytes{bad, bad};
        const std::uint16_t clean = static_cast<std::uint16_t>(0x1000 + b.size());
        if (!second) second = clean;
        b[3] = static_cast<std::uint8_t>(second), b[4] = static_cast<std::uint8_t>(second >> 8);
        return b + bytes{0xA9, 0x02, rts, bad, bad};
    };
    struct { const char* what; bytes at1009; bool taken; } cases[] = {
        {"clean", {0xA9, 0x01, 0x85, 0x12, rts}, true},
        {"an absolute operand below 0100", {0xAD, 0x12, 0x00, 0x85, 0x13, rts}, false},
        {"LDA abs,Y below 0100, which has no zero-page form", {0xB9, 0x12, 0x00, 0x85, 0x13, rts}, true},
        {"(zp,X)", {0xA1, 0x12, 0x85, 0x13, rts}, false},
        {"(zp,X) after LDX #0, as compilers write it", {0xA2, 0x00, 0xA1, 0x12, 0x85, 0x13, rts}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code(run(0x1000, image(c.at1009), entries({0x1000})), 0x1009), c.taken) << c.what;
    // With the undocumented opcodes, one of them refuses it too (LAX $12).
    const bytes lax = {0xA7, 0x12, 0x85, 0x13, rts}, lda = {0xA5, 0x12, 0x85, 0x13, rts};
    EXPECT_FALSE(code(run(0x1000, image(lax), withundocumented(entries({0x1000}))), 0x1009));
    EXPECT_TRUE(code(run(0x1000, image(lda), withundocumented(entries({0x1000}))), 0x1009));
    // The same word three times in a row is a pattern of data, not a table.
    EXPECT_FALSE(code(run(0x1000, image(lda, 0x1009), entries({0x1000})), 0x1009));
}

TEST(analysisrules, acallofaknownroutineisnotaword) {
    // JSR 5A41 is " AZ": three words point at it, and after it CMP #1 (C9 is 'I' with bit 7, the end
    // of a word). Code where the entry calls 5A41 itself; a word where nothing does.
    for (bool called : {true, false}) {
        bytes b = {called ? std::uint8_t{0x20} : nop, 0x41, 0x5A, rts, 0x0A, 0x5A, 0x0A, 0x5A, 0x0A, 0x5A,
                   0x20, 0x41, 0x5A, 0xC9, 0x01, rts};
        b.resize(0x41, bad);
        b = b + bytes{rts};
        traceresult r = run(0x5A00, b, entries({0x5A00}));
        EXPECT_EQ(code(r, 0x5A0A), called) << called;
    }
}

TEST(analysisrules, thestartisevidence) {
    analysisinput in;
    in.softentries = {0x1000};
    // Code: taken. A table of words at the start: not.
    traceresult c = run(0x1000, {0xA9, 0x01, 0x8D, 0x00, 0xD0, rts}, in);
    EXPECT_TRUE(code(c, 0x1000));
    traceresult t = run(0x1000, {0x00, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00, 0x13}, in);
    EXPECT_FALSE(code(t, 0x1000));
}

TEST(analysisrules, inlinedataafterajsr) {
    // JSR FF00 / the inline bytes / LDA #1 / RTS, by the kind of the routine at FF00.
    struct { inlinekind kind; std::uint16_t count; bytes data; } cases[] = {
        {inlinekind::asciiz, 0, {'H', 'I', 0x00}},
        {inlinekind::count, 3, {0x01, 0x02, 0x03}},
        {inlinekind::length, 0, {0x02, 'O', 'K'}},
        {inlinekind::hibit, 0, {'O', 'K' | 0x80}},
    };
    for (const auto& c : cases) {
        analysisinput in = entries({0x1000});
        in.inlines = {{0xFF00, c.kind, c.count}};
        bytes b = bytes{0x20, 0x00, 0xFF} + c.data + bytes{0xA9, 0x01, rts};
        traceresult r = run(0x1000, b, in);
        for (std::size_t k = 0; k < c.data.size(); ++k) EXPECT_EQ(r.cells[0x1003 + k], cell::data) << k;
        EXPECT_TRUE(code(r, static_cast<std::uint16_t>(0x1003 + c.data.size())));
    }
    // A routine that never returns: what follows its JSR is not followed.
    analysisinput in = entries({0x1000});
    in.noreturn = {0xFF00};
    traceresult r = run(0x1000, {0x20, 0x00, 0xFF, 0xA9, 0x01, rts}, in);
    EXPECT_FALSE(code(r, 0x1003));
}

TEST(analysisrules, hintsthatcutcertaincodearesaid) {
    // 1000 JSR 1006 / JMP 1009 / 1006 LDA #1 / RTS / 1009 NOP / RTS; a DATA hint over 1009-100A.
    bytes b = {0x20, 0x06, 0x10, 0x4C, 0x09, 0x10, 0xA9, 0x01, rts, nop, rts};
    analysisinput in = entries({0x1000});
    in.fixed = {{0x1009, 0x100A, false}};
    traceresult r = run(0x1000, b, in);
    EXPECT_TRUE(code(r, 0x1000));
    EXPECT_TRUE(code(r, 0x1006));  // what the path had before the hint stays
    EXPECT_EQ(r.cells[0x1009], cell::data);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "the hint region 1009-100A cuts code that the entries reach (1009-100A); 2 bytes of that "
                             "code are not code in the data file");
    // A hint over bytes the code does not reach says nothing.
    in.fixed = {{0x100B, 0x100B, false}};
    EXPECT_TRUE(run(0x1000, b + bytes{0xFF}, in).warnings.empty());
}

TEST(analysisrules, hintcodeandtables) {
    // 1000 RTS; 1001-1006 a table of words the hints give; 1010 and 1020: code nothing else names.
    bytes b = {rts, 0x10, 0x10, 0x20, 0x10, 0x20, 0x10};
    b.resize(0x30, bad);
    b[0x10] = 0xAD, b[0x11] = 0x12, b[0x12] = 0x00, b[0x13] = rts;  // odd, but the hints say code
    b[0x20] = nop, b[0x21] = rts;
    analysisinput in = entries({0x1000});
    in.tables = {{0x1001, 0x1004, tableshape::word, 0}};
    traceresult r = run(0x1000, b, in);
    EXPECT_TRUE(code(r, 0x1010));
    EXPECT_TRUE(code(r, 0x1020));
    EXPECT_EQ(r.cells[0x1001], cell::data);
    // 1028: code that nothing names and that evidence refuses (operands below 0100), unless the hints
    // say it is code.
    b[0x28] = 0xAD, b[0x29] = 0x12, b[0x2A] = 0x00, b[0x2B] = 0xAD, b[0x2C] = 0x13, b[0x2D] = 0x00, b[0x2E] = rts;
    EXPECT_FALSE(code(run(0x1000, b, entries({0x1000})), 0x1028));
    in.tables.clear();
    in.code = {{0x1028, 0x102E}};
    traceresult h = run(0x1000, b, in);
    EXPECT_TRUE(code(h, 0x1028));
    EXPECT_TRUE(code(h, 0x102B));
}

// Code ranges and tables given many times, overlapping or in any order, cost once: a range over
// bytes an earlier one looked at goes on past them, and a table given again is read once.
TEST(analysisrules, directivesgivenmanytimes) {
    // 1000 LDA #1 / bad / NOP / LDX #3 / bad / RTS, then bad bytes: every start that decodes is code
    // only because a range says so.
    const bytes b = bytes{0xA9, 0x01, bad, nop, 0xA2, 0x03, bad, rts} + repeat(bad, 8);
    const std::vector<std::uint16_t> starts = {0x1000, 0x1003, 0x1004, 0x1007};
    struct { const char* what; std::vector<coderange> code; } cases[] = {
        {"one range", {{0x1000, 0x1007}}},
        {"a range inside, then the whole", {{0x1003, 0x1003}, {0x1000, 0x100F}}},
        {"the whole, then again and again", {{0x1000, 0x100F}, {0x1000, 0x100F}, {0x1000, 0x100F}}},
        {"pieces, then the whole", {{0x1004, 0x1005}, {0x1000, 0x1000}, {0x1007, 0x1007}, {0x1000, 0x100F}}},
        {"the whole, then an operand", {{0x1000, 0x100F}, {0x1001, 0x1001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        analysisinput in;
        in.code = c.code;
        traceresult r = run(0x1000, b, in);
        for (std::uint16_t a : starts) EXPECT_TRUE(code(r, a)) << std::hex << a;
        EXPECT_EQ(r.cells[0x1001], cell::operand);
        EXPECT_EQ(r.cells[0x1002], cell::unknown);
    }
    // A full table of split halves for each of many high addresses: the first 16 are read (a million
    // entries), the rest said; the same table given again and again is one.
    const bytes nops = repeat(nop, 0x10000);
    analysisinput in;
    for (int k = 0; k < 20; ++k) in.tables.push_back({0x0000, 0xFFFF, tableshape::split, static_cast<std::uint16_t>(k)});
    traceresult r = run(0x0000, nops, in);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "the directives' tables hold more than 1048576 entries; the table at 0000-FFFF (high bytes at "
                             "0010) and those after it are not read");
    in.tables.assign(100, {0x0000, 0xFFFF, tableshape::split, 0x0001});
    EXPECT_TRUE(run(0x0000, nops, in).warnings.empty());
}

TEST(directives, parsed) {
    const char* text =
        "ORG C000\n"
        ";@ENTRY C010\n"
        "  ;@code c000-c0ff ; a remark after it\n"
        ";@TABLE C100-C10F WORD-1\n"
        ";@TABLE C200-C207 SPLIT-1 C208\n"
        ";@INLINE FF7D ASCIIZ\n"
        ";@INLINE BF00 COUNT 3\n"
        ";@INLINE 1234 LENGTH\n"
        ";@INLINE 1235 HIBIT\n"
        ";@NORETURN E000\n"
        "; a remark\n";
    directives d;
    std::vector<directiveproblem> problems;
    parsedirectives(text, d, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(d.entries, std::vector<std::uint16_t>{0xC010});
    ASSERT_EQ(d.code.size(), 1u);
    EXPECT_EQ(d.code[0].end, 0xC0FF);
    ASSERT_EQ(d.tables.size(), 2u);
    EXPECT_EQ(d.tables[0].shape, tableshape::wordminus1);
    EXPECT_EQ(d.tables[1].shape, tableshape::splitminus1);
    EXPECT_EQ(d.tables[1].high, 0xC208);
    ASSERT_EQ(d.inlines.size(), 4u);
    EXPECT_EQ(d.inlines[1].kind, inlinekind::count);
    EXPECT_EQ(d.inlines[1].count, 3);
    EXPECT_EQ(d.inlines[2].kind, inlinekind::length);
    EXPECT_EQ(d.inlines[3].kind, inlinekind::hibit);
    EXPECT_EQ(d.noreturn, std::vector<std::uint16_t>{0xE000});
}

// The user's files are read before the machine's: the first CPU said wins.
TEST(directives, firstcpuwins) {
    directives d;
    std::vector<directiveproblem> problems;
    parsedirectives(";@CPU W65C02\n", d, problems);
    parsedirectives(";@cpu 6502x ; the machine's\n", d, problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_NE(d.cpu, nullptr);
    EXPECT_EQ(d.cpu->name, "w65c02");
}

TEST(directives, refused) {
    struct { const char* line; const char* reason; } cases[] = {
        {";@ENTRY", ";@ENTRY: expects one hex address"},
        {";@ENTRY 10000", ";@ENTRY: expects one hex address"},
        {";@CODE C0FF-C000", ";@CODE: the range ends before it starts"},
        {";@TABLE C000 WORD", ";@TABLE: expects START-END and a shape"},
        {";@TABLE C000-C002 WORD", ";@TABLE: a table of words holds an even number of bytes"},
        {";@TABLE C000-C003 SPLIT", ";@TABLE: a SPLIT table needs the address of its high bytes"},
        {";@TABLE C000-C003 BYTES", ";@TABLE: the shape is WORD, WORD-1, SPLIT HIGH or SPLIT-1 HIGH"},
        {";@INLINE FF7D", ";@INLINE: expects the routine's hex address and a kind"},
        {";@INLINE FF7D COUNT 0", ";@INLINE: COUNT takes a number of bytes from 1 to 255"},
        {";@INLINE FF7D COUNT 256", ";@INLINE: COUNT takes a number of bytes from 1 to 255"},
        {";@INLINE FF7D ASCIIZ 3", ";@INLINE: only COUNT takes a number"},
        {";@INLINE FF7D PASCAL", ";@INLINE: the kind is ASCIIZ, COUNT n, LENGTH or HIBIT"},
        {";@CPU 6809", ";@CPU: expects one of 6502, 6502x, 65c02, r65c02, w65c02"},
        {";@CPU 65c02 r65c02", ";@CPU: expects one of 6502, 6502x, 65c02, r65c02, w65c02"},
        {";@JUMP 1000", ";@JUMP: not a directive (ENTRY, CODE, TABLE, INLINE, NORETURN, CPU)"},
        {";@", "a directive without a keyword"},
    };
    for (const auto& c : cases) {
        directives d;
        std::vector<directiveproblem> problems;
        parsedirectives(std::string("; first\n") + c.line + "\n", d, problems);
        ASSERT_EQ(problems.size(), 1u) << c.line;
        EXPECT_EQ(problems[0].line, 2u);
        EXPECT_EQ(problems[0].reason, c.reason);
    }
}

}  // namespace

namespace {

TEST(analysisrules, pairsthatpointatdata) {
    // 1000 LDA #<1020 / LDY #>1020 / JSR 1010 / RTS; 1010 STA FB / STY FC / LDY #0 / LDA (FB),Y / RTS.
    // 1020 holds bytes that decode (NOP NOP RTS): data all the same, as the routine reads them.
    bytes b = {0xA9, 0x20, 0xA0, 0x10, 0x20, 0x10, 0x10, rts};
    b.resize(0x10, bad);
    b = b + bytes{0x85, 0xFB, 0x84, 0xFC, 0xA0, 0x00, 0xB1, 0xFB, rts};
    b.resize(0x20, bad);
    b = b + bytes{nop, nop, rts};
    traceresult r = run(0x1000, b, entries({0x1000}));
    EXPECT_FALSE(code(r, 0x1020));
    EXPECT_TRUE(r.refs[0x1020] & refdata);
    // The same pair stored into zero page and jumped through: code, and strong enough for an
    // operand below 0100 in absolute form.
    bytes j = {0xA9, 0x20, 0x85, 0xFB, 0xA9, 0x10, 0x85, 0xFC, 0x6C, 0xFB, 0x00};
    j.resize(0x20, bad);
    j = j + bytes{0xAD, 0x12, 0x00, rts};
    EXPECT_TRUE(code(run(0x1000, j, entries({0x1000})), 0x1020));
    // Without the jump the pair is medium evidence, which that operand does not stop either: it
    // weighs against weak evidence only.
    j[8] = rts;
    EXPECT_TRUE(code(run(0x1000, j, entries({0x1000})), 0x1020));
}

TEST(analysisrules, programstartsinsideamemoryimage) {
    // 0801: a BASIC line 10 SYS 2061, the end of the program, and the code at 080D.
    bytes basic = {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00};
    bytes prog = {0xA9, 0x01, 0x8D, 0x20, 0xD0, rts};
    traceresult r = run(0x0801, basic + prog);
    EXPECT_TRUE(code(r, 0x080D));
    EXPECT_EQ(r.why[0x080D].why, reason::basicline);
    for (std::uint16_t a = 0x0801; a < 0x080D; ++a) EXPECT_EQ(r.cells[a], cell::data) << std::hex << a;
    // A link that does not lead to the next line: not a BASIC line.
    basic[0] = 0x0C;
    EXPECT_FALSE(code(run(0x0801, basic + prog), 0x080D));
    // After a fill of four or more zeros (or FF), code that nothing names; three zeros are no fill.
    for (std::size_t n : {3u, 4u}) {
        for (std::uint8_t fill : {0x00, 0xFF}) {
            bytes img = repeat(fill, n) + bytes{0xA2, 0x00, 0xCA, 0xD0, 0xFD, rts};
            EXPECT_EQ(code(run(0x1000, img), static_cast<std::uint16_t>(0x1000 + n)), n >= 4) << n << " of " << int(fill);
        }
    }
}

}  // namespace

namespace {

// LDA 1100,Y / PHA / LDA 1100+n,Y / PHA / RTS: high bytes at 1100, low bytes at 1100 + n, each
// entry an address minus one; 0000 stands for an unused slot. Each target is NOP / NOP / RTS.
traceresult splitdispatch(const std::vector<std::uint16_t>& targets) {
    const std::size_t n = targets.size();
    bytes img = {0xB9, 0x00, 0x11, 0x48, 0xB9, static_cast<std::uint8_t>(n), 0x11, 0x48, rts};
    img.resize(0x100, bad);
    for (std::uint16_t t : targets) img.push_back(t ? static_cast<std::uint8_t>((t - 1) >> 8) : 0);
    for (std::uint16_t t : targets) img.push_back(t ? static_cast<std::uint8_t>(t - 1) : 0);
    img.resize(0x400, bad);
    for (std::uint16_t t : targets)
        if (t) img[t - 0x1000] = nop, img[t - 0x1000 + 1] = nop, img[t - 0x1000 + 2] = rts;
    return run(0x1000, img, entries({0x1000}));
}

TEST(analysisrules, unusedslotsofatable) {
    // Two unused slots in a row are forgiven, three end the table; at most a quarter may be unused.
    struct { std::vector<std::uint16_t> targets; bool taken; } cases[] = {
        {{0x1200, 0, 0, 0x1210, 0x1220, 0x1230, 0x1240, 0x1250, 0x1260, 0x1270}, true},
        {{0x1200, 0, 0, 0, 0x1210, 0x1220, 0x1230, 0x1240, 0x1250, 0x1260, 0x1270, 0x1280, 0x1290}, false},
        {{0x1200, 0, 0x1210, 0x1220}, true},
        {{0x1200, 0, 0x1210}, false},
    };
    for (const auto& c : cases) {
        traceresult r = splitdispatch(c.targets);
        EXPECT_EQ(code(r, 0x1210), c.taken) << testing::PrintToString(c.targets);
    }
}

}  // namespace

namespace {

TEST(analysisrules, whatstrongevidencetakes) {
    // A code field at 2001 points at 2003, where: a jump out of the image alone; two LDA ($B1),Y
    // (one instruction of equal bytes is no fill); a fill of A5.
    struct { const char* what; bytes code; bool taken; } cases[] = {
        {"a jump out of the image", {0x4C, 0x00, 0xE0}, true},
        {"instructions of equal bytes", {0xB1, 0xB1, 0x85, 0x10, 0xB1, 0xB1, 0x85, 0x11, rts}, true},
        {"a fill", {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, rts}, false},
        // A BRK may end a path after eight clean instructions, alone.
        {"BRK after eight", bytes(8, nop) + bytes{0x00, 0x01}, true},
        {"BRK after seven", bytes(7, nop) + bytes{0x00, 0x01}, false},
        {"two zeros", bytes(8, nop) + bytes{0x00, 0x00}, false},
        {"BRK after an odd operand", bytes(7, nop) + bytes{0xAD, 0x12, 0x00, 0x00, 0x01}, false},
    };
    for (const auto& c : cases) {
        bytes b = bytes{rts, 0x03, 0x20} + c.code + repeat(bad, 8);
        EXPECT_EQ(code(run(0x2000, b, entries({0x2000})), 0x2003), c.taken) << c.what;
    }
}

TEST(analysisrules, theentriespathstandsuptoaconflict) {
    // LDA #1 / JMP 1001: the jump lands inside the LDA; the LDA and the JMP stay code.
    traceresult r = run(0x1000, {0xA9, 0x01, 0x4C, 0x01, 0x10}, entries({0x1000}));
    EXPECT_TRUE(code(r, 0x1000));
    EXPECT_TRUE(code(r, 0x1002));
}

TEST(analysisrules, codethatnothingnameswaits) {
    // 1000 LDA #<1010 / LDX #>1010 / RTS; 1005 A9, then at 1006 NOP NOP RTS, which only the code at
    // 1010 names (LDA #<1006 / LDY #>1006), found a round later. Taken at once, the code after the
    // RTS (LDA #$EA / NOP / RTS from 1005) would have taken 1006 first.
    bytes b = {0xA9, 0x10, 0xA2, 0x10, rts, 0xA9, nop, nop, rts};
    b.resize(0x10, bad);
    b = b + bytes{0xA9, 0x06, 0xA0, 0x10, rts} + repeat(bad, 8);
    traceresult r = run(0x1000, b, entries({0x1000}));
    EXPECT_TRUE(code(r, 0x1010));
    EXPECT_TRUE(code(r, 0x1006));
    EXPECT_FALSE(code(r, 0x1005));
}

TEST(analysisrules, apointerhandedonisdata) {
    // As a pair that points at data, but the routine at 1010 hands the pair on to the one at 1018 at
    // once, which stores it and reads through it.
    bytes b = {0xA9, 0x28, 0xA0, 0x10, 0x20, 0x10, 0x10, rts};
    b.resize(0x10, bad);
    b = b + bytes{0x20, 0x18, 0x10, rts};
    b.resize(0x18, bad);
    b = b + bytes{0x85, 0xFB, 0x84, 0xFC, 0xA0, 0x00, 0xB1, 0xFB, rts};
    b.resize(0x28, bad);
    b = b + bytes{nop, nop, rts};
    traceresult r = run(0x1000, b, entries({0x1000}));
    EXPECT_FALSE(code(r, 0x1028));
}

}  // namespace

namespace {

TEST(analysisrules, lowbytesunderahighbytethecodesupplies) {
    // A table of low bytes at 1100 (the routines at 1210, 1220, 1230), read by LDA 1100,X; the
    // dispatcher supplies the high byte 12 three ways.
    struct { const char* what; bytes dispatch; bool minus; } cases[] = {
        {"pushed for an RTS", {0xA9, 0x12, 0x48, 0xBD, 0x00, 0x11, 0x48, rts}, true},
        {"stored beside it in zero page", {0xBD, 0x00, 0x11, 0x85, 0xFB, 0xA9, 0x12, 0x85, 0xFC, 0x6C, 0xFB, 0x00}, false},
        {"stored into a JMP's operand", {0xBD, 0x00, 0x11, 0x8D, 0x07, 0x10, 0x4C, 0x00, 0x12}, false},
    };
    for (const auto& c : cases) {
        bytes img = c.dispatch;
        img.resize(0x100, bad);
        for (std::uint8_t lo : {0x10, 0x20, 0x30}) img.push_back(static_cast<std::uint8_t>(c.minus ? lo - 1 : lo));
        img.resize(0x300, bad);
        for (std::uint16_t t : {0x1210, 0x1220, 0x1230}) img[t - 0x1000] = nop, img[t - 0x1000 + 1] = nop, img[t - 0x1000 + 2] = rts;
        traceresult r = run(0x1000, img, entries({0x1000}));
        for (std::uint16_t t : {0x1210, 0x1220, 0x1230}) {
            EXPECT_TRUE(code(r, t)) << c.what << " " << std::hex << t;
            EXPECT_EQ(r.why[t].why, reason::lowtable) << c.what;
        }
        EXPECT_EQ(r.cells[0x1100], cell::data) << c.what;
    }
}

}  // namespace

namespace {

TEST(analysisrules, textinthemachinesencoding) {
    // A code field points at eight PETSCII capitals and a zero: INY eight times and a lone BRK as
    // code, text where the machine's encoding is PETSCII.
    bytes b = bytes{rts, 0x03, 0x20} + bytes(8, 0xC8) + bytes{0x00, 0x01} + repeat(bad, 4);
    struct { encoding text; bool iscode; } cases[] = {{encoding::ascii, true}, {encoding::petscii, false}};
    for (const auto& c : cases) {
        analysisinput in = entries({0x2000});
        in.text = c.text;
        EXPECT_EQ(code(run(0x2000, b, in), 0x2003), c.iscode) << static_cast<int>(c.text);
    }
}

}  // namespace

namespace {

TEST(analysisrules, routinesthatreadtheirinlinebytes) {
    // JSR 1100 / two bytes / LDA #1 / RTS, where the routine at 1100 moves its return address on by
    // two through the stack: TSX / INC 0101,X / INC 0101,X / RTS.
    bytes b = {0x20, 0x00, 0x11, 0x41, 0x42, 0xA9, 0x01, rts};
    b.resize(0x100, bad);
    b = b + bytes{0xBA, 0xFE, 0x01, 0x01, 0xFE, 0x01, 0x01, rts};
    traceresult r = run(0x1000, b, entries({0x1000}));
    EXPECT_EQ(r.cells[0x1003], cell::data);
    EXPECT_EQ(r.cells[0x1004], cell::data);
    EXPECT_TRUE(code(r, 0x1005));
    // A text of 300 bytes after a print routine that a directive names: inline bytes go up to 511.
    for (std::size_t n : {300u, 600u}) {
        bytes t = bytes{0x20, 0x7D, 0xFF} + bytes(n, 'A') + bytes{0x00, 0xA9, 0x01, rts};
        analysisinput in = entries({0x1000});
        in.inlines = {{0xFF7D, inlinekind::asciiz, 0}};
        traceresult q = run(0x1000, t, in);
        EXPECT_EQ(code(q, static_cast<std::uint16_t>(0x1004 + n)), n < 511) << n;
    }
}

}  // namespace

namespace {

TEST(analysisrules, inalargeimageonlyrunsthecodereadscount) {
    // More than 32 KiB, where every word points into the image: 0000 LDA 2002,X / RTS reads the
    // middle one of three words at 2000, and the run counts from its first word; the run at 2100 is
    // read by nothing.
    bytes img(0x8100, bad);
    const bytes entry = {0xBD, 0x02, 0x20, rts};
    std::copy(entry.begin(), entry.end(), img.begin());
    auto words = [&](std::size_t at, std::vector<std::uint16_t> ws) {
        for (std::uint16_t w : ws) img[at++] = static_cast<std::uint8_t>(w), img[at++] = static_cast<std::uint8_t>(w >> 8);
    };
    words(0x2000, {0x3000, 0x3010, 0x3020});
    words(0x2100, {0x3100, 0x3110, 0x3120});
    for (std::size_t t : {0x3000, 0x3010, 0x3020, 0x3100, 0x3110, 0x3120}) img[t] = nop, img[t + 1] = nop, img[t + 2] = rts;
    traceresult r = run(0x0000, img, entries({0x0000}));
    for (std::uint16_t t : {0x3000, 0x3010, 0x3020}) EXPECT_TRUE(code(r, t)) << std::hex << t;
    for (std::uint16_t t : {0x3100, 0x3110, 0x3120}) EXPECT_FALSE(code(r, t)) << std::hex << t;
}

}  // namespace

namespace {

TEST(analysisrules, manyhintsthatcutcode) {
    // Sixty NOPs from the entry and 25 one-byte hint regions over them: 20 said, then a count; each
    // says what all of them cost together.
    bytes b = bytes(60, nop) + bytes{rts};
    analysisinput in = entries({0x1000});
    for (std::uint16_t k = 0; k < 25; ++k) in.fixed.push_back({static_cast<std::uint16_t>(0x1002 + 2 * k), static_cast<std::uint16_t>(0x1002 + 2 * k), false});
    traceresult r = run(0x1000, b, in);
    ASSERT_EQ(r.warnings.size(), 21u);
    EXPECT_EQ(r.warnings[0], "the hint region 1002-1002 cuts code that the entries reach (1002-1002); 59 bytes of that code "
                             "are not code in the data file");
    EXPECT_EQ(r.warnings[20], "5 more hint regions cut code that the entries reach");
}

}  // namespace
