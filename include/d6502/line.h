// The listing line `out`, and the buffered standard streams that everything is printed through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace d6502 {

constexpr std::size_t mnemoniccol = 16, operandcol = 27, commentcol = 44;
constexpr std::size_t outsize = 512, out2size = 80;

// The line being built: started for every listing line, printed at its end. Never used as a format.
extern char out[outsize];
extern std::size_t outlen;
// Scratch for one formatted piece before it is appended.
extern char out2[out2size];

// Two upper-case hex digits for every byte value.
inline constexpr auto hexdigits = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = {digits[v >> 4], digits[v & 15]};
    return t;
}();

// Every append stops at the end of out, so no text can run past it.
inline void appendtext(std::string_view text) {
    const std::size_t room = outsize - 1 - outlen;
    const std::size_t n = text.size() < room ? text.size() : room;
    for (std::size_t k = 0; k < n; ++k) out[outlen + k] = text[k];
    outlen += n;
}
inline void appendchar(char c) {
    if (outlen < outsize - 1) out[outlen++] = c;
}
inline void appendhex2(unsigned value) {  // "%02X" of the low eight bits
    appendtext({hexdigits[value & 0xFF].data(), 2});
}
inline void appendhex4(std::uint16_t value) {  // "%04X"
    appendhex2(value >> 8);
    appendhex2(value);
}
[[gnu::format(printf, 1, 2)]] void appendf(const char* fmt, ...);  // formatted in out2, then appended
void padto(std::size_t col);                                       // blanks until out is col long
inline void startline(std::uint16_t address) {                     // out = "%04X "
    outlen = 0;
    appendhex4(address);
    appendchar(' ');
}
inline void clearline() { outlen = 0; }
void printline();  // out and a newline

// A buffered writer for one standard stream. A run may collect it in a string instead of a file.
struct outstream {
    explicit outstream(int descriptor) : fd(descriptor) {}
    int fd;
    std::string* text = nullptr;  // when set, output goes here and fd is not used
    bool failed = false;          // a write failed; everything after it is dropped
    std::size_t len = 0;
    char buf[1 << 17];
};
extern outstream stdoutstream;
extern outstream stderrstream;

void emit(outstream& to, const char* text, std::size_t n);
bool flushstream(outstream& to);  // false once any write to it has failed

inline void printtext(std::string_view text) { emit(stdoutstream, text.data(), text.size()); }
[[gnu::format(printf, 1, 2)]] void printmsg(const char* fmt, ...);  // to standard output
// To standard error at once, after what standard output holds, so that a terminal shows both in order.
[[gnu::format(printf, 1, 2)]] void printerr(const char* fmt, ...);
inline bool outputok() { return !stdoutstream.failed; }

}  // namespace d6502
