// The machines d6502trace knows: for each, its symbol file, the text encoding tried first and how
// its programs are loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trace/formats/image.h"
#include "trace/text/text.h"

namespace d6502 {

struct platform {
    const char* name;   // for --platform, and the stem of its symbol file
    const char* title;
    encoding text;
    fileformat format;  // for a file that says nothing of its own
    std::int32_t org;   // of a raw image, -1 for none; see rawstart
};

// A raw image at the top of memory, as cartridges of 4 KiB or less are.
inline constexpr std::int32_t toporg = -2;

std::span<const platform> platforms();
// nullptr when there is no platform of that name.
const platform* findplatform(std::string_view name);

// Where a raw image starts on p, or -1 when the platform says nothing: a cartridge by its signature
// (CBM80 of the C64's at 8000, A0CBM of the VIC-20's at A000), a 2600 cartridge, a BBC Micro ROM.
std::int32_t rawstart(const platform& p, const std::vector<std::uint8_t>& file);

// The entries a machine's ROM header gives: a cartridge's cold and warm start, a BBC Micro sideways
// ROM's language and service entries.
std::vector<imageentry> platformentries(const platform& p, const image& img);

// The directory of the platform files: $D6502_PLATFORMS, else share/d6502/platforms beside the
// program's install prefix, else the source tree's; "" when none of them is a directory.
std::string platformdir();

}  // namespace d6502
