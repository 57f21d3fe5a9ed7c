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

// Reads the hints at path (or text, when given). The reader's messages about lines it rejects are
// added to messages, each line prefixed with "d6502trace: PATH: ". Returns false, with a message,
// when the file cannot be read or the table storage cannot be obtained.
bool readhints(const std::string& path, hints& into, std::string& messages, const std::string* text = nullptr);

}  // namespace d6502
