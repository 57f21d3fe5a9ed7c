// The run of the program: the command line, the table storage's life and the listing loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace d6502 {

// Case-blind compare: 0 when equal, -1 when s1 sorts first, else 1.
std::int16_t stricmp(const char* s1, const char* s2);

// Where one run reads and writes. Every unset field means the real file or stream.
struct runio {
    const std::string_view* image = nullptr;     // the input file's bytes, whatever its name
    const std::string_view* datatext = nullptr;  // the data file's bytes, whatever its name
    std::string* stdouttext = nullptr;           // collects standard output
    std::string* stderrtext = nullptr;           // collects standard error
};

// Puts every piece of shared state back as it is when the program starts.
void resetrun();

// One whole run of the program; returns the exit status.
int run(int argc, const char* const* argv, const runio& io);

}  // namespace d6502
