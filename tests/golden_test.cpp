// Runs the built d6502 on every fixture in GOLDEN_DIR and compares stdout, stderr and the exit status.
//
// A fixture is the files of one stem:
//   stem.out   expected standard output (required; it names the fixture)
//   stem.hex   input bytes as hex text; '#' starts a comment, XX*N repeats a byte N times
//   stem.dat   data file
//   stem.err   expected standard error (absent: empty)
//   stem.cmd   optional lines "args WORD..." (default: stem.bin, then stem.dat when there is one),
//              "status N" (default 0) and "stdout PATH" (default: a file that is compared)
// The program runs in a scratch directory that holds stem.bin and stem.dat, under the name d6502.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readfile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writefile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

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

// The first line where two texts differ, for a readable failure.
std::string firstdifference(const std::string& want, const std::string& got) {
    std::size_t at = 0, line = 1;
    while (at < want.size() && at < got.size() && want[at] == got[at]) {
        if (want[at] == '\n') ++line;
        ++at;
    }
    auto lineat = [](const std::string& s, std::size_t pos) {
        const std::size_t b = s.rfind('\n', pos == 0 ? 0 : pos - 1);
        const std::size_t start = b == std::string::npos || pos == 0 ? 0 : b + 1;
        return s.substr(start, s.find('\n', start) - start);
    };
    return "first difference at line " + std::to_string(line) + "\n  want: " + lineat(want, at) +
           "\n  got:  " + lineat(got, at);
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
    std::string stdoutpath = (scratch / "stdout").string();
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
        } else if (key == "stdout") {
            words >> stdoutpath;
        } else if (!key.empty()) {
            FAIL() << stem << ".cmd: unknown line " << line;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, stdoutpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(0, posix_spawn(&pid, D6502_BINARY, &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &wstatus, 0));
    ASSERT_TRUE(WIFEXITED(wstatus)) << "d6502 did not exit normally";

    EXPECT_EQ(wantstatus, WEXITSTATUS(wstatus));
    const std::string wantout = readfile(dir / (stem + ".out"));
    const std::string wanterr = fs::exists(dir / (stem + ".err")) ? readfile(dir / (stem + ".err")) : "";
    if (stdoutpath == (scratch / "stdout").string()) {
        const std::string gotout = readfile(stdoutpath);
        EXPECT_TRUE(wantout == gotout) << "stdout: " << firstdifference(wantout, gotout);
    }
    const std::string goterr = readfile(scratch / "stderr");
    EXPECT_TRUE(wanterr == goterr) << "stderr: " << firstdifference(wanterr, goterr);
    fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(fixtures, golden, testing::ValuesIn(allfixtures()),
                         [](const testing::TestParamInfo<fixture>& info) { return info.param.stem; });

}  // namespace
