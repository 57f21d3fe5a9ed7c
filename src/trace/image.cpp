/*
 * Recognises a .prg by its name and finds the address that a BASIC stub's SYS jumps to. The search
 * walks the program line by line through the links, scans each line's text for the SYS token and
 * parses the decimal digits after it. The first SYS decides the result, even when its number is
 * missing.
 */
#include "trace/image.h"

#include <algorithm>
#include <cctype>

namespace d6502 {

bool prgname(const std::string& path) {
    // Without this, size() - 4 would wrap round and substr would throw.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".prg";
}

std::int32_t findsys(const image& img, std::string& note) {
    note.clear();
    if (!img.prg || img.size() < 2) return -1;
    constexpr std::uint8_t systoken = 0x9E;
    auto isdigit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
    std::uint32_t line = 2;  // the first BASIC line follows the load address
    while (line + 4 < img.size()) {
        std::uint16_t link = static_cast<std::uint16_t>(img.bytes[line] | img.bytes[line + 1] << 8);
        if (link == 0) return -1;
        // With org 07FF, a link of 080B gives offset 12. A link below org wraps to a large offset,
        // and one that doesn't advance would loop forever; the next test ends the walk for both.
        std::uint32_t end = img.offset(link);
        if (end <= line || end > img.size()) return -1;  // a link must point forward inside the image
        for (std::uint32_t i = line + 4; i < end && img.bytes[i] != 0; ++i) {
            if (img.bytes[i] != systoken) continue;
            std::uint32_t j = i + 1;
            while (j < end && (img.bytes[j] == ' ' || img.bytes[j] == '(')) ++j;
            std::uint32_t value = 0;
            std::uint32_t digits = 0;
            // Capping at each digit keeps a long number from overflowing: 70000 becomes 65536.
            for (; j < end && isdigit(img.bytes[j]); ++j, ++digits)
                value = std::min<std::uint32_t>(value * 10 + (img.bytes[j] - '0'), 0x10000);
            if (digits == 0) {
                note = "the SYS line has no number after SYS; not used";
                return -1;
            }
            while (j < end && (img.bytes[j] == ' ' || img.bytes[j] == ')')) ++j;
            // An expression such as 2080+1 (the + a BASIC token) is not worked out.
            if (j < end && img.bytes[j] != 0 && img.bytes[j] != ':')
                note = "the SYS line's number " + std::to_string(value) + " is followed by more; the rest is ignored";
            return static_cast<std::int32_t>(value);
        }
        line = end;
    }
    return -1;
}

}  // namespace d6502
