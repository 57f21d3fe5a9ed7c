// The user's hints for d6502trace: a data file in d6502's own format, read by d6502's reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d6502/records.h"

namespace d6502 {

struct hints {
    std::int32_t org = -1;  // -1 when the file has no ORG
    std::vector<lastruct> labels;
    std::vector<dastruct> regions;
    std::vector<castruct> comments, commentlines;
};

// A line of the hints that the reader did not take, and why; text holds the line or name as it stands.
struct hintnote {
    std::uint32_t line;
    std::string text;
};

// Reads the hints at path (or text, when given), adding a note for each line the reader rejects.
// Returns false, with the reason in failure, when the file cannot be read or the table storage
// cannot be obtained.
bool readhints(const std::string& path, hints& into, std::vector<hintnote>& notes, std::string& failure,
               const std::string* text = nullptr);

}  // namespace d6502
