#include "trace/image.h"

#include <cctype>

namespace d6502 {

bool prgname(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".prg";
}

std::int32_t findsys(const image& img) {
    if (!img.prg || img.size() < 2) return -1;
    constexpr std::uint8_t systoken = 0x9E;
    std::uint32_t line = 2;  // the first BASIC line follows the load address
    for (int lines = 0; lines < 64 && line + 4 < img.size(); ++lines) {
        std::uint16_t link = static_cast<std::uint16_t>(img.bytes[line] | img.bytes[line + 1] << 8);
        if (link == 0) return -1;
        std::uint32_t end = img.offset(link);
        if (end <= line || end > img.size()) return -1;  // a link must point forward inside the image
        for (std::uint32_t i = line + 4; i < end && img.bytes[i] != 0; ++i) {
            if (img.bytes[i] != systoken) continue;
            std::uint32_t j = i + 1;
            while (j < end && (img.bytes[j] == ' ' || img.bytes[j] == '(')) ++j;
            std::uint32_t value = 0;
            int digits = 0;
            for (; j < end && img.bytes[j] >= '0' && img.bytes[j] <= '9' && digits < 6; ++j, ++digits)
                value = value * 10 + (img.bytes[j] - '0');
            if (digits == 0 || value > 0xFFFF) return -1;
            return static_cast<std::int32_t>(value);
        }
        line = end;
    }
    return -1;
}

}  // namespace d6502
