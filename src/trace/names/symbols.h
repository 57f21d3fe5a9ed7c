// The symbol files users already have, read into names for d6502trace: label files (al lines) and
// assembler equates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/names/names.h"

namespace d6502 {

// A name read from a symbol file, always a validname.
using symbol = namedaddress;

// The most a symbol file or the hints file may hold: a few thousand names take a few hundred KB, and
// a file past this (as /dev/zero) would only fill the memory.
inline constexpr std::size_t maxtextfile = std::size_t{4} << 20;

// Reads the file at path and parses it into out. Returns false, with "d6502trace: PATH: reason" in
// messages, when the file cannot be opened or read or holds more than maxtextfile bytes; out is then
// unchanged.
bool readsymbols(const std::string& path, std::vector<symbol>& out, std::string& messages);

// Appends to out the names of text, in order. Lines that are neither blank nor a comment nor a label
// or equate with a usable name get one "PATH:LINE: reason" line in messages; past the first
// maxreports of them, one closing line says how many more there were. A name already in out is
// skipped; two names for one address are both kept. The linker's sizes and counts (__STACKSIZE__,
// __BSS_SIZE__, __CONSTRUCTOR_COUNT__) are no addresses and are left out; its other symbols
// (__BSS_LOAD__) move behind every other name, so that an address shows its routine's name.
void parsesymbols(std::string_view text, std::string_view path, std::vector<symbol>& out,
                  std::string& messages);

}  // namespace d6502
