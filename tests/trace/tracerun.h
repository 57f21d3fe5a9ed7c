// Runs of d6502trace in process for the tracer's tests: files from memory, what it wrote kept.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tracetest {

struct traced {
    int status;
    std::string out, err;
    std::map<std::string, std::string> written;  // the map, a carved image
};

// d6502trace with args (the program's name is added), reading files from files.
traced trace(std::vector<std::string> args, const std::map<std::string, std::string>& files);

// True when text holds line as a whole line.
bool has(const std::string& text, const std::string& line);

// d6502 lists image with the data file and says nothing about it (a test failure otherwise).
void takenwhole(const std::string& image, const std::string& datafile);

}  // namespace tracetest
