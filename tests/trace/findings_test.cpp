// Whole runs of d6502trace in process on inputs the fuzzer found, each then listed by d6502 with the
// data file it wrote.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/testsupport.h"
#include "trace/cli/tracer.h"

namespace {

struct finding {
    const char* name;
    std::vector<std::string> options;  // before the image, which is image.bin
    std::string image;
    const char* wanted;   // a line the data file must hold
    const char* hints{};  // given as -d hints.dat when set
};

// Bytes from a string of hex digits, blanks between them ignored.
std::string bytes(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (hex[i] == ' ') continue;
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        ++i;
    }
    return out;
}

// A failure names the finding, not its bytes.
void PrintTo(const finding& f, std::ostream* os) { *os << f.name; }

class fuzzfindings : public testing::TestWithParam<finding> {};

TEST_P(fuzzfindings, traceandlist) {
    const finding& f = GetParam();
    std::map<std::string, std::string> files = {{"image.bin", f.image}};
    std::vector<std::string> args = {"d6502trace"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    if (f.hints) {
        files["hints.dat"] = f.hints;
        args.insert(args.end(), {"-d", "hints.dat"});
    }
    args.push_back("image.bin");
    d6502::traceio io;
    io.files = &files;
    ASSERT_EQ(d6502::tracerun(args, io), 0) << io.err;
    EXPECT_NE(io.out.find(std::string(f.wanted) + "\n"), std::string::npos) << io.out;

    const std::string_view datatext = io.out;
    const testsupport::runresult r = testsupport::runwith({"d6502", "image.bin", "image.dat"}, f.image, &datatext);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::listingproblem(r.out, io.out, f.image.size()), "") << io.out;
}

const finding findings[] = {
    // A pair of immediates names the image's last byte, an RTS: taken as a routine of one
    // instruction, whose operand bytes past the end were once read.
    {"returnatend", {"--raw", "-o", "1000"}, bytes("A90B A210 8D0003 8E0103 60 60"), "LABEL 100B sub_100B"},
    // A name from the hints that reads like one of d6502's messages is made an assembler name, so
    // that no line of the listing reads as one.
    {"labellikemessage", {"--raw", "-o", "C000"}, testsupport::readfile(D6502_EXAMPLES "/demo.bin"),
     "LABEL C00C Too_many_labels", "ORG C000\nLABEL C00C Too many labels\nLABEL C016 duplicate label: x\n"},
    // A hint's comment that the reader cuts to 79 characters just after bytes above 7E: written
    // again, they ended the line, and d6502 dropped them as it does at every line's end.
    {"commentcutafterhighbytes", {"--raw", "-o", "C000"}, testsupport::readfile(D6502_EXAMPLES "/demo.bin"),
     "COMMENT C009 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     "ORG C000\nCOMMENT C009 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\x9A\xFF more\n"},
    // A branch into the operand of a BEQ, 2C, which a BIT skip once took for the opcode of a BIT over
    // the instruction after it: the operand became a data line inside the BEQ.
    {"bitskiponanoperand", {"--raw", "-o", "C000", "-e", "C000"}, bytes("A510 F02C A200 D0FB 60") + std::string(39, '\0') + "\x60",
     "LABEL C030 loc_C030"},
};

INSTANTIATE_TEST_SUITE_P(trace, fuzzfindings, testing::ValuesIn(findings),
                         [](const testing::TestParamInfo<finding>& i) { return std::string(i.param.name); });

}  // namespace
