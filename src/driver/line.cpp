/*
 * Buffers the program's two output streams and builds the current listing line in place, in
 * stdoutbuf just past the text already queued there. emit queues a finished message ahead of that
 * line, and flushstream passes the queued bytes to writeall, which appends them to a string or
 * writes them to the descriptor. Once a write fails, the stream's failed flag makes writeall drop
 * whatever follows.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "d6502/line.h"

namespace d6502 {

char stdoutbuf[stdoutsize];
namespace {
char stderrbuf[1 << 12];
}
outstream stdoutstream{STDOUT_FILENO, stdoutbuf, sizeof stdoutbuf, nullptr, false, 0};
outstream stderrstream{STDERR_FILENO, stderrbuf, sizeof stderrbuf, nullptr, false, 0};
std::size_t outlen = 0;

void appendcut(std::string_view text) {
    // Text past outsize - 1 characters is cut silently. outlen must not exceed that limit, or the
    // unsigned subtraction wraps.
    const std::size_t n = std::min(text.size(), outsize - 1 - outlen);
    std::memcpy(out + outlen, text.data(), n);
    outlen += n;
}

void padto(std::size_t col) {
    if (col > outsize - 1) col = outsize - 1;
    if (outlen < col) {
        std::memset(out + outlen, ' ', col - outlen);
        outlen = col;
    }
}

namespace {
void writeall(outstream& to, const char* p, std::size_t n) {
    if (to.failed) return;
    if (to.text) {
        to.text->append(p, n);
        return;
    }
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop resumes after those it took.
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
}  // namespace

bool flushstream(outstream& to) {
    writeall(to, to.buf, to.len);
    if (&to == &stdoutstream) std::memmove(to.buf, out, outlen);  // out follows len to the front
    to.len = 0;
    return !to.failed;
}

void emit(outstream& to, const char* text, std::size_t n) {
    const bool line = &to == &stdoutstream;
    const std::size_t keep = line ? outlen + outsize : 0;  // the line being built and its room
    if (to.len + n + keep > to.size) {
        flushstream(to);
        if (n + keep > to.size) {  // too long to hold: straight out, still ahead of the line
            writeall(to, text, n);
            return;
        }
    }
    // Move the line first: the copy below lands where it began.
    if (line) std::memmove(out + n, out, outlen);
    std::memcpy(to.buf + to.len, text, n);
    to.len += n;
}

namespace {
[[gnu::format(printf, 2, 0)]] void vemit(outstream& to, const char* fmt, va_list ap) {
    char small[512];
    va_list again;
    // The first vsnprintf uses up ap; a second pass needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the terminator: 511 characters fit, 512 take the string.
    if (static_cast<std::size_t>(n) < sizeof small) {
        emit(to, small, static_cast<std::size_t>(n));
    } else {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, again);
        emit(to, big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
}
}  // namespace

void printmsg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vemit(stdoutstream, fmt, ap);
    va_end(ap);
}

void printerr(const char* fmt, ...) {
    // Flushed first so that earlier listing output precedes the error.
    flushstream(stdoutstream);
    va_list ap;
    va_start(ap, fmt);
    vemit(stderrstream, fmt, ap);
    va_end(ap);
    flushstream(stderrstream);
}

}  // namespace d6502
