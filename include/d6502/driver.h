// The run of the program: command line, input reader, table storage and the listing loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "d6502/records.h"

namespace d6502 {

// A buffered reader over a file descriptor, or over bytes already in memory.
struct instream {
    const unsigned char* pos = nullptr;
    const unsigned char* end = nullptr;
    int fd = -1;          // -1 for bytes in memory
    bool ateof = false;   // the end was met; no further read is tried
    bool failed = false;  // a read failed for a reason other than the end
    unsigned char buf[1 << 16];
};

bool openfile(instream& in, const char* name);  // false when it cannot be opened
void openmemory(instream& in, std::string_view bytes);
void closefile(instream& in);
[[gnu::cold]] bool refill(instream& in);  // false at the end of the input or after a read error

// Returns the next byte, or -1 at the end; count moves on first, even at the end.
inline std::int16_t getbyte(instream& fp) {
    ++count;
    if (fp.pos == fp.end && !refill(fp)) return -1;
    return *fp.pos++;
}

// Reads n operand bytes (0 to 2) into operand, as n calls of getbyte would. Where two bytes are at
// hand both are fetched and only n are taken, so that the usual case does not branch on n.
inline void getoperands(instream& fp, unsigned n, UBYTE* operand) {
    if (fp.end - fp.pos >= 2) {
        operand[0] = fp.pos[0];
        operand[1] = fp.pos[1];
        fp.pos += n;
        count = static_cast<std::uint16_t>(count + n);
    } else {
        // A missing byte comes back as -1; its low eight bits are the FF the line shows.
        for (unsigned k = 0; k < n; ++k) operand[k] = static_cast<UBYTE>(getbyte(fp));
    }
}

// Case-blind compare: 0 when equal, -1 when s1 sorts first, else 1.
std::int16_t stricmp(const char* s1, const char* s2);

// Obtains the four tables; on a failure releases what it got and returns false.
bool mallocarrays();
void freearrays();  // safe to call when nothing was obtained
// How the table storage is obtained; tests swap it to see the failure path.
extern void* (*tableallocator)(std::size_t);

// Where one run reads and writes. Every unset field means the real file or stream.
struct runio {
    const std::string_view* image = nullptr;     // the input file's bytes, whatever its name
    const std::string_view* datatext = nullptr;  // the data file's bytes, whatever its name
    std::string* stdouttext = nullptr;           // collects standard output
    std::string* stderrtext = nullptr;           // collects standard error
};

// Puts every piece of shared state back as it is when the program starts.
void resetrun();

// One whole run of the program; returns the exit status.
int run(int argc, const char* const* argv, const runio& io);

}  // namespace d6502
