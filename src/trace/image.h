// The image d6502trace analyses: its bytes, the address of its first byte and its format.
#pragma once

#include <cstdint>
#include <string>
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

// A name that ends in .prg, in any case.
bool prgname(const std::string& path);

// The number after the first SYS of a BASIC program that starts at the load address (65536 for any
// beyond FFFF), or -1 when there is none: the line links are followed from the load address as long
// as each points forward inside the image. note says what of the SYS was not read, or is empty.
std::int32_t findsys(const image& img, std::string& note);

}  // namespace d6502
