#include "trace/formats/filemap.h"

namespace d6502 {
namespace {

struct builder {
    const image& img;
    std::vector<filechunk> chunks;
    std::vector<bool> taken;  // by image offset: a chunk holds it already

    explicit builder(const image& i) : img(i), taken(i.size(), false) {}

    bool wordnext = false;  // the next raw byte starts an address

    void raw(std::uint8_t b) {
        if (chunks.empty() || chunks.back().from != chunks.back().to || chunks.back().raw.empty()) chunks.push_back({});
        if (wordnext) chunks.back().words.push_back({static_cast<std::uint32_t>(chunks.back().raw.size()), fileword::address});
        wordnext = false;
        chunks.back().raw.push_back(b);
    }
    // The byte b of the file at address a: the image's, when the image holds it there and no other
    // chunk has it; the file's own otherwise (a vector, a byte that a later segment writes over).
    void at(std::uint32_t a, std::uint8_t b) {
        const std::uint32_t off = a <= 0xFFFF && img.inside(static_cast<std::uint16_t>(a)) ? img.offset(static_cast<std::uint16_t>(a)) : img.size();
        if (off >= img.size() || taken[off] || img.bytes[off] != b) return raw(b);
        taken[off] = true;
        if (!chunks.empty() && chunks.back().raw.empty() && chunks.back().to == off && chunks.back().to > chunks.back().from) {
            ++chunks.back().to;
            return;
        }
        chunks.push_back({{}, off, off + 1, {}});
    }
    void rawrange(const std::vector<std::uint8_t>& f, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) raw(f[k]);
    }
};

}  // namespace

bool namesend(const filechunk& c) {
    for (const fileword& w : c.words)
        if (w.what != fileword::address) return true;
    return false;
}

std::vector<filechunk> filechunks(fileformat f, const std::vector<std::uint8_t>& file, const image& img) {
    builder b(img);
    auto word = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    if (f == fileformat::apple) {
        if (file.size() < 4) return {};
        b.rawrange(file, 0, 4);
        const std::uint32_t at = word(0);
        for (std::size_t k = 4; k < file.size(); ++k) {
            if (k - 4 < img.size()) b.at(at + static_cast<std::uint32_t>(k - 4), file[k]);
            else b.raw(file[k]);
        }
        // The header's length follows an edit when the program is one piece after it.
        if (b.chunks.size() >= 2 && b.chunks[1].raw.empty() && b.chunks[1].to - b.chunks[1].from == word(2))
            b.chunks[0].words.push_back({2, fileword::length});
    } else if (f == fileformat::xex) {
        std::size_t at = 0;
        while (at < file.size()) {
            if (file.size() - at >= 2 && file[at] == 0xFF && file[at + 1] == 0xFF) {
                b.rawrange(file, at, at + 2);
                at += 2;
            }
            if (file.size() - at < 4) return {};
            const std::uint32_t start = word(at), end = word(at + 2);
            if (end < start || file.size() - at - 4 < end - start + 1) return {};
            b.rawrange(file, at, at + 4);
            const std::size_t header = b.chunks.size() - 1, chunksbefore = b.chunks.size();
            at += 4;
            for (std::uint32_t a = start; a <= end; ++a, ++at) {
                // The run and init vectors, whole in one segment, name where they start the program.
                b.wordnext = (a == 0x02E0 || a == 0x02E2) && a < end && !(a <= 0xFFFF && img.inside(static_cast<std::uint16_t>(a)));
                b.at(a, file[at]);
            }
            // A segment that is one piece of the image, right after its header: its end follows it.
            if (b.chunks.size() == chunksbefore + 1 && b.chunks.back().raw.empty() &&
                b.chunks.back().to - b.chunks.back().from == end - start + 1)
                b.chunks[header].words.push_back({static_cast<std::uint32_t>(b.chunks[header].raw.size() - 2), fileword::end});
        }
    } else if (f == fileformat::nes) {
        // The mapped banks are the image, in file order; the header, the other banks and CHR-ROM stay.
        if (file.size() < 16 || img.size() % 16384 != 0) return {};
        const std::size_t base = 16 + (file[6] & 0x04 ? 512 : 0);
        b.rawrange(file, 0, std::min(base, file.size()));
        std::size_t at = base;
        for (; at + 16384 <= file.size(); at += 16384) {
            bool mapped = false;
            for (std::uint32_t k = 0; !mapped && k < img.size(); k += 16384)
                mapped = !b.taken[k] && std::equal(img.bytes.begin() + k, img.bytes.begin() + k + 16384, file.begin() + static_cast<std::ptrdiff_t>(at));
            if (!mapped) { b.rawrange(file, at, at + 16384); continue; }
            for (std::uint32_t k = 0; k < img.size(); k += 16384)
                if (!b.taken[k] && std::equal(img.bytes.begin() + k, img.bytes.begin() + k + 16384, file.begin() + static_cast<std::ptrdiff_t>(at))) {
                    for (std::uint32_t i = 0; i < 16384; ++i) b.at(img.address(k + i), file[at + i]);
                    break;
                }
        }
        b.rawrange(file, at, file.size());
    } else {
        return {};
    }
    // Every byte of the file has its place; bytes of the image that no segment gives (the gaps
    // between segments) are not written.
    return b.chunks;
}

}  // namespace d6502
