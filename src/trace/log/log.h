// An emulator's record of what ran, for --log: the code/data log of the NES emulators (a flag byte
// for each byte of an iNES ROM's PRG-ROM) or a list of the addresses of instructions that ran.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/analysis/analysis.h"
#include "trace/formats/image.h"

namespace d6502 {

struct lognote {
    std::uint32_t line;  // 0 for one about the whole file
    std::string text;    // its outside text escaped
};

struct runlog {
    bool codedata = false;              // a code/data log, not a list of addresses
    std::vector<std::uint16_t> starts;  // instruction starts in the image, rising, each once
    std::vector<std::uint8_t> marks;    // a code/data log: the logbits of each address of the image
    std::uint32_t outside = 0;          // addresses of the list, or bytes marked, that the image does not hold
    std::vector<lognote> notes;         // lines that cannot be read, what the image does not hold
};

// Reads bytes, the log for the image that ld loaded: a code/data log when its name (path) ends in
// .cdl or its bytes are not text, else a list. Returns "" or why it cannot be used (one line, no
// name). A line of the list that cannot be read is a note (the first maxreports, then a count) and
// is skipped.
std::string readlog(std::string_view path, std::string_view bytes, const loaded& ld, runlog& out);

// For --stats: how much of the log the analysis took as it says.
std::string logsummary(const runlog& log, const image& img, const traceresult& found);

}  // namespace d6502
