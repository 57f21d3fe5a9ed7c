// Text in the encodings of the machines: which bytes make a run, how it ends, and how it reads in a
// comment. The thresholds are tested at their edges, so that moving one by a step fails a row.
#include "trace/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;
// The length runs up to the terminating zero, which is left out of the result, so a row that wants
// a zero among its bytes has to add it, as in cat(str("HEL"), {0}).
bytes str(const char* s) { return bytes(s, s + std::char_traits<char>::length(s)); }
// The first argument is a copy, so it can grow in place without touching the caller's bytes. A
// braced {0} as second argument is a list of one zero byte, not a vector of size 0; bytes(n, 'A')
// with parentheses is the form that repeats a byte.
bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lets a failed comparison of encodings print words instead of numbers.
const char* nameof(encoding e) {
    static const char* const names[] = {"ascii", "petscii", "screen", "highbit"};
    // The enumerator's value is the index, so the names must stand in the order of the enum's
    // values. An encoding added there but not here would read past the array.
    return names[static_cast<int>(e)];
}

}  // namespace

// Each row hands its bytes to findtext with the encoding to try first, and states the run expected
// at the first byte. A length of 0 means no run starts there; findtext does not search further on,
// so text behind a byte that fits no run is not reported.
TEST(findtext, runsandtheirends) {
    const auto A = encoding::ascii, P = encoding::petscii, S = encoding::screen, H = encoding::highbit;
    // The run's length covers the bytes that end or introduce it: "HEL" and a zero make 4, a
    // length byte of 3 and "ABC" make 4, and "AB", return, "CD", zero make 6. With bit7 the mark
    // sits in the last character, so "HELL" and a marked O make 5.
    const auto none = textend::none, zero = textend::zero, cr = textend::cr, bit7 = textend::bit7,
               length = textend::length;
    // The encoding tried first need not be the one found, so both have a column. In rows of length
    // 0 the last two columns are mere fillers.
    struct { const char* why; bytes in; encoding first; std::uint32_t length; encoding enc; textend end; } const cases[] = {
        {"plain ASCII", str("HELLO"), A, 5, A, none},
        {"four characters without an end are enough", str("HELL"), A, 4, A, none},
        {"three are not", str("HEL"), A, 0, A, none},
        {"three ended by zero are", cat(str("HEL"), {0}), A, 4, A, zero},
        {"two ended by zero are not", cat(str("HE"), {0}), A, 0, A, none},
        {"the last character with bit 7", cat(str("HELL"), {'O' | 0x80}), A, 5, A, bit7},
        {"a carriage return ends it", cat(str("HELLO\r"), {0xFF}), A, 6, A, cr},
        {"a carriage return inside, zero at the end", cat(str("AB\rCD"), {0}), A, 6, A, zero},
        {"a length byte", cat({3}, str("ABC")), A, 4, A, length},
        {"a length byte that the text runs past is none", cat({3}, str("ABCD")), A, 0, A, none},
        {"a length longer than the bytes", cat({0x19}, str("ABC")), A, 0, A, none},
        {"the run stops at the first byte that is no character", cat(str("ABCDE"), {0x01, 'F'}), A, 5, A, none},
        {"only as far as n", str("HELLO"), A, 5, A, none},
        {"PETSCII mixed case found though ASCII is tried first", {0xC8, 0x45, 0x4C, 0x4C, 0x4F, 0}, A, 6, P, zero},
        {"ASCII lower case found though PETSCII is tried first", str("Hello"), P, 5, A, none},
        {"PETSCII with clear screen and return", {0x93, 0x48, 0x49, 0x59, 0x41, 0x0D, 0}, P, 7, P, zero},
        {"PETSCII ended by return", {0x48, 0x49, 0x59, 0x41, 0x0D, 0x60}, P, 5, P, cr},
        {"screen codes, lower case", {0x08, 0x05, 0x0C, 0x0C, 0x0F, 0x20, 0x17, 0x0F, 0x12, 0x0C, 0x04, 0}, A, 12, S, zero},
        {"screen codes without a blank are small numbers", {1, 2, 3, 4, 5, 6, 7, 8}, S, 0, A, none},
        {"screen codes: six plain characters", {1, 2, 0x20, 3, 4, 5}, S, 6, S, none},
        {"screen codes: five are not", {1, 2, 0x20, 3, 4}, S, 0, A, none},
        {"screen codes: four ended by zero", {1, 2, 0x20, 3, 0}, S, 5, S, zero},
        {"screen codes: three ended are not", {1, 0x20, 3, 0}, S, 0, A, none},
        {"screen codes: a reversed last one is no end", {1, 2, 0x20, 3, 4, 0x85}, S, 0, A, none},
        {"small numbers before ASCII text are no screen codes", cat({0x10, 0x0D, 0x11}, str("SHELVES OF BOOKS")), A, 0, A,
         none},
        {"the ASCII text after them", str("SHELVES OF BOOKS"), A, 16, A, none},
        {"screen codes before ASCII that ends sooner are kept", cat({0x10, 0x0D, 0x20, 0x11, 0x13}, str("AB")), A, 7, S, none},
        {"PETSCII: four plain characters", {0xC1, 0xC2, 0xC3, 0xC4}, P, 4, P, none},
        {"PETSCII: three are not", {0xC1, 0xC2, 0xC3}, P, 0, A, none},
        {"PETSCII: three ended by return", {0x48, 0x49, 0x41, 0x0D}, P, 4, P, cr},
        {"PETSCII: two ended by return are not", {0x48, 0x49, 0x0D, 0xFF}, P, 0, A, none},
        {"high bit: four plain characters", {0xC1, 0xC2, 0xC3, 0xC4}, H, 4, H, none},
        {"high bit: three ended by zero", {0xC1, 0xC2, 0xC3, 0}, H, 4, H, zero},
        {"high bit: two ended by zero are not", {0xC1, 0xC2, 0}, H, 0, A, none},
        {"high-bit ASCII ended by its return", {0xC8, 0xC5, 0xCC, 0xCC, 0xCF, 0xA0, 0xD7, 0xCF, 0xD2, 0xCC, 0xC4, 0x8D}, A,
         12, H, cr},
        {"high-bit text when PETSCII is tried first reads as far as PETSCII goes",
         {0xC8, 0xC5, 0xCC, 0xCC, 0xCF, 0xA0, 0xD7, 0xCF, 0xD2, 0xCC, 0xC4, 0x8D}, P, 5, P, none},
        {"ASCII then screen codes is no run", {'h', 'i', 0x08, 0x09, 0x20, 0x01}, A, 0, A, none},
        {"nothing", {}, A, 0, A, none},
        {"a tab is no character of the four", str("\t0 R"), A, 0, A, none},
        {"nor a return of the three", cat(str("\r R"), {0}), A, 0, A, none},
        {"PETSCII colours are not counted", {0x05, 0x1C, 0x48, 0x49, 0}, P, 0, A, none},
        {"controls: 2 to 4 characters", {0x93, 0x11, 0x48, 0x49, 0x59, 0x41, 0}, P, 7, P, zero},
        {"controls: 3 to 4 are too many", {0x93, 0x11, 0x11, 0x48, 0x49, 0x59, 0x41, 0}, P, 0, A, none},
        {"a long text comes in runs of maxtextrun", bytes(maxtextrun + 40, 'A'), A, maxtextrun, A, none},
        {"a zero just past maxtextrun is not seen", cat(bytes(maxtextrun, 'A'), {0}), A, maxtextrun, A, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The row of no bytes passes n = 0, and data() of an empty vector may be null, so findtext
        // must not read anything then.
        textrun got = findtext(c.in.data(), static_cast<std::uint32_t>(c.in.size()), c.first);
        EXPECT_EQ(got.length, c.length);
        // Without a run its encoding and end mean nothing. If just one of the two lengths is 0,
        // the check above has already failed the row.
        if (got.length == 0 || c.length == 0) continue;
        EXPECT_STREQ(nameof(got.enc), nameof(c.enc));
        EXPECT_EQ(static_cast<int>(got.end), static_cast<int>(c.end));
    }
    // In the table n is the vector's whole size; here two more letters lie behind n. Three plain
    // characters are too few, so reading even one byte too far would make a run of 4.
    const bytes hello = str("HELLO");
    EXPECT_EQ(findtext(hello.data(), 3, encoding::ascii).length, 0u) << "never past n";
}

// Each encoding's share of letters, at the edge: one letter less and the run is no text.
TEST(findtext, shareofletters) {
    // Blanks and digits count in the total but not as letters: the screen row 1, 2, blank, 3 and
    // two digits has 3 letters in 6, and a third digit makes it 3 in 7, about 43 %. The bit-7 pair
    // swaps a letter for a digit instead, keeping the total at 4.
    struct { const char* why; bytes in; encoding first; bool text; } const cases[] = {
        {"ASCII: 1 of 4 is 25 %", str("123A"), encoding::ascii, true},
        {"ASCII: 1 of 5 is not", str("1234A"), encoding::ascii, false},
        {"ASCII: digits alone", str("1234"), encoding::ascii, false},
        {"ended by bit 7: 2 of 4 is 50 %", {'1', 'A', ' ', 'R' | 0x80}, encoding::ascii, true},
        {"ended by bit 7: 1 of 4 is not", {'1', '2', ' ', 'R' | 0x80}, encoding::ascii, false},
        {"PETSCII: 2 of 5 is 40 %", {'1', 0xC1, '2', 'B', '3'}, encoding::petscii, true},
        {"PETSCII: 2 of 6 is not", {'1', 0xC1, '2', 'B', '3', '4'}, encoding::petscii, false},
        {"screen: 3 of 6 is 50 %", {1, 2, 0x20, 3, 0x31, 0x32}, encoding::screen, true},
        {"screen: 3 of 7 is not", {1, 2, 0x20, 3, 0x31, 0x32, 0x33}, encoding::screen, false},
        {"high bit: 2 of 5 is 40 %", {0xB1, 0xC1, 0xB2, 0xC2, 0xB3}, encoding::highbit, true},
        {"high bit: 2 of 6 is not", {0xB1, 0xC1, 0xB2, 0xC2, 0xB3, 0xB4}, encoding::highbit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        textrun got = findtext(c.in.data(), static_cast<std::uint32_t>(c.in.size()), c.first);
        // A row that is text must be taken whole. For the others 0 also demands that no other
        // encoding findtext falls back on accepts the bytes.
        EXPECT_EQ(got.length, c.text ? c.in.size() : 0u);
        if (c.text) {
            // The same bytes can pass in several encodings, so a run found in another one would
            // have tested the wrong share.
            EXPECT_STREQ(nameof(got.enc), nameof(c.first));
        }
    }
}

// Runs come from findtext, not by hand, so a row also depends on its bytes being recognised. Case
// is settled by the run as a whole: PETSCII 45 reads as E in a run without shifted letters, but as
// e once C8 stands in it.
TEST(showtext, asitreads) {
    // The limit max counts the quotes and the dots too. Eight letters and two quotes are exactly
    // 10; nine would need 11, so five letters, two quotes and three dots are shown. In the last
    // row AB and the four characters of \x93 would come to 11 with quotes and dots, so the cut
    // falls before the escape.
    struct { const char* why; bytes in; encoding first; std::size_t max; const char* shown; } const cases[] = {
        {"quotes and backslashes escaped", cat(str("Say \"hi\\\""), {0}), encoding::ascii, 79, "\"Say \\\"hi\\\\\\\"\""},
        {"ASCII CR, LF and TAB", cat(str("AB\tCD\nEF\r"), {0}), encoding::ascii, 79, "\"AB\\tCD\\nEF\\r\""},
        {"the bit-7 mark is taken off", cat(str("HELL"), {'O' | 0x80}), encoding::ascii, 79, "\"HELLO\""},
        {"the length byte is not shown", cat({4}, str("ABCD")), encoding::ascii, 79, "\"ABCD\""},
        {"PETSCII without shifted letters is upper case", {0x48, 0x45, 0x4C, 0x4C, 0x4F}, encoding::petscii, 79, "\"HELLO\""},
        {"PETSCII with shifted letters reads in both cases", {0xC8, 0x45, 0x4C, 0x4C, 0x4F, 0}, encoding::petscii, 79, "\"Hello\""},
        {"PETSCII controls as hex, return as a new line", {0x93, 0x48, 0x49, 0x59, 0x41, 0x0D, 0}, encoding::petscii, 79,
         "\"\\x93HIYA\\n\""},
        {"screen codes alone are upper case", {0x08, 0x09, 0x20, 0x01, 0x02, 0x03}, encoding::screen, 79, "\"HI ABC\""},
        {"screen codes with the second set read in both cases", {0x48, 0x09, 0x20, 0x01, 0x02, 0x03, 0}, encoding::screen,
         79, "\"Hi abc\""},
        {"high bit", {0xC8, 0xE9, 0xA0, 0xF4, 0xE8, 0xE5, 0xF2, 0xE5, 0x8D}, encoding::highbit, 79, "\"Hi there\\n\""},
        {"exactly as long as allowed", str("ABCDEFGH"), encoding::ascii, 10, "\"ABCDEFGH\""},
        {"one more: cut with a mark", str("ABCDEFGHI"), encoding::ascii, 10, "\"ABCDE\"..."},
        {"an escape is never cut in two", {0x41, 0x42, 0x93, 0x43, 0x44, 0x45, 0x46, 0x47}, encoding::petscii, 10,
         "\"AB\"..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        textrun run = findtext(c.in.data(), static_cast<std::uint32_t>(c.in.size()), c.first);
        // Ends the whole test, not just this row, since showtext has nothing to show without a
        // run.
        ASSERT_GT(run.length, 0u);
        std::string got = showtext(c.in.data(), run, c.max);
        EXPECT_EQ(got, c.shown);
        EXPECT_LE(got.size(), c.max);
        // Where char is signed, a byte of 80 or above is negative and fails the lower bound; where
        // it is unsigned, it fails the upper one.
        for (char ch : got) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F);
    }
}
