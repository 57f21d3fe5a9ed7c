// The map file of a run: a path that cannot be written, or a write cut short, stops the run before a
// line of the data file is written, and leaves no half a map behind; an empty file name is refused.
#include "trace/cli/tracer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>
#include <algorithm>

using namespace d6502;

namespace {

const std::string demo = std::string(D6502_EXAMPLES) + "/demo.bin";

// The status is appended once tracerun has returned, so one comparison of err checks the messages
// and the exit status together. A quiet, successful run leaves just the line "status 0".
traceio runwithmap(const std::string& map) {
    traceio io;
    io.err += "status " + std::to_string(tracerun({"d6502trace", "-o", "C000", "--map", map, demo}, io)) + "\n";
    return io;
}

// The process id in the name keeps test processes running side by side off each other's files.
std::string scratch(const std::string& stem) {
    return testing::TempDir() + "d6502trace-" + std::to_string(getpid()) + "-" + stem;
}

}  // namespace

TEST(tracemap, pathsthatcannotbewritten) {
    const std::string dir = scratch("dir");
    std::filesystem::create_directory(dir);
    struct { std::string map, why; } const cases[] = {
        {"/nonexistent/dir/x.svg", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        const traceio io = runwithmap(c.map);
        EXPECT_EQ(io.out, "");
        EXPECT_EQ(io.err, "d6502trace: " + c.map + ": " + c.why + "; no data file written\nstatus 1\n");
    }
    // A failed run must not clear away what already stood at the path, here an empty directory
    // that a plain remove would delete.
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    std::filesystem::remove(dir);
}

TEST(tracerun, emptyfilenames) {
    // Covers the value after = and the value as the next argument. The short -d and -s are
    // reported under their long names, which is why option is kept apart from args.
    struct { std::vector<std::string> args; std::string option; } const cases[] = {
        {{"--map="}, "--map"},
        {{"--map", ""}, "--map"},
        {{"-d", ""}, "--data"},
        {{"-s", ""}, "--symbols"},
        {{"--labels", ""}, "--labels"},
        {{"--log="}, "--log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> args{"d6502trace", "-o", "C000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(demo);
        traceio io;
        EXPECT_EQ(tracerun(args, io), 2);
        EXPECT_EQ(io.out, "");
        EXPECT_EQ(io.err.rfind("d6502trace: " + c.option + " needs a file name\n", 0), 0u) << io.err;
    }
}

TEST(tracemap, writtenbesidethedatafile) {
    const std::string map = scratch("ok.svg");
    const traceio io = runwithmap(map);
    EXPECT_EQ(io.err, "status 0\n");
    EXPECT_NE(io.out.find("\nORG C000\n"), std::string::npos) << io.out;
    std::ifstream in(map);
    std::stringstream svg;
    svg << in.rdbuf();
    EXPECT_EQ(svg.str().rfind("<?xml", 0), 0u);
    EXPECT_EQ(svg.str().substr(svg.str().size() - 7), "</svg>\n");
    std::filesystem::remove(map);
}

// A file size limit stands in for a full disk: the write stops part way.
TEST(tracemap, writecutshort) {
    // Named before the fork: scratch uses the process id, so the child would get another name than
    // the one the parent looks for.
    const std::string map = scratch("short.svg");
    // The limit is set in a child, since a lowered hard limit would stay on the test process and
    // hit later tests too.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal's default action kills the process; with it ignored, the write past the limit
        // fails with an error that the tracer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const traceio io = runwithmap(map);
        const bool stopped = io.out.empty() && io.err.find(": File too large; no data file written\nstatus 1\n") != std::string::npos;
        // gtest failures recorded in the child would be lost, so the verdict travels in the exit
        // status. _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(stopped ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run went on, or said something else";
    EXPECT_FALSE(std::filesystem::exists(map)) << "half a map left behind";
    std::filesystem::remove(map);
}

// The label file holds the data file's names, no more and no fewer, in rising order of address, and
// the same names when the run writes source.
TEST(tracelabels, thedatafilesnames) {
    const std::string file = scratch("labels.txt");
    for (const bool source : {false, true}) {
        SCOPED_TRACE(source ? "--source" : "data file");
        std::vector<std::string> args{"d6502trace", "-o", "C000", "--labels", file, demo};
        if (source) args.insert(args.begin() + 1, {"--source", "acme"});
        traceio io;
        ASSERT_EQ(tracerun(args, io), 0) << io.err;
        traceio plain;
        // The names to expect come from a plain run in both passes, since a --source run writes
        // source in place of the data file.
        ASSERT_EQ(tracerun({"d6502trace", "-o", "C000", demo}, plain), 0);
        std::vector<std::pair<std::string, std::string>> want;  // address, name
        std::istringstream lines(plain.out);
        // In "LABEL C000 start" the address is at offsets 6 to 9 and the name begins at 11.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("LABEL ", 0) == 0) want.emplace_back(line.substr(6, 4), line.substr(11));
        // Four hex digits sort as text just as they do as numbers. The stable sort keeps several
        // names at one address in the data file's order.
        std::stable_sort(want.begin(), want.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        ASSERT_GT(want.size(), 2u);
        std::string expected;
        for (const auto& [at, name] : want) expected += "al C:" + at + " ." + name + "\n";
        std::ifstream in(file);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), expected);
    }
    std::filesystem::remove(file);
}
