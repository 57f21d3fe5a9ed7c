// Text in the encodings of the machines d6502trace knows: what a run of text is, where it ends, and
// how it reads in a comment. Pure functions; the analysis and the layout both ask them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace d6502 {

// ascii: 20-7E (with CR, LF, TAB); petscii: the Commodore set, both cases; screen: C64 screen codes;
// highbit: ASCII with bit 7 set, as the Apple II shows it.
enum class encoding : std::uint8_t { ascii, petscii, screen, highbit };
inline constexpr std::size_t numencodings = 4;

// How a run ends: not at all, with a zero byte, with the encoding's CR, with a last character that
// has bit 7 set, or a length byte in front.
enum class textend : std::uint8_t { none, zero, cr, bit7, length };

struct textrun {
    std::uint32_t length = 0;  // bytes, the end mark or the length byte included
    encoding enc{};
    textend end{};
};

// The thresholds a run must meet, one row per encoding; controls (CR, TAB, a colour) are not counted.
struct textrule {
    std::uint32_t minplain;    // characters of a run without an end mark
    std::uint32_t minended;    // characters of a run with an end mark or a length byte
    std::uint32_t letterpct;   // letters, as a share in percent of the characters
    bool needsspace;           // at least one blank: small numbers read as letters in screen codes
};
inline constexpr textrule textrules[numencodings] = {
    {4, 3, 25, false},  // ascii
    {4, 3, 40, false},  // petscii
    {6, 4, 50, true},   // screen
    {4, 3, 40, false},  // highbit
};

// A run ended by bit 7 needs at least this share of letters whatever its encoding: in code, a byte
// with bit 7 set after three printable ones is common ("0 " and JSR $FFD2 read as "\t0 R").
inline constexpr std::uint32_t bit7letterpct = 50;

// Controls (cursor moves, colours) may be at most this share of the characters that show: a table
// of addresses in page 11 or 12 reads as cursor moves between letters.
inline constexpr std::uint32_t maxcontrolpct = 50;

// The longest run findtext reads: a longer text comes as several runs, and no search looks further
// than this from where it starts, so that a data region of digits is not read again from each byte.
inline constexpr std::uint32_t maxtextrun = 256;

// The text that starts at p, of at most n (and maxtextrun) bytes, tried in the order that puts
// `first` first; length 0 when it is text in no encoding.
textrun findtext(const std::uint8_t* p, std::uint32_t n, encoding first);

// The run shown as printable ASCII for a comment: quoted, with \n, \r, \", \\ and \xHH for what cannot
// be shown as it is, cut with "..." after the closing quote so that the whole is at most maxchars
// (of at least 5).
std::string showtext(const std::uint8_t* p, const textrun& run, std::size_t maxchars);

// The offsets in the run of its first character and of the byte after its last: the length byte
// and a zero end are not characters.
struct textspan { std::uint32_t from, to; };
textspan charsof(const textrun& run);

// The bytes from the run's start that d6502 can show as ASCII: all its characters (but a CR before
// its end) when they are printable ASCII that read as they are and the run has no length byte or
// bit-7 mark; 0 otherwise.
std::uint32_t asciilength(const std::uint8_t* p, const textrun& run);

// The encoding by its name ("ascii", "petscii", "screen", "highbit"); false for any other.
bool encodingnamed(std::string_view name, encoding& enc);

}  // namespace d6502
