// The names d6502trace writes into a data file: identifiers that the listing can carry and that an
// assembler accepts as symbols.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <cstdint>

#include "d6502/records.h"

namespace d6502 {

// An address and the name it is given: by the user's files, the hints or the analysis.
struct namedaddress {
    std::uint16_t address;
    std::string name;
};

// The longest label the listing carries.
inline constexpr std::size_t maxname = maxlabel;

// 1 to maxname ASCII letters, digits and '_', not starting with a digit, and neither a mnemonic nor
// A, X or Y, in any case.
bool validname(std::string_view name);

// A valid name unchanged. Otherwise every byte that is not a letter, digit or '_' becomes '_', a
// leading digit or a reserved word gets a '_' in front, and the result is cut to maxname. Returns ""
// when the first maxname bytes of raw hold no letter or digit: underscores alone would say nothing.
std::string cleanname(std::string_view raw);

// Outside text (a file's name, a line of it, a name it gives) as every message of d6502trace shows
// it, so that no control byte reaches the terminal: printable ASCII as it is, a backslash doubled,
// every other byte as \xHH. With petscii, 5C is \x5C: PETSCII's pound sign, no backslash.
std::string escaped(std::string_view text, bool petscii = false);

// A blank of a line of text: space or tab.
bool blankchar(char c);
// text without the blanks at either end.
std::string_view trim(std::string_view text);
// Text from a file between `and ', escaped, cut to a short line: a 1 MB line stays one line on the
// terminal.
std::string quote(std::string_view text);

// The problems of one kind (the bad lines of one file, the hints that cut code) that get a message
// of their own, for every part that reports them; one more line says how many more there were.
inline constexpr std::size_t maxreports = 20;

// What a number of a user's file or command line is: read, not a number at all, or beyond FFFF.
enum class numstatus { ok, bad, big };

// A hex address as the tracer's options, hints and label files write it: hex digits alone, in
// either case, as many leading zeros as they like; a caller that takes a $ or 0x cuts it off first.
// value is set only when it is ok.
numstatus readaddress(std::string_view text, std::uint16_t& value);

// A byte and an address as the data file and the messages write them: two and four upper-case hex
// digits of the low 8 and 16 bits; dollar2 and dollar4 with the '$' of assembler source in front.
std::string hex2(unsigned value);
std::string hex4(unsigned value);
std::string dollar2(unsigned value);
std::string dollar4(unsigned value);

// Calls each with every line of text, without its line feed; a last line without one is a line too,
// so that a text without a final line feed ends the walk as well.
template <class F>
void eachline(std::string_view text, F each) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        each(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// True when a and b differ at most in the case of ASCII letters, as mnemonics and keywords are compared.
bool sameword(std::string_view a, std::string_view b);

}  // namespace d6502
