#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d6502/listing.h"

namespace d6502 {

char stdoutbuf[stdoutsize];
namespace {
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

// Writes what standard output holds ahead of the line being built; the line moves to the front.
[[gnu::cold]] void writeline() {
    outstream& to = stdoutstream;
    writeall(to, to.buf, to.len);
    std::memmove(to.buf, out + 0, outlen);
    to.len = 0;
}

// On standard output, whatever is printed goes ahead of the line being built, which moves along.
// The one keeper of the promise that out has outsize characters of room: before n characters go
// into standard output's buffer ahead of the line, and after a line is printed (n = 0). Returns
// false when they do not fit even after the buffer is written.
bool makeroom(std::size_t n) {
    outstream& to = stdoutstream;
    if (to.len + n + outlen + outsize <= to.size) return true;
    writeline();
    return n + outlen + outsize <= to.size;
}

// Puts n characters into the stream: on standard output ahead of the line being built.
void emit(outstream& to, const char* text, std::size_t n) {
    if (n == 0) return;  // most label lines are empty
    if (&to == &stdoutstream) {
        if (!makeroom(n)) {  // too long to hold: straight out, still ahead of the line
            writeall(to, text, n);
            return;
        }
        std::memmove(out + n, out + 0, outlen);
    } else if (to.len + n > to.size) {
        flushstream(to);
        if (n > to.size) {
            writeall(to, text, n);
            return;
        }
    }
    std::memcpy(to.buf + to.len, text, n);
    to.len += n;
}

// Formats into a piece of its own, then emits it; a text too long for the piece is formatted once
// more, straight into the stream's buffer or, failing that, out to the file.
[[gnu::format(printf, 2, 0)]] void vemit(outstream& to, const char* fmt, va_list ap) {
    char small[512];
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        emit(to, small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        const auto len = static_cast<std::size_t>(n);
        const bool line = &to == &stdoutstream;
        if (line ? makeroom(len + 1) : (flushstream(to), len < to.size)) {
            if (line) std::memmove(out + len, out + 0, outlen);
            char* at = to.buf + to.len;
            const char keep = at[len];  // vsnprintf ends the text with a zero: the line's first character
            std::vsnprintf(at, len + 1, fmt, again);
            at[len] = keep;
            to.len += len;
        } else if (!to.failed && to.text) {
            const std::size_t at = to.text->size();
            to.text->resize(at + len + 1);
            std::vsnprintf(to.text->data() + at, len + 1, fmt, again);
            to.text->pop_back();
        } else if (!to.failed && ::vdprintf(to.fd, fmt, again) != n) {
            to.failed = true;
        }
    }
    va_end(again);
}

}  // namespace

bool flushstream(outstream& to) {
    if (&to == &stdoutstream) {
        writeline();
        return !to.failed;
    }
    writeall(to, to.buf, to.len);
    to.len = 0;
    return !to.failed;
}

bool printline() {
    out[outlen] = '\n';
    stdoutstream.len += outlen + 1;
    outlen = 0;
    // Room for the next line, against the buffer's fixed size, is the usual answer: a failure is only
    // found out when the buffer is written (2 instructions per input byte less than asking makeroom).
    if (stdoutstream.len + outsize <= stdoutsize) [[likely]] return true;
    makeroom(0);
    return !stdoutstream.failed;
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
