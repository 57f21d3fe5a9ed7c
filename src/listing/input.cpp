#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "d6502/listing.h"

namespace d6502 {

instream input;

bool openfile(instream& in, const char* name) {
    in.fd = ::open(name, O_RDONLY | O_CLOEXEC);
    in.pos = in.end = in.buf;
    in.ateof = in.failed = false;
    in.error = in.fd < 0 ? errno : 0;
    return in.fd >= 0;
}

void openmemory(instream& in, std::string_view bytes) {
    in.fd = -1;
    in.pos = reinterpret_cast<const unsigned char*>(bytes.data());
    in.end = in.pos + bytes.size();
    in.ateof = in.failed = false;
    in.error = 0;
}

void closefile(instream& in) {
    if (in.fd >= 0) ::close(in.fd);
    in.fd = -1;
    in.pos = in.end = nullptr;
}

[[gnu::cold]] bool refill(instream& in) {
    if (in.ateof || in.fd < 0) {
        in.ateof = true;
        return false;
    }
    for (;;) {
        const ssize_t got = ::read(in.fd, in.buf, sizeof in.buf);
        if (got > 0) {
            in.pos = in.buf;
            in.end = in.buf + got;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        in.failed = got < 0;
        if (got < 0) in.error = errno;
        in.ateof = true;
        return false;
    }
}

std::int16_t getbyte(instream& fp) {
    ++count;
    if (fp.pos == fp.end && !refill(fp)) return -1;
    return *fp.pos++;
}

void getoperands(instream& fp, unsigned n, UBYTE* operand) {
    // Both bytes in any case, then n counted: a loop of n steps, n varying with every opcode, made
    // about half a mispredicted branch per input byte.
    if (fp.end - fp.pos >= 2) [[likely]] {
        operand[0] = fp.pos[0];
        operand[1] = fp.pos[1];
        fp.pos += n;
        count = static_cast<std::uint16_t>(count + n);
        return;
    }
    // A missing byte comes back as -1; its low eight bits are the FF the line shows.
    for (unsigned k = 0; k < n; ++k) operand[k] = static_cast<UBYTE>(getbyte(fp));
}

}  // namespace d6502
