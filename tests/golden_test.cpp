// Runs the built d6502 on every fixture in GOLDEN_DIR and compares stdout, stderr and the exit status.
//
// A fixture is the files of one stem:
//   stem.out   expected standard output (required; it names the fixture)
//   stem.hex   input bytes as hex text; '#' starts a comment, XX*N repeats a byte N times
//   stem.dat   data file
//   stem.err   expected standard error (absent: empty)
//   stem.cmd   optional lines "args WORD..." (default: stem.bin, then stem.dat when there is one),
//              "status N" (default 0), "stdout PATH" (standard output to PATH, not compared),
//              "append PATH" (the same, appending to PATH), and "merged" (standard error goes
//              where standard output goes, so that stem.out shows the order of the two), and
//              "closed" (standard output closed; stem.out must be empty)
// The program runs in a scratch directory that holds stem.bin and stem.dat, under the name d6502.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fs = std::filesystem;
using testsupport::firstdifference;
using testsupport::readfile;
using testsupport::writefile;

namespace {

std::string hextobytes(const std::string& text) {
    std::string bytes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string w; words >> w;) {
            const auto star = w.find('*');
            const std::size_t times = star == std::string::npos ? 1 : std::stoul(w.substr(star + 1));
            bytes.append(times, static_cast<char>(std::stoul(w.substr(0, star), nullptr, 16)));
        }
    }
    return bytes;
}

struct fixture {
    std::string stem;
};
void PrintTo(const fixture& f, std::ostream* os) { *os << f.stem; }

std::vector<fixture> allfixtures() {
    std::vector<fixture> list;
    for (const auto& e : fs::directory_iterator(GOLDEN_DIR)) {
        if (e.path().extension() == ".out") list.push_back({e.path().stem().string()});
    }
    std::sort(list.begin(), list.end(), [](const fixture& a, const fixture& b) { return a.stem < b.stem; });
    return list;
}

class golden : public testing::TestWithParam<fixture> {};

TEST_P(golden, matches) {
    const std::string stem = GetParam().stem;
    const fs::path dir = fs::path(GOLDEN_DIR);
    const fs::path scratch = fs::temp_directory_path() / ("d6502-golden-" + std::to_string(getpid()) + "-" + stem);
    fs::remove_all(scratch);
    fs::create_directories(scratch);

    std::vector<std::string> args{"d6502"};
    if (fs::exists(dir / (stem + ".hex"))) {
        writefile(scratch / (stem + ".bin"), hextobytes(readfile(dir / (stem + ".hex"))));
        args.push_back(stem + ".bin");
    }
    if (fs::exists(dir / (stem + ".dat"))) {
        fs::copy_file(dir / (stem + ".dat"), scratch / (stem + ".dat"));
        args.push_back(stem + ".dat");
    }
    int wantstatus = 0;
    testsupport::spawnoptions opt;
    opt.dir = scratch.string();
    std::istringstream cmd(fs::exists(dir / (stem + ".cmd")) ? readfile(dir / (stem + ".cmd")) : "");
    for (std::string line; std::getline(cmd, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "args") {
            args.assign({"d6502"});
            for (std::string w; words >> w;) args.push_back(w);
        } else if (key == "status") {
            words >> wantstatus;
        } else if (key == "stdout" || key == "append") {
            words >> opt.stdoutpath;
            if (fs::path(opt.stdoutpath).is_relative()) opt.stdoutpath = (scratch / opt.stdoutpath).string();
            opt.append = key == "append";
        } else if (key == "merged") {
            opt.merged = true;
        } else if (key == "closed") {
            opt.closed = true;
        } else if (!key.empty()) {
            FAIL() << stem << ".cmd: unknown line " << line;
        }
    }

    const testsupport::runresult r = testsupport::runprogram(D6502_BINARY, args, opt);
    ASSERT_LT(r.status, 128) << "d6502 was ended by signal " << r.status - 128;
    EXPECT_EQ(wantstatus, r.status);
    const std::string wantout = readfile(dir / (stem + ".out"));
    const std::string wanterr = fs::exists(dir / (stem + ".err")) ? readfile(dir / (stem + ".err")) : "";
    if (opt.stdoutpath.empty()) {
        EXPECT_TRUE(wantout == r.out) << "stdout: " << firstdifference(wantout, r.out);
    }
    if (!opt.merged) {
        EXPECT_TRUE(wanterr == r.err) << "stderr: " << firstdifference(wanterr, r.err);
    }
    fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(fixtures, golden, testing::ValuesIn(allfixtures()),
                         [](const testing::TestParamInfo<fixture>& info) { return info.param.stem; });

}  // namespace
