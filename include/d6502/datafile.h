// The data file: directives that set the start address and fill the annotation tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "d6502/records.h"

namespace d6502 {

// A hex number read with the syntax of strtoul in base 16: white space, an optional sign, an
// optional 0x, then hex digits.
struct hexfield {
    bool found;     // at least one digit
    bool negative;  // written with a minus sign
    bool toobig;    // above FFFF
    std::uint16_t value;
    const char* next;  // the first character after the number, or s when there is none
};
hexfield readhex(const char* s);

// A usable address: a number of at most FFFF without a minus sign.
inline bool isaddress(const hexfield& f) { return f.found && !f.negative && !f.toobig; }

// A "%d" count at s: its 16-bit value, or 0 when there is no number or it is beyond 16 bits signed.
std::uint16_t readcount(const char* s);

// What follows the first field: blanks, the field itself and blanks again are skipped.
const char* findtail(const char* fields);

struct rangefields {
    bool ok;  // false when the start or the end is not a usable address
    std::uint16_t start, end, count;
};
// DATA: "start", "start-end", then an optional count in the tail; a backwards range shrinks to its start.
rangefields readdatafields(const char* fields);
// ASCII: "start", "start-end", "start-end count"; a count is read only after an end.
rangefields readasciifields(const char* fields);

enum directivekind { dirorg, dirlabel, dirdata, dirascii, dircomment, dircommentline, dirnone };
// The directive whose keyword, with its blank, starts text; fields is set to what follows it.
directivekind matchkeyword(const char* text, const char** fields);

// Case-blind compare of at most n characters: 0 when equal, -1 when s1 sorts first, else 1.
std::int16_t strnicmp(const char* s1, const char* s2, std::uint16_t n);

// What the reader says about a line it does not take: one kind per message.
enum readerkind : UBYTE {
    readunknown, readorgtwice, readlabelsfull, readregionsfull, readcommentsfull, readcommentlinesfull,
    readduplicate, readdataorder, readasciiorder, readcommentorder, readcommentlineorder
};

// Every message of the reader, the one list that d6502, d6502trace and the tests read. listing is the
// line d6502 prints: for a quoted kind it follows the line "`LINE'" and is followed by a blank line,
// readunknown adds " `FILE'" to it and readduplicate ": NAME". reason says the same for a message that
// names the file and the line itself.
struct readerform {
    readerkind kind;
    std::string_view listing;
    bool quoted;
    std::string_view reason;
};
inline constexpr readerform readerforms[] = {
    {readunknown, "Error in file", true, "not a directive"},
    {readorgtwice, "More than one ORG line", false, "more than one ORG line"},
    {readlabelsfull, "Too many labels", false, "too many labels"},
    {readregionsfull, "Too many DATA/ASCII lines", false, "too many DATA/ASCII lines"},
    {readcommentsfull, "Too many COMMENT lines", false, "too many COMMENT lines"},
    {readcommentlinesfull, "Too many COMMENTLINE lines", false, "too many COMMENTLINE lines"},
    {readduplicate, "duplicate label", false, "duplicate label"},
    {readdataorder, "DATA out of order", true, "DATA out of order"},
    {readasciiorder, "ASCII out of order", true, "ASCII out of order"},
    {readcommentorder, "COMMENT out of order", true, "COMMENT out of order"},
    {readcommentlineorder, "COMMENTLINE out of order", true, "COMMENTLINE out of order"},
};
constexpr bool inkindorder() {
    for (std::size_t i = 0; i < std::size(readerforms); ++i)
        if (readerforms[i].kind != i) return false;
    return true;
}
static_assert(inkindorder(), "readerforms: one row per readerkind, in its order");

struct readermessage {
    readerkind kind;
    std::uint32_t line;        // from 1, counted by line feeds
    std::string_view subject;  // the line for a quoted kind, the name for readduplicate, else empty
};
// Where the reader's messages go; it prints none itself.
using readersink = void (*)(void* context, const readermessage& message);

// The text d6502 prints for message, about the data file filename, with its line feeds.
std::string listingtext(const readermessage& message, std::string_view filename);

// The directives written as readdatafile reads them back, each a line with its line feed: the one
// writer of the format, for d6502trace and the tests. Addresses are four hex digits; a name or text
// loses its leading blanks, which the reader would skip.
std::string orgline(std::uint16_t address);
std::string labelline(std::uint16_t address, std::string_view name);
// A count of 0 writes none, which reads as the default.
std::string regionline(bool ascii, std::uint16_t start, std::uint16_t end, std::uint16_t count);
std::string commentline(bool isline, std::uint16_t address, std::string_view text);  // COMMENTLINE when isline
std::string remarkline(std::string_view text);                                        // "; text"

enum readstatus : UBYTE { readok, readcantopen, readfailed };
struct readresult {
    readstatus status;
    int error;  // the system's error number when the file could not be opened or read, else 0
};

// Reads the named data file, or text when it is set, into org and the tables; tells sink about each
// line it does not take. Not being able to open or read the file is the result's, not a message.
readresult readdatafile(const char* filename, std::int16_t& org, std::int16_t& numlab, std::int16_t& numdata,
                        std::int16_t& numcomm, std::int16_t& numcommline, readersink sink, void* context,
                        const std::string_view* text = nullptr);

}  // namespace d6502
