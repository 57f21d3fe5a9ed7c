// The tracer's own directives: remark lines of a hints file (which d6502 ignores) or comment lines
// of a symbol file that say what the code cannot show:
//   ;@ENTRY ADDR                   code starts here
//   ;@CODE START-END               these bytes are code (START alone: one instruction's start)
//   ;@TABLE START-END SHAPE        a table of addresses: WORD, WORD-1 (pushed for an RTS),
//                                  SPLIT HIGH or SPLIT-1 HIGH (low bytes at START-END, high from HIGH)
//   ;@INLINE ADDR KIND             the routine at ADDR reads bytes after its JSR and returns past
//                                  them: ASCIIZ, COUNT n, LENGTH (a length byte first), HIBIT
//                                  (up to a byte with bit 7 set)
//   ;@NORETURN ADDR                the routine at ADDR never returns to its caller
//   ;@CPU NAME                     the machine's CPU (6502, 6502x, 65c02, r65c02, w65c02); the
//                                  first file that says one wins
// Addresses are 1 to 4 hex digits; keywords in any case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trace/analysis/analysis.h"

namespace d6502 {

struct directives {
    std::vector<std::uint16_t> entries;
    std::vector<coderange> code;
    std::vector<tablehint> tables;
    std::vector<inlinerule> inlines;
    std::vector<std::uint16_t> noreturn;
    const cpuset* cpu = nullptr;  // none said
    // The line (from 1) of each code range, table and inline rule, beside it, to say which one
    // cannot take effect.
    std::vector<std::size_t> codelines, tablelines, inlinelines;
};

struct directiveproblem {
    std::size_t line;    // from 1
    std::string reason;  // may hold the line's own bytes: escape it before showing it
};

// Appends the directives of text to into; each line that starts with ";@" and cannot be followed
// gives a problem.
void parsedirectives(std::string_view text, directives& into, std::vector<directiveproblem>& problems);

}  // namespace d6502
