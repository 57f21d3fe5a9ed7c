/*
 * Keeps the known machines in one constant table and answers questions about a program for one of
 * them. findplatform yields a row of that table, and rawstart and platformentries take such a row
 * to say where a raw image loads and where its code is entered. Both try cartridgeof before they
 * turn to the row's org, so a matching signature outranks the table. platformdir stands apart: it
 * finds the folder of the symbol files.
 */
#include "trace/platforms/platforms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "d6502/opcodes.h"

namespace d6502 {
namespace {

// A BBC Micro sideways ROM: 16 KiB at 8000.
constexpr std::int32_t bbcrom = -3;

// A negative last field is a code, not an address: rawstart turns toporg and bbcrom into a start
// by the file's size and hands -1 back as it is.
constexpr platform known[] = {
    {"c64", "Commodore 64", encoding::petscii, fileformat::prg, -1},
    {"c128", "Commodore 128", encoding::petscii, fileformat::prg, -1},
    {"vic20", "Commodore VIC-20", encoding::petscii, fileformat::prg, -1},
    {"pet", "Commodore PET", encoding::petscii, fileformat::prg, -1},
    {"apple2", "Apple II", encoding::highbit, fileformat::apple, -1},
    {"atari8", "Atari 400/800/XL/XE", encoding::ascii, fileformat::xex, -1},
    {"atari2600", "Atari 2600", encoding::ascii, fileformat::raw, toporg},
    {"nes", "Nintendo Entertainment System", encoding::ascii, fileformat::nes, -1},
    {"bbc", "BBC Micro", encoding::ascii, fileformat::raw, bbcrom},
};

bool isdir(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::span<const platform> platforms() { return known; }

const platform* findplatform(std::string_view name) {
    for (const platform& p : known)
        if (name == p.name) return &p;
    return nullptr;
}

namespace {

// The signature of a cartridge after its two start vectors, and where the cartridge starts.
struct cartridge {
    const char* machine;
    std::uint8_t signature[5];
    std::uint16_t org;
};
constexpr cartridge cartridges[] = {
    {"c64", {0xC3, 0xC2, 0xCD, '8', '0'}, 0x8000},
    {"vic20", {'A', '0', 0xC3, 0xC2, 0xCD}, 0xA000},
};

const cartridge* cartridgeof(const platform& p, const std::uint8_t* bytes, std::size_t size) {
    // Four bytes of vectors and five of signature have to be there; platformentries relies on this
    // when it reads bytes 0 to 3.
    if (size < 9) return nullptr;
    for (const cartridge& c : cartridges)
        if (std::string_view(p.name) == c.machine && std::equal(c.signature, c.signature + 5, bytes + 4)) return &c;
    return nullptr;
}

}  // namespace

std::int32_t rawstart(const platform& p, const std::vector<std::uint8_t>& file) {
    if (const cartridge* c = cartridgeof(p, file.data(), file.size())) return c->org;
    const std::size_t size = file.size();
    // The image ends at FFFF, so 4096 bytes start at 10000 - 1000 = F000 (hex). An empty file gets
    // -1, since 10000 is no 16-bit address.
    if (p.org == toporg) return size > 0 && size <= 4096 ? static_cast<std::int32_t>(0x10000 - size) : -1;
    if (p.org == bbcrom) return size == 16384 ? 0x8000 : -1;
    return p.org;
}

std::vector<imageentry> platformentries(const platform& p, const image& img) {
    std::vector<imageentry> out;
    // The signature counts only when the image sits at the cartridge's own address. The vectors
    // are low byte first: 09 80 gives 8009.
    if (const cartridge* c = cartridgeof(p, img.bytes.data(), img.size()); c && img.org == c->org) {
        out.push_back({static_cast<std::uint16_t>(img.bytes[0] | img.bytes[1] << 8), "coldstart"});
        out.push_back({static_cast<std::uint16_t>(img.bytes[2] | img.bytes[3] << 8), "warmstart"});
        return out;
    }
    if (p.org != bbcrom || img.org != 0x8000 || img.size() != 16384) return out;
    // The ROM type at 8006: bit 7 a service entry (a JMP at 8003), bit 6 a language entry (at 8000).
    const std::uint8_t jmp = opcodeof(mnemonic::JMP, modeabs);
    const std::uint8_t type = img.bytes[6];
    if ((type & 0x40) && img.bytes[0] == jmp) out.push_back({0x8000, "language"});
    if ((type & 0x80) && img.bytes[3] == jmp) out.push_back({0x8003, "service"});
    return out;
}

std::string platformdir() {
    if (const char* env = std::getenv("D6502_PLATFORMS"); env && *env) return env;
    char exe[4096];
    // readlink writes no terminating NUL, so the string is built from n. Cutting two path parts
    // then turns /usr/bin/d6502trace into the prefix /usr.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string bin(exe, static_cast<std::size_t>(n));
        bin = bin.substr(0, bin.rfind('/'));
        std::string prefix = bin.substr(0, bin.rfind('/'));
        if (isdir(prefix + "/share/d6502/platforms")) return prefix + "/share/d6502/platforms";
    }
#ifdef D6502_SOURCE_PLATFORMS
    if (isdir(D6502_SOURCE_PLATFORMS)) return D6502_SOURCE_PLATFORMS;
#endif
    return "";
}

}  // namespace d6502
