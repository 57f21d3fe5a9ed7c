#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "trace/cli/tracer.h"

namespace {

bool writeall(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Storage that cannot be had ends the run here: with little memory there may be none left to throw
// an exception with either, and nothing has been written to standard output yet.
[[noreturn]] void outofmemory() {
    const char* text = d6502::nomemory;
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(outofmemory);
    try {
        std::vector<std::string> args(argv, argv + argc);
        if (args.empty()) args.emplace_back("d6502trace");
        d6502::traceio io;
        int status = d6502::tracerun(args, io);
        writeall(STDERR_FILENO, io.err);
        if (!writeall(STDOUT_FILENO, io.out)) {
            writeall(STDERR_FILENO, "d6502trace: error writing standard output\n");
            return 1;
        }
        return status;
    } catch (const std::bad_alloc&) {  // a length no allocation can have
        outofmemory();
    }
}
