#include "trace/log/log.h"

#include <algorithm>

#include "trace/names/names.h"
#include "trace/names/symbols.h"

namespace d6502 {
namespace {

constexpr std::uint32_t bank = 16384;
// The first byte that text files do not hold (controls other than tab, line feed and carriage
// return), or npos: a code/data log is mostly 00 for the bytes that nothing touched. Bytes from 80
// up may be UTF-8 in a comment.
std::size_t firstbinary(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return i;
    }
    return std::string_view::npos;
}

bool cdlname(std::string_view path) {
    if (path.size() < 4) return false;
    return sameword(path.substr(path.size() - 4), ".cdl");
}

// The hex address of a line, with $ or 0x in front or not.
numstatus hexvalue(std::string_view line, std::uint16_t& value) {
    if (line.starts_with('$')) line.remove_prefix(1);
    else if (line.starts_with("0x") || line.starts_with("0X")) line.remove_prefix(2);
    return readaddress(line, value);
}

// What the list names outside the image: n addresses, from low to high.
std::string outsidenote(std::uint32_t n, std::uint16_t low, std::uint16_t high) {
    return std::to_string(n) + (n == 1 ? " address is" : " addresses are") + " outside the image (" + hex4(low) +
           (n > 1 ? "-" + hex4(high) : "") + "); ignored";
}

// One address a line, hex, with $ or 0x in front or not; blank lines and comments (; or #) skipped.
void readlist(std::string_view text, const image& img, runlog& out) {
    std::vector<bool> seen(65536, false), outside(65536, false);
    std::uint16_t low = 0xFFFF, high = 0;
    std::size_t problems = 0;
    std::uint32_t lineno = 0;
    auto problem = [&](std::string text) {
        if (++problems <= maxreports) out.notes.push_back({lineno, std::move(text)});
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineno;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view whole = trim(line);
        line = trim(whole.substr(0, std::min(whole.find(';'), whole.find('#'))));  // its comment dropped
        if (line.empty()) continue;
        std::uint16_t value = 0;
        const numstatus status = hexvalue(line, value);
        if (status == numstatus::bad) {
            problem("not a hex address: " + quote(whole));
            continue;
        }
        if (status == numstatus::big) {
            problem("address " + quote(line) + " is beyond FFFF");
            continue;
        }
        const std::uint16_t a = value;
        // The load address of a .prg is no code: an address there is outside the program.
        if (!img.inside(a) || (img.prg && img.offset(a) < 2)) {
            if (!outside[a]) ++out.outside;
            outside[a] = true;
            low = std::min(low, a);
            high = std::max(high, a);
            continue;
        }
        seen[a] = true;
    }
    for (std::uint32_t a = 0; a <= 0xFFFF; ++a)
        if (seen[a]) out.starts.push_back(static_cast<std::uint16_t>(a));
    // Rising by offset, so that an image across FFFF is taken in its own order.
    std::stable_sort(out.starts.begin(), out.starts.end(),
                     [&](std::uint16_t x, std::uint16_t y) { return img.offset(x) < img.offset(y); });
    if (problems > maxreports) out.notes.push_back({0, std::to_string(problems - maxreports) + " more lines with problems not shown"});
    if (out.outside > 0) out.notes.push_back({0, outsidenote(out.outside, low, high)});
}

// A flag byte for each byte of the PRG-ROM: bit 0 run, bit 1 read; the other bits are the emulator's own.
void readcodedata(std::string_view flags, const loaded& ld, runlog& out) {
    const image& img = ld.img;
    auto flag = [&](std::uint32_t at) { return static_cast<std::uint8_t>(static_cast<unsigned char>(flags[at]) & (logran | logread)); };
    out.marks.assign(65536, 0);
    std::vector<bool> mapped(ld.romsize / bank, false);
    for (std::size_t i = 0; i < ld.rombanks.size() && (i + 1) * bank <= img.size(); ++i) {
        const std::uint32_t first = ld.rombanks[i] * bank;
        mapped[ld.rombanks[i]] = true;
        for (std::uint32_t k = 0; k < bank; ++k) {
            const std::uint32_t off = static_cast<std::uint32_t>(i) * bank + k;
            const std::uint16_t a = img.address(off);
            out.marks[a] = flag(first + k);
            // A byte run after one that was not is an opcode: the operands are fetched after their
            // opcode. Before the first byte of a bank stand two bytes, the one before it in the ROM
            // and the one before it in the image; neither may have run.
            const bool before = (first + k > 0 && (flag(first + k - 1) & logran)) || (off > 0 && (out.marks[img.address(off - 1)] & logran));
            if ((out.marks[a] & logran) && !before) out.starts.push_back(a);
        }
    }
    for (std::uint32_t at = 0; at < ld.romsize; ++at)
        if (!mapped[at / bank] && flag(at)) ++out.outside;
    if (out.outside > 0)
        out.notes.push_back({0, "marks " + std::to_string(out.outside) + " bytes of PRG-ROM banks that are not in the image; ignored"});
}

}  // namespace

std::string readlog(std::string_view path, std::string_view bytes, const loaded& ld, runlog& out) {
    out = runlog{};
    const std::size_t binary = firstbinary(bytes);
    const bool byname = cdlname(path);
    if (!byname && binary == std::string_view::npos) {
        readlist(bytes, ld.img, out);
        return "";
    }
    // A list with a stray control byte in it reads as a code/data log: the message says both.
    const std::string notalist = byname ? "" : "not a list of addresses (the byte at offset " + std::to_string(binary) + " is not text), and ";
    if (ld.romsize == 0) return notalist + "a code/data log goes only with an iNES ROM";
    if (bytes.size() != ld.romsize)
        return notalist + std::to_string(bytes.size()) + " bytes, not one for each of the " + std::to_string(ld.romsize) +
               " bytes of the ROM's PRG-ROM: not its code/data log";
    out.codedata = true;
    readcodedata(bytes, ld, out);
    return "";
}

std::string logsummary(const runlog& log, const image& img, const traceresult& found) {
    auto iscode = [&](std::uint16_t a) { return found.cells[a] == cell::code || found.cells[a] == cell::operand; };
    std::string s = "log: ";
    if (log.codedata) {
        std::uint32_t ran = 0, code = 0, read = 0, data = 0;
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            const std::uint16_t a = img.address(off);
            if (log.marks[a] & logran) {
                ++ran;
                code += iscode(a);
            } else if (log.marks[a] & logread) {
                ++read;
                data += !iscode(a);
            }
        }
        s += std::to_string(ran) + " bytes run, " + std::to_string(code) + " of them code; " + std::to_string(read) +
             " bytes read and never run, " + std::to_string(data) + " of them data";
    } else {
        std::uint32_t starts = 0;
        for (std::uint16_t a : log.starts) starts += found.cells[a] == cell::code;
        s += std::to_string(log.starts.size()) + " instruction starts, " + std::to_string(starts) + " of them instructions";
    }
    if (log.outside > 0) s += "; " + std::to_string(log.outside) + " outside the image";
    return s;
}

}  // namespace d6502
