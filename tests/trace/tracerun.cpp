/*
 * Runs the tracer in process on files held in memory and gathers its status, texts and written
 * files in one result; a data file can then be put through the disassembler, which must accept it
 * without a word.
 */
#include "tracerun.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/testsupport.h"
#include "trace/cli/tracer.h"

namespace tracetest {

traced trace(std::vector<std::string> args, const std::map<std::string, std::string>& files) {
    traced t;
    d6502::traceio io;
    // Both are pointers: the input files stay the caller's, and what the run writes lands directly
    // in t.
    io.files = &files;
    io.written = &t.written;
    args.insert(args.begin(), "d6502trace");
    t.status = d6502::tracerun(args, io);
    t.out = io.out;
    t.err = io.err;
    return t;
}

bool has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

void takenwhole(const std::string& image, const std::string& datafile) {
    std::string_view text(datafile);
    testsupport::runresult r = testsupport::runwith({"d6502", "image", "data"}, image, &text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::firstreadermessage(r.out, datafile), "") << r.out.substr(0, 2000);
    EXPECT_EQ(testsupport::listingproblem(r.out, datafile, image.size()), "") << datafile.substr(0, 2000);
}

}  // namespace tracetest
