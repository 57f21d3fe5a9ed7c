// The listing line `out`, and the buffered standard streams that everything is printed through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace d6502 {

constexpr std::size_t mnemoniccol = 16, operandcol = 27, commentcol = 44;
constexpr std::size_t outsize = 512;

// A buffered writer for one standard stream. A run may collect it in a string instead of a file.
struct outstream {
    int fd;
    char* buf;
    std::size_t size;
    std::string* text;  // when set, output goes here and fd is not used
    bool failed;        // a write failed; everything after it is dropped
    std::size_t len;    // printed and waiting to be written
};
extern outstream stdoutstream;
extern outstream stderrstream;
constexpr std::size_t stdoutsize = 1 << 17;
extern char stdoutbuf[stdoutsize];  // stdoutstream's buffer, named so that stores into it alias nothing

// The line being built: started for every listing line, printed at its end. Never used as a format.
// It is built in place, in standard output's buffer just after what has been printed, so that
// printing it moves nothing; there are always outsize characters of room. It reads as a char array.
struct linebuffer {
    operator char*() const { return stdoutbuf + stdoutstream.len; }
};
inline constexpr linebuffer out{};
extern std::size_t outlen;

// Two upper-case hex digits for every byte value.
inline constexpr auto hexdigits = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = {digits[v >> 4], digits[v & 15]};
    return t;
}();

// Copies n bytes; short texts (addresses, names) in two overlapping moves instead of a library call.
inline void copytext(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        std::memcpy(to, from, n);
    }
}
// Four upper-case hex digits for every address: the listing prints one per line, in address order.
inline constexpr auto hexaddress = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 4>, 65536> t{};
    for (int v = 0; v < 65536; ++v) t[v] = {digits[v >> 12], digits[v >> 8 & 15], digits[v >> 4 & 15], digits[v & 15]};
    return t;
}();

// Every append stops at the end of out, so no text can run past it.
[[gnu::cold]] void appendcut(std::string_view text);  // as much of text as fits
inline void appendtext(std::string_view text) {
    if (text.size() < outsize - outlen) {
        copytext(out + outlen, text.data(), text.size());
        outlen += text.size();
    } else {
        appendcut(text);
    }
}
inline void appendchar(char c) {
    if (outlen < outsize - 1) out[outlen++] = c;
}
inline void appendhex2(unsigned value) {  // "%02X" of the low eight bits
    if (outlen + 2 < outsize) {
        std::memcpy(out + outlen, hexdigits[value & 0xFF].data(), 2);
        outlen += 2;
    }
}
inline void puthex2(std::size_t col, unsigned value) {  // "%02X" at col, which must be below outsize - 1
    std::memcpy(out + col, hexdigits[value & 0xFF].data(), 2);
}
inline void appendhex4(std::uint16_t value) {  // "%04X"
    appendhex2(value >> 8);
    appendhex2(value);
}

// Copies n bytes, n a multiple of 16, in 16-byte moves; a plain memcpy of a fixed size may become a
// slow string instruction.
template <std::size_t n>
inline void copychunks(char* to, const char* from) {
    static_assert(n % 16 == 0);
    using chunk = char __attribute__((vector_size(16)));
    for (std::size_t k = 0; k < n; k += 16) {
        chunk c;
        std::memcpy(&c, from + k, 16);
        std::memcpy(to + k, &c, 16);
    }
}

// A text of at most 32 characters kept in a slot of 32, so that it is copied in one fixed move.
struct shorttext {
    char text[32];
    std::uint8_t len;
};
inline void appendshort(const shorttext& t) {
    if (outlen + sizeof t.text < outsize) {
        copychunks<sizeof t.text>(out + outlen, t.text);
        outlen += t.len;
    } else {
        appendtext({t.text, t.len});
    }
}
void padto(std::size_t col);                    // blanks until out is col long
inline void startline(std::uint16_t address) {  // out = "%04X "
    std::memcpy(out, hexaddress[address].data(), 4);
    out[4] = ' ';
    outlen = 5;
}
inline void clearline() { outlen = 0; }

// Writes what the stream holds; false once any write to it has failed. On standard output the line
// being built moves to the front of the buffer.
[[gnu::cold]] bool flushstream(outstream& to);
// Text printed on standard output while a line is being built comes ahead of that line.
void emit(outstream& to, const char* text, std::size_t n);

inline void printtext(std::string_view text) {
    if (!text.empty()) emit(stdoutstream, text.data(), text.size());  // most label lines are empty
}
[[gnu::format(printf, 1, 2)]] void printmsg(const char* fmt, ...);  // to standard output
// To standard error at once, after what standard output holds, so that a terminal shows both in order.
[[gnu::format(printf, 1, 2)]] void printerr(const char* fmt, ...);

// Prints out and a newline, and leaves out empty: the line is already in place, so this only counts
// it as printed. Returns false once standard output has failed, which is found out when the buffer is written.
inline bool printline() {
    out[outlen] = '\n';
    stdoutstream.len += outlen + 1;
    outlen = 0;
    return stdoutsize - stdoutstream.len >= outsize || flushstream(stdoutstream);
}

}  // namespace d6502
