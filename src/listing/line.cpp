#include <algorithm>
#include <array>
#include <cstring>

#include "d6502/listing.h"

namespace d6502 {

std::size_t outlen = 0;

constexpr std::array<std::array<char, 2>, 256> hexdigits = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = {digits[v >> 4], digits[v & 15]};
    return t;
}();

namespace {


}  // namespace

void appendtext(std::string_view text) {
    const std::size_t n = std::min(text.size(), outsize - 1 - outlen);
    if (n > 0) std::memcpy(out + outlen, text.data(), n);
    outlen += n;
}

namespace {
template <std::size_t size>
void appendfixed(const char (&field)[size], std::size_t n) {
    if (outlen + size < outsize) {
        std::memcpy(out + outlen, field, size);
        outlen += n;
    } else {
        appendtext({field, n});
    }
}
}  // namespace

void appendfield(const char (&field)[16], std::size_t n) { appendfixed(field, n); }
void appendfield(const char (&field)[32], std::size_t n) { appendfixed(field, n); }

void appendchar(char c) {
    if (outlen < outsize - 1) out[outlen++] = c;
}

void puthex2(std::size_t col, unsigned value) {
    std::memcpy(out + col, hexdigits[value & 0xFF].data(), 2);
}

void appendhex2(unsigned value) {
    if (outlen + 2 < outsize) {
        puthex2(outlen, value);
        outlen += 2;
    }
}

void appendhex4(std::uint16_t value) {
    appendhex2(value >> 8);
    appendhex2(value);
}

void padto(std::size_t col) {
    col = std::min(col, outsize - 1);
    if (outlen < col) {
        std::memset(out + outlen, ' ', col - outlen);
        outlen = col;
    }
}

namespace {
// "%04X " of every address, ready to be stored in one move: 4 instructions per input byte (7%) less
// than two pairs of digits.
constexpr auto hexaddress = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 8>, 65536> t{};
    for (int v = 0; v < 65536; ++v) t[v] = {digits[v >> 12], digits[v >> 8 & 15], digits[v >> 4 & 15], digits[v & 15], ' '};
    return t;
}();
}  // namespace

void startline(std::uint16_t address) {
    std::memcpy(out + 0, hexaddress[address].data(), 8);
    outlen = 5;
}

void clearline() { outlen = 0; }


}  // namespace d6502
