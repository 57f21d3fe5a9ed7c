// The image d6502trace analyses: its bytes, the address of its first byte and its format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace d6502 {

struct image {
    std::vector<std::uint8_t> bytes;  // as in the file, the two bytes of a .prg's load address included
    std::uint16_t org = 0;            // address of bytes[0]
    bool prg = false;                 // bytes[0..1] are a C64 load address
    std::int32_t sys = -1;            // the address of the SYS line of a BASIC stub, -1 when there is none

    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
    // The offset of addr in bytes; size() or more when addr is not in the image.
    std::uint32_t offset(std::uint16_t addr) const { return static_cast<std::uint16_t>(addr - org); }
    bool inside(std::uint16_t addr) const { return offset(addr) < size(); }
    std::uint8_t at(std::uint16_t addr) const { return bytes[offset(addr)]; }
    std::uint16_t address(std::uint32_t off) const { return static_cast<std::uint16_t>(org + off); }
};

inline constexpr std::uint32_t maximage = 65536;
// The most of a file that is read: a container (a disk, a cartridge) may hold more than 64 KiB.
inline constexpr std::uint32_t maxfile = 8u << 20;

// The files an image comes in. raw and prg are listed by d6502 as they are; the others are carved:
// the image is the program taken out of them (a .prg for t64 and d64).
enum class fileformat : std::uint8_t { raw, prg, apple, xex, nes, t64, d64 };

// "raw", "prg", "apple", "xex", "nes", "t64", "d64".
const char* formatname(fileformat f);
bool formatnamed(std::string_view name, fileformat& f);

// The format a file's name claims (.nes, .t64, .d64, .xex, .prg, in any case); raw for any other.
fileformat formatbyname(const std::string& path);

// The format a file is in, by its content first and then by its name; raw when nothing fits. loose
// also takes an Apple DOS 3.3 binary whose length leaves a sector's padding after it.
fileformat detectformat(const std::string& path, const std::vector<std::uint8_t>& file, bool loose);

struct imageentry {
    std::uint16_t address;
    std::string name;
};

struct loadchoice {
    std::string take;  // t64, d64: a program's name or its number in the list; empty for the first
    int bank = -1;     // nes: the 16 KiB bank at 8000 beside the last one at C000; -1 for none
};

struct loaded {
    image img;
    std::vector<imageentry> entries;  // from the header or the loader's vectors
    std::string notes;                // lines for standard error, without the program's name
    // nes: the PRG-ROM's size, and the PRG-ROM bank (of 16 KiB) that each 16 KiB of the image holds,
    // in order, so that what an emulator says of a byte of the PRG-ROM can be said of its address.
    std::uint32_t romsize = 0;
    std::vector<std::uint32_t> rombanks;
};

// Carves the image out of file as format f. Returns "" and fills out, or the reason it cannot (one
// line, no program name). Never reads past file, and allocates only by what the file holds; of a
// .t64 or .d64 only the program taken is read, and the ones that cannot be read are said in notes.
std::string loadformat(fileformat f, const std::vector<std::uint8_t>& file, const loadchoice& choice, loaded& out);

// The programs of a .t64 or .d64, one line each: number, name, load address, length. "" and the
// reason in err when the container cannot be read; the programs that cannot be read are left out
// of the list and said in notes, one line each. Reads no program's bytes.
std::string listprograms(fileformat f, const std::vector<std::uint8_t>& file, std::string& err, std::string& notes);

// A name that ends in .prg, in any case.
bool prgname(const std::string& path);

// The number after the first SYS of a BASIC program that starts at the load address (65536 for any
// beyond FFFF), or -1 when there is none: the line links are followed from the load address as long
// as each points forward inside the image. note says what of the SYS was not read, or is empty.
std::int32_t findsys(const image& img, std::string& note);

}  // namespace d6502
