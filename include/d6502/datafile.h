// The data file: directives that set the start address and fill the annotation tables.
#pragma once

#include <cstdint>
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

// Reads the named data file, or text when it is set, into org and the tables; prints the messages
// about its lines. Returns false when the file could not be opened or read to its end.
bool readdatafile(const char* filename, std::int16_t& org, std::int16_t& numlab, std::int16_t& numdata,
                  std::int16_t& numcomm, std::int16_t& numcommline, const std::string_view* text = nullptr);

}  // namespace d6502
