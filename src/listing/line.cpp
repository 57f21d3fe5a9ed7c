#include <algorithm>
#include <cstring>

#include "d6502/listing.h"

namespace d6502 {

char out[outsize];
std::size_t outlen = 0;

namespace {
constexpr char hexchars[] = "0123456789ABCDEF";
}

void appendtext(std::string_view text) {
    const std::size_t n = std::min(text.size(), outsize - 1 - outlen);
    if (n > 0) std::memcpy(out + outlen, text.data(), n);
    outlen += n;
}

void appendchar(char c) {
    if (outlen < outsize - 1) out[outlen++] = c;
}

void puthex2(std::size_t col, unsigned value) {
    out[col] = hexchars[value >> 4 & 15];
    out[col + 1] = hexchars[value & 15];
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

void startline(std::uint16_t address) {
    outlen = 0;
    appendhex4(address);
    out[outlen++] = ' ';
}

void clearline() { outlen = 0; }

bool printline() {
    out[outlen] = '\n';
    printtext({out, outlen + 1});
    outlen = 0;
    return !stdoutstream.failed;
}

}  // namespace d6502
