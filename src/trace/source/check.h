// The source that --source wrote, assembled with its dialect's assembler and compared with the bytes
// it must rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace/source/source.h"

namespace d6502 {

// True when the assembler built exactly want from text; message says what happened in one line
// (without a prefix or a newline): the assembler missing from PATH, its failure, the first difference.
// what names want in the message ("the input", "the program taken out of it").
bool checksource(dialect d, const std::string& text, const std::vector<std::uint8_t>& want, const std::string& what,
                 std::string& message);

}  // namespace d6502
