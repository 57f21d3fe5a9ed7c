#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d6502/listing.h"

namespace d6502 {

namespace {
char stdoutbuf[1 << 17];
char stderrbuf[1 << 12];
}  // namespace
outstream stdoutstream{STDOUT_FILENO, stdoutbuf, sizeof stdoutbuf};
outstream stderrstream{STDERR_FILENO, stderrbuf, sizeof stderrbuf};

void resetlisting() {
    outlen = 0;
    stdoutstream = outstream{STDOUT_FILENO, stdoutbuf, sizeof stdoutbuf};
    stderrstream = outstream{STDERR_FILENO, stderrbuf, sizeof stderrbuf};
}

namespace {

void writeall(outstream& to, const char* p, std::size_t n) {
    if (to.failed) return;
    if (to.text) {
        to.text->append(p, n);
        return;
    }
    while (n > 0) {
        const ssize_t put = ::write(to.fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            to.failed = true;
            return;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}

// The one place that puts bytes into a stream's buffer, and so keeps len <= size.
void emit(outstream& to, const char* text, std::size_t n) {
    if (n == 0) return;  // most label lines are empty
    if (to.len + n > to.size) {
        flushstream(to);
        if (n > to.size) {  // too long to hold: straight out
            writeall(to, text, n);
            return;
        }
    }
    std::memcpy(to.buf + to.len, text, n);
    to.len += n;
}

// Formats straight into the buffer, so that no text of any length needs storage of its own.
[[gnu::format(printf, 2, 0)]] void vemit(outstream& to, const char* fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(to.buf + to.len, to.size - to.len, fmt, ap);
    if (n >= 0 && static_cast<std::size_t>(n) < to.size - to.len) {
        to.len += static_cast<std::size_t>(n);
    } else if (n >= 0) {
        flushstream(to);
        if (static_cast<std::size_t>(n) < to.size) {
            to.len = static_cast<std::size_t>(std::vsnprintf(to.buf, to.size, fmt, again));
        } else if (!to.failed && to.text) {
            const std::size_t at = to.text->size();
            to.text->resize(at + static_cast<std::size_t>(n) + 1);
            std::vsnprintf(to.text->data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
            to.text->pop_back();
        } else if (!to.failed && ::vdprintf(to.fd, fmt, again) != n) {
            to.failed = true;
        }
    }
    va_end(again);
}

}  // namespace

bool flushstream(outstream& to) {
    writeall(to, to.buf, to.len);
    to.len = 0;
    return !to.failed;
}

void printtext(std::string_view text) { emit(stdoutstream, text.data(), text.size()); }

void printmsg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vemit(stdoutstream, fmt, ap);
    va_end(ap);
}

void printerr(const char* fmt, ...) {
    flushstream(stdoutstream);
    va_list ap;
    va_start(ap, fmt);
    vemit(stderrstream, fmt, ap);
    va_end(ap);
    flushstream(stderrstream);
}

}  // namespace d6502
