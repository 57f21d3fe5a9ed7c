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

std::uint32_t fileword16(const std::vector<std::uint8_t>& file, std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8);
}

// A DOS 3.3 binary: the header of address and length, then the image and what follows it.
bool applechunks(builder& b, const std::vector<std::uint8_t>& file, const image& img) {
    if (file.size() < 4) return false;
    b.rawrange(file, 0, 4);
    const std::uint32_t at = fileword16(file, 0);
    for (std::size_t k = 4; k < file.size(); ++k) {
        if (k - 4 < img.size()) b.at(at + static_cast<std::uint32_t>(k - 4), file[k]);
        else b.raw(file[k]);
    }
    // The header's length follows an edit when the program is one piece after it.
    if (b.chunks.size() >= 2 && b.chunks[1].raw.empty() && b.chunks[1].to - b.chunks[1].from == fileword16(file, 2))
        b.chunks[0].words.push_back({2, fileword::length});
    return true;
}

// An Atari executable: each segment's header, then its bytes.
bool xexchunks(builder& b, const std::vector<std::uint8_t>& file, const image& img) {
    std::size_t at = 0;
    while (at < file.size()) {
        if (file.size() - at >= 2 && file[at] == 0xFF && file[at + 1] == 0xFF) {
            b.rawrange(file, at, at + 2);
            at += 2;
        }
        if (file.size() - at < 4) return false;
        const std::uint32_t start = fileword16(file, at), end = fileword16(file, at + 2);
        if (end < start || file.size() - at - 4 < end - start + 1) return false;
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
    return true;
}

// The 16 KiB of the image that the PRG-ROM bank at file[at] holds and no bank before it took, or -1.
std::int64_t mappedbank(const builder& b, const std::vector<std::uint8_t>& file, std::size_t at, const image& img) {
    for (std::uint32_t k = 0; k < img.size(); k += 16384)
        if (!b.taken[k] && std::equal(img.bytes.begin() + k, img.bytes.begin() + k + 16384, file.begin() + static_cast<std::ptrdiff_t>(at)))
            return k;
    return -1;
}

// An iNES ROM: the mapped banks are the image, in file order; the header, the other banks and CHR-ROM stay.
bool neschunks(builder& b, const std::vector<std::uint8_t>& file, const image& img) {
    if (file.size() < 16 || img.size() % 16384 != 0) return false;
    const std::size_t base = 16 + (file[6] & 0x04 ? 512 : 0);
    b.rawrange(file, 0, std::min(base, file.size()));
    std::size_t at = base;
    for (; at + 16384 <= file.size(); at += 16384) {
        const std::int64_t k = mappedbank(b, file, at, img);
        if (k < 0) {
            b.rawrange(file, at, at + 16384);
            continue;
        }
        for (std::uint32_t i = 0; i < 16384; ++i) b.at(img.address(static_cast<std::uint32_t>(k) + i), file[at + i]);
    }
    b.rawrange(file, at, file.size());
    return true;
}

}  // namespace

bool namesend(const filechunk& c) {
    for (const fileword& w : c.words)
        if (w.what != fileword::address) return true;
    return false;
}

std::vector<filechunk> filechunks(fileformat f, const std::vector<std::uint8_t>& file, const image& img) {
    builder b(img);
    const bool read = f == fileformat::apple ? applechunks(b, file, img)
                      : f == fileformat::xex ? xexchunks(b, file, img)
                      : f == fileformat::nes ? neschunks(b, file, img)
                                             : false;
    // Every byte of the file has its place; bytes of the image that no segment gives (the gaps
    // between segments) are not written.
    return read ? b.chunks : std::vector<filechunk>{};
}

}  // namespace d6502
