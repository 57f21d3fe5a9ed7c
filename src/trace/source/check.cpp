/*
 * Assembles a source text with the assembler of its dialect and compares the result byte for byte
 * with the bytes wanted. checksource first looks for the tools in PATH, then writes the source
 * into a new temporary folder, has run start each tool with its output going to one log, and loads
 * what was built. The message is set on success as well as on failure, and the folder is cleared
 * once the tools are done.
 */
#include "trace/source/check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace d6502 {
namespace {

// An empty element of PATH stands for the current folder, hence the "."; with PATH unset the loop
// has no element and the answer is false.
bool onpath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string file = (dir.empty() ? "." : dir) + "/" + tool;
        if (access(file.c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool save(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing here brings a late write error, such as a full disk, into the result; the
    // destructor would swallow it.
    return static_cast<bool>(out.flush());
}

// A file that cannot be opened gives an empty string, so a tool that wrote no output needs no case
// of its own.
std::string load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs argv with its output to log; its exit status, or -1 when it could not be started.
int run(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // O_APPEND keeps what ca65 wrote when ld65 opens the same log after it. The actions run in
    // order, so the dup2 that follows sends stderr to the log as well.
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid;
    const int e = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (e != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A tool ended by signal 9 gives 128 + 9 = 137, so a killed tool cannot pass for status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string firstline(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 160) line = line.substr(0, 160) + "...";
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return line;
}

}  // namespace

bool checksource(dialect d, const std::string& text, const std::vector<std::uint8_t>& want, const std::string& what,
                 std::string& message) {
    const std::string tool = d == dialect::ca65 ? "ca65" : d == dialect::acme ? "acme" : "64tass";
    for (const std::string& t : d == dialect::ca65 ? std::vector<std::string>{"ca65", "ld65"} : std::vector<std::string>{tool})
        if (!onpath(t)) {
            message = "--check: " + t + " is not found in PATH; install it, or leave out --check";
            return false;
        }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/d6502trace-check-XXXXXX";
    // mkdtemp replaces the XXXXXX inside dir itself, so the paths below can be built only after
    // it.
    if (!mkdtemp(dir.data())) {
        message = "--check: cannot make a folder for the assembler in " + std::string(tmp && *tmp ? tmp : "/tmp");
        return false;
    }
    const std::string src = dir + "/source.s", out = dir + "/out.bin", obj = dir + "/out.o", cfg = dir + "/raw.cfg",
                      log = dir + "/log.txt";
    bool same = false;
    if (!save(src, text) ||
        (d == dialect::ca65 &&
         !save(cfg, "MEMORY { M: start = $0000, size = $10000, file = %O; }\nSEGMENTS { CODE: load = M, type = rw; }\n"))) {
        message = "--check: cannot write the source into " + dir;
    } else {
        int status;
        if (d == dialect::ca65) {
            status = run({"ca65", "-o", obj, src}, log);
            if (status == 0) status = run({"ld65", "-C", cfg, "-o", out, obj}, log);
        } else if (d == dialect::acme) {
            status = run({"acme", "-f", "plain", "-o", out, src}, log);
        } else {
            // --nostart leaves out the two-byte load address, as acme's plain format does; with it
            // every byte would be compared two places off.
            status = run({"64tass", "--nostart", "-q", "-o", out, src}, log);
        }
        const std::string built = load(out);
        if (status != 0) {
            message = "--check: " + tool + " failed (status " + std::to_string(status) + "): " + firstline(load(log));
        } else if (built.size() == want.size() && std::equal(want.begin(), want.end(), built.begin(),
                                                              [](std::uint8_t w, char b) { return w == static_cast<std::uint8_t>(b); })) {
            same = true;
            message = "--check: " + tool + " rebuilds " + what + ", " + std::to_string(want.size()) + " bytes";
        } else {
            // When one side is a prefix of the other, this stops at the shorter length: 3 matching
            // bytes built where 5 are wanted give offset 3. The cast keeps a byte such as A9 from
            // comparing as negative where char is signed.
            std::size_t at = 0;
            while (at < built.size() && at < want.size() && static_cast<std::uint8_t>(built[at]) == want[at]) ++at;
            message = "--check: " + tool + " builds " + std::to_string(built.size()) + " bytes where " + what + " has " +
                      std::to_string(want.size()) + "; they differ first at offset " + std::to_string(at);
        }
    }
    // rmdir removes only an empty folder, so the files go first. unlink merely fails for those
    // never made, such as cfg with acme.
    for (const std::string& f : {src, out, obj, cfg, log}) unlink(f.c_str());
    rmdir(dir.c_str());
    return same;
}

}  // namespace d6502
