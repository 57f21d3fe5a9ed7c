// The listing line `out`, the two buffered standard streams, and the reader of input bytes: what
// every part of the listing prints and reads through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "d6502/records.h"

namespace d6502 {

constexpr std::size_t mnemoniccol = 16, operandcol = 27, commentcol = 44;
constexpr std::size_t outsize = 512;


// A buffered writer for one standard stream. A run may collect it in a string instead of a file.
struct outstream {
    int fd;
    char* buf;
    std::size_t size;
    std::string* text = nullptr;  // when set, output goes here and fd is not used
    bool failed = false;          // a write failed; everything after it is dropped
    std::size_t len = 0;          // printed and waiting to be written
};
extern outstream stdoutstream;
extern outstream stderrstream;
constexpr std::size_t stdoutsize = 1 << 17;
extern char stdoutbuf[stdoutsize];  // stdoutstream's buffer, named so that stores into it alias nothing

// The line being built: started for every listing line, printed at its end; never used as a format.
// It is built in place, in standard output's buffer right after what has been printed, so that
// printing it copies nothing (8 instructions per input byte, 10%, less than a fixed buffer copied at
// the end of the line). makeroom alone keeps outsize characters of room for it. It reads as a char array.
struct linebuffer {
    operator char*() const { return stdoutbuf + stdoutstream.len; }
};
inline constexpr linebuffer out{};
extern std::size_t outlen;  // every append stops one short of outsize

// Two upper-case hex digits for every byte value.
extern const std::array<std::array<char, 2>, 256> hexdigits;

void appendtext(std::string_view text);  // as much of text as fits
// Appends the first n characters of a field of 16 or 32 characters in one fixed move, n at most its
// size: the mnemonic's field and the remark without a variable copy, 2 and 4 instructions per input
// byte less (3% and 6%).
void appendfield(const char (&field)[16], std::size_t n);
void appendfield(const char (&field)[32], std::size_t n);
// Appends the first n characters of buf, n below N, in a fixed move of 16 characters or of all of buf,
// which must be readable whole: the operand's text from labtemp without a variable copy, which is a
// library call, 3.6 instructions per input byte less (6%), 1.1 of them from the move of 16 alone.
template <std::size_t N>
void appendfrom(const char (&buf)[N], std::size_t n) {
    static_assert(N >= 16);
    if (n <= 16 && outlen + 16 < outsize) {
        std::memcpy(out + outlen, buf, 16);
        outlen += n;
    } else if (outlen + N < outsize) {
        std::memcpy(out + outlen, buf, N);
        outlen += n;
    } else {
        appendtext({buf, n});
    }
}
void appendchar(char c);
void appendhex2(unsigned value);         // "%02X" of the low eight bits
void appendhex4(std::uint16_t value);    // "%04X"
void puthex2(std::size_t col, unsigned value);  // "%02X" at col, which must be below outsize - 2
void padto(std::size_t col);             // blanks until out is col long
void startline(std::uint16_t address);   // out = "%04X "
void clearline();                        // out = ""
// Prints out and a newline and leaves out empty. Returns false once standard output has failed,
// which is found out when the buffer is written.
bool printline();


// out, outlen and both streams as they are when the program starts.
void resetlisting();

// Writes what the stream holds; false once any write to it has failed.
bool flushstream(outstream& to);
void printtext(std::string_view text);                              // to standard output, as it is
[[gnu::format(printf, 1, 2)]] void printmsg(const char* fmt, ...);  // to standard output
// To standard error at once, after what standard output holds, so that a terminal shows both in order.
[[gnu::format(printf, 1, 2)]] void printerr(const char* fmt, ...);

// A buffered reader over a file descriptor, or over bytes already in memory.
struct instream {
    const unsigned char* pos = nullptr;
    const unsigned char* end = nullptr;
    int fd = -1;          // -1 for bytes in memory
    bool ateof = false;   // the end was met; no further read is tried
    bool failed = false;  // a read failed for a reason other than the end
    int error = 0;        // the system's error number of a failed open or read
    unsigned char buf[1 << 16];
};
// The input being listed. Kept out of the stack, and a named object, so that the line's stores into
// stdoutbuf cannot alias its cursor: 3 instructions per input byte less than a reference to a local.
extern instream input;

bool openfile(instream& in, const char* name);  // false when it cannot be opened
void openmemory(instream& in, std::string_view bytes);
void closefile(instream& in);
bool refill(instream& in);  // false at the end of the input or after a read error

// Returns the next byte, or -1 at the end; count moves on first, even at the end.
std::int16_t getbyte(instream& fp);
// Reads n operand bytes (0 to 2) into operand, as n calls of getbyte would.
void getoperands(instream& fp, unsigned n, UBYTE* operand);

}  // namespace d6502
