// One run of d6502trace: the command line, the files, the analysis and what goes to each stream.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace d6502 {

struct traceio {
    std::string out;  // the data file, complete or empty
    std::string err;  // the messages
    // When set, files are read from here by name instead of from the disk, and the map is written
    // into written; for tests and the fuzzer.
    const std::map<std::string, std::string>* files = nullptr;
    std::map<std::string, std::string>* written = nullptr;
};

// Exit status: 0 when the data file was written, 1 when a file or the image stops the run, 2 for a
// command line that cannot be followed. When storage runs out, io.out is empty and io.err is nomemory.
int tracerun(const std::vector<std::string>& args, traceio& io);

inline constexpr const char* nomemory = "d6502trace: not enough memory\n";

}  // namespace d6502
