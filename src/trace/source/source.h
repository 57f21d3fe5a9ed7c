// Assembler source that rebuilds an image byte for byte, written from the analysis and the layout
// for one of three assemblers.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trace/analysis/analysis.h"
#include "trace/formats/filemap.h"
#include "trace/directives/hints.h"
#include "trace/formats/image.h"
#include "trace/layout/layout.h"

namespace d6502 {

enum class dialect : std::uint8_t { ca65, acme, tass };

// The dialect called name on the command line (ca65, acme, 64tass), false for any other word.
bool finddialect(std::string_view name, dialect& into);

// How text bytes are read: as ASCII, as PETSCII of the C64's mixed-case set, or as screen codes.
enum class textcode : std::uint8_t { ascii, petscii, screen };

// The lines (unindented) that assemble to bytes in the dialect's string directive for code; the
// bytes that no character of the string gives come out as numbers.
std::vector<std::string> textlines(dialect d, textcode code, std::span<const std::uint8_t> bytes);

// True when the dialect takes name as a symbol of its own, unchanged, in source for cpu: no
// mnemonic of the CPU's in the dialect is one.
bool dialectname(dialect d, std::string_view name, const cpuset& cpu = nmos6502());

// name, or the nearest name that the dialect takes and that is not in taken, which holds names as the
// dialect compares them: in lower case for 64tass, which ignores case. The result is not added.
std::string fixname(dialect d, std::string_view name, const std::set<std::string>& taken,
                    const cpuset& cpu = nmos6502());

struct sourceinput {
    const image& img;
    const traceresult& found;
    const layoutresult& lay;
    const hints& hint;
    const std::vector<namedaddress>& imported;  // every name of the symbol files, in the order read
    std::string title;                           // the image's name, shown in the first line
    std::string output;                          // the file the first line's command writes
    std::vector<filechunk> file;                 // a container's layout around the image; empty for none
};

struct sourceresult {
    std::string text;      // the source
    std::string warnings;  // lines for standard error, without the program's name
};

// The image must end at FFFF or before.
sourceresult writesource(dialect d, const sourceinput& in);

}  // namespace d6502
