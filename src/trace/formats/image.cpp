#include "trace/formats/image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "trace/names/names.h"

namespace d6502 {

bool prgname(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".prg";
}

// The number after the SYS token at img.bytes[at], in a line that ends before end: 65536 for any
// beyond FFFF, -1 when there is none. note says what of it was not read.
std::int32_t sysnumber(const image& img, std::uint32_t at, std::uint32_t end, std::string& note) {
    auto isdigit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
    std::uint32_t j = at + 1;
    while (j < end && (img.bytes[j] == ' ' || img.bytes[j] == '(')) ++j;
    std::uint32_t value = 0;
    std::uint32_t digits = 0;
    for (; j < end && isdigit(img.bytes[j]); ++j, ++digits) value = std::min<std::uint32_t>(value * 10 + (img.bytes[j] - '0'), 0x10000);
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

std::int32_t findsys(const image& img, std::string& note) {
    note.clear();
    if (!img.prg || img.size() < 2) return -1;
    constexpr std::uint8_t systoken = 0x9E;
    std::uint32_t line = 2;  // the first BASIC line follows the load address
    while (line + 4 < img.size()) {
        std::uint16_t link = static_cast<std::uint16_t>(img.bytes[line] | img.bytes[line + 1] << 8);
        if (link == 0) return -1;
        std::uint32_t end = img.offset(link);
        if (end <= line || end > img.size()) return -1;  // a link must point forward inside the image
        for (std::uint32_t i = line + 4; i < end && img.bytes[i] != 0; ++i)
            if (img.bytes[i] == systoken) return sysnumber(img, i, end, note);
        line = end;
    }
    return -1;
}

}  // namespace d6502

namespace d6502 {
namespace {

using filebytes = std::vector<std::uint8_t>;

std::string num(std::size_t v) { return std::to_string(v); }

unsigned word(const filebytes& f, std::size_t at) { return static_cast<unsigned>(f[at] | f[at + 1] << 8); }

bool lowerending(const std::string& path, std::string_view tail) {
    if (path.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

unsigned long bigendian(const filebytes& f, std::size_t at, std::size_t n) {
    unsigned long v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | f[at + i];
    return v;
}

constexpr std::uint8_t applesinglemagic[4] = {0x00, 0x05, 0x16, 0x00};

bool isapplesingle(const filebytes& f) { return f.size() >= 4 && std::equal(applesinglemagic, applesinglemagic + 4, f.begin()); }

// An AppleSingle file (as cc65 writes for the Apple II): a header of 26 bytes, a table of entries,
// each an id, an offset and a length; the program is the data fork (id 1), and the ProDOS file info
// (id 11: access, file type, aux type) says where it loads: a BIN file at its aux type, a SYS file
// at 2000.
std::string loadapplesingle(const filebytes& f, loaded& out) {
    constexpr std::size_t header = 26, entry = 12;
    constexpr unsigned long datafork = 1, prodosinfo = 11;
    constexpr unsigned long bin = 0x06, sys = 0xFF;
    if (f.size() < header) return "an AppleSingle file starts with a header of 26 bytes; this file has " + num(f.size());
    const std::size_t entries = bigendian(f, 24, 2);
    if ((f.size() - header) / entry < entries)
        return "its table of " + num(entries) + " entries needs " + num(header + entries * entry) + " bytes; the file has " +
               num(f.size());
    std::size_t dataat = 0, datalen = 0;
    bool data = false, info = false;
    unsigned long type = 0, aux = 0;
    for (std::size_t k = 0; k < entries; ++k) {
        const std::size_t e = header + k * entry;
        const unsigned long id = bigendian(f, e, 4), at = bigendian(f, e + 4, 4), len = bigendian(f, e + 8, 4);
        if (id != datafork && id != prodosinfo) continue;
        if (at > f.size() || f.size() - at < len)
            return "its entry " + num(id) + " (" + num(len) + " bytes at offset " + num(at) + ") runs past the file's end (" +
                   num(f.size()) + " bytes)";
        if (id == datafork) {
            data = true;
            dataat = at;
            datalen = len;
        } else if (len >= 8) {
            info = true;
            type = bigendian(f, at + 2, 2);
            aux = bigendian(f, at + 4, 4);
        }
    }
    if (!data || datalen == 0) return "an AppleSingle file without a data fork holds no program";
    if (!info) return "an AppleSingle file without ProDOS file info does not say where its program loads";
    if (type != bin && type != sys) {
        char shown[24];
        std::snprintf(shown, sizeof shown, "%02lX", type);
        return std::string("its ProDOS file type ") + shown + " is neither BIN (06) nor SYS (FF)";
    }
    const unsigned long load = type == sys ? 0x2000 : aux;
    if (load + datalen > 0x10000)
        return "its " + num(datalen) + " bytes at " + hex4(static_cast<unsigned>(load & 0xFFFF)) + " would run past FFFF";
    out.img.bytes.assign(f.begin() + static_cast<std::ptrdiff_t>(dataat), f.begin() + static_cast<std::ptrdiff_t>(dataat + datalen));
    out.img.org = static_cast<std::uint16_t>(load);
    out.entries.push_back({static_cast<std::uint16_t>(load), "start"});
    return "";
}

std::string loadapple(const filebytes& f, loaded& out) {
    if (isapplesingle(f)) return loadapplesingle(f, out);
    if (f.size() < 4)
        return "an Apple DOS 3.3 binary starts with 4 bytes of address and length; this file has " + num(f.size());
    const unsigned at = word(f, 0), len = word(f, 2);
    if (len == 0) return "its header gives a length of 0";
    if (f.size() - 4 < len)
        return "its header gives " + num(len) + " bytes at " + hex4(at) + "; the file holds " + num(f.size() - 4) +
               " after the header";
    if (at + len > 0x10000) return "its " + num(len) + " bytes at " + hex4(at) + " would run past FFFF";
    out.img.bytes.assign(f.begin() + 4, f.begin() + 4 + len);
    out.img.org = static_cast<std::uint16_t>(at);
    out.entries.push_back({static_cast<std::uint16_t>(at), "start"});
    if (f.size() - 4 > len) out.notes += num(f.size() - 4 - len) + " bytes after the program (a sector's padding) left out\n";
    return "";
}

// The loader's two vectors. A segment of nothing but vector bytes sets entries, not the image; the
// bytes of a segment that runs over them are the image's too.
constexpr unsigned runad = 0x02E0, initad = 0x02E2;

// Memory as the loader of an Atari executable leaves it, segment by segment.
struct xexmemory {
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(65536, 0);
    std::vector<bool> have = std::vector<bool>(65536, false);
    // By address, the segment that last wrote it (from 1), and by segment the init routine that ran
    // after it (-1 for none).
    std::vector<std::uint32_t> writer = std::vector<std::uint32_t>(65536, 0);
    std::vector<int> initafter{-1};
    std::uint8_t vectors[4] = {};
    bool vectorset[4] = {};
    int first = -1;
    std::vector<std::pair<unsigned, std::size_t>> inits;  // the address, the segment after which it ran
    std::string notes;
    std::size_t overwrites = 0;

    // Segment seg, whose bytes start at f[at], loaded at start to end.
    void load(const filebytes& f, std::size_t at, std::size_t seg, unsigned start, unsigned end) {
        const bool vectorsonly = start >= runad && end < runad + 4;
        bool initset[2] = {};
        // What the segment writes over bytes loaded before an init routine ran, which that routine
        // may have been: the data file can show only the bytes loaded last.
        unsigned overfrom = 0x10000, overto = 0;
        for (unsigned a = start; a <= end; ++a) {
            const std::uint8_t b = f[at + (a - start)];
            if (a >= runad && a < runad + 4) {
                vectors[a - runad] = b;
                vectorset[a - runad] = true;
                if (a >= initad) initset[a - initad] = true;
                if (vectorsonly) continue;
            }
            if (have[a] && initafter.back() >= 0 && writer[a] <= static_cast<std::uint32_t>(initafter.back()))
                overfrom = std::min(overfrom, a), overto = std::max(overto, a);
            mem[a] = b;
            have[a] = true;
            writer[a] = static_cast<std::uint32_t>(seg);
            if (first < 0) first = static_cast<int>(a);
        }
        if (overfrom <= overto && ++overwrites <= 8)
            notes += "segment " + num(seg) + " writes over " + hex4(overfrom) + "-" + hex4(overto) +
                     ", loaded before an init routine ran; the data file shows the bytes loaded last\n";
        // The loader calls INITAD after each segment that wrote it.
        const bool init = initset[0] && initset[1];
        initafter.push_back(init ? static_cast<int>(seg) : initafter.back());
        if (init) inits.push_back({static_cast<unsigned>(vectors[2] | vectors[3] << 8), seg});
    }
};

// The stretches between lo and hi that no segment loaded, for a note ("" for none).
std::string xexgaps(const std::vector<bool>& have, unsigned lo, unsigned hi) {
    std::string gaps;
    std::size_t numgaps = 0;
    for (unsigned a = lo; a <= hi;) {
        if (have[a]) { ++a; continue; }
        unsigned e = a;
        while (!have[e]) ++e;
        if (++numgaps <= 8) gaps += (gaps.empty() ? "" : ", ") + hex4(a) + "-" + hex4(e - 1);
        a = e;
    }
    if (!numgaps) return "";
    return "segments with gaps between them: " + gaps + (numgaps > 8 ? " and " + num(numgaps - 8) + " more" : "") + " filled with 00\n";
}

// The entries of what was loaded: each init routine that still holds what ran, then RUNAD.
void xexentries(const xexmemory& m, loaded& out) {
    for (const auto& [addr, seg] : m.inits) {
        // Its first byte is not what ran: tracing it would follow the later segment's bytes.
        if (m.writer[addr] > seg) {
            out.notes += "the init routine at " + hex4(addr) + " ran before segment " + num(m.writer[addr]) +
                         " wrote over it; it is not traced\n";
            continue;
        }
        const std::size_t n = out.entries.size() + 1;
        out.entries.push_back({static_cast<std::uint16_t>(addr), n > 1 ? "init_" + num(n) : "init"});
    }
    // DOS runs RUNAD as the segments left it, whichever wrote its two bytes; without it, the first segment.
    const bool run = m.vectorset[0] && m.vectorset[1];
    out.entries.push_back({static_cast<std::uint16_t>(run ? m.vectors[0] | m.vectors[1] << 8 : m.first), run ? "run" : "start"});
}

std::string loadxex(const filebytes& f, loaded& out) {
    if (f.size() < 2 || f[0] != 0xFF || f[1] != 0xFF) return "an Atari executable starts with FF FF";
    xexmemory m;
    std::size_t at = 0;
    for (std::size_t seg = 1; at < f.size(); ++seg) {
        // The loader reads FF FF as a mark wherever a header starts, so no segment starts at FFFF.
        while (f.size() - at >= 2 && f[at] == 0xFF && f[at + 1] == 0xFF) at += 2;
        if (f.size() - at < 4)
            return "segment " + num(seg) + ": its header is cut short at offset " + num(at) + " (" + num(f.size() - at) +
                   " of 4 bytes)";
        const unsigned start = word(f, at), end = word(f, at + 2);
        if (end < start) return "segment " + num(seg) + " ends at " + hex4(end) + ", before its start " + hex4(start);
        const std::size_t len = end - start + 1;
        at += 4;
        if (f.size() - at < len)
            return "segment " + num(seg) + " (" + hex4(start) + "-" + hex4(end) + ") needs " + num(len) +
                   " bytes; the file holds " + num(f.size() - at);
        m.load(f, at, seg, start, end);
        at += len;
    }
    if (m.overwrites > 8) m.notes += num(m.overwrites - 8) + " more segments write over bytes loaded before an init routine ran\n";
    unsigned lo = 0x10000, hi = 0;
    for (unsigned a = 0; a < 0x10000; ++a)
        if (m.have[a]) { lo = std::min(lo, a); hi = a; }
    if (lo > hi) return "its segments hold nothing but the run and init vectors";
    out.img.bytes.assign(m.mem.begin() + lo, m.mem.begin() + hi + 1);
    out.img.org = static_cast<std::uint16_t>(lo);
    out.notes += xexgaps(m.have, lo, hi);
    out.notes += m.notes;
    xexentries(m, out);
    return "";
}

constexpr std::size_t nesheader = 16, nesbank = 16384, neschr = 8192, nestrainer = 512;

std::string loadnes(const filebytes& f, const loadchoice& choice, loaded& out) {
    if (f.size() < nesheader || f[0] != 'N' || f[1] != 'E' || f[2] != 'S' || f[3] != 0x1A)
        return f.size() < nesheader ? "an iNES file starts with a 16-byte header; this file has " + num(f.size())
                                    : "no iNES signature (NES and 1A)";
    std::size_t prg = f[4], chr = f[5];
    if ((f[7] & 0x0C) == 0x08) {  // NES 2.0: the high bits of the sizes in byte 9
        if ((f[9] & 0x0F) == 0x0F || (f[9] & 0xF0) == 0xF0) return "its sizes are written as exponents, which are not read";
        prg |= static_cast<std::size_t>(f[9] & 0x0F) << 8;
        chr |= static_cast<std::size_t>(f[9] >> 4) << 8;
    }
    if (prg == 0) return "its header gives no PRG-ROM";
    const std::size_t trainer = f[6] & 0x04 ? nestrainer : 0;
    const std::size_t need = trainer + prg * nesbank + chr * neschr;
    if (f.size() - nesheader < need)
        return "its header gives " + num(prg * 16) + " KiB of PRG-ROM and " + num(chr * 8) + " KiB of CHR-ROM" +
               (trainer ? " after a trainer" : "") + "; the file holds " + num(f.size() - nesheader) + " bytes after the header";
    const std::size_t base = nesheader + trainer;
    auto bank = [&](std::size_t n) { return f.begin() + static_cast<std::ptrdiff_t>(base + n * nesbank); };
    if (choice.bank >= 0) {
        if (prg <= 2)
            return "--bank: its " + num(prg * 16) + " KiB of PRG-ROM are all mapped at once";
        if (static_cast<std::size_t>(choice.bank) >= prg)
            return "--bank " + num(static_cast<std::size_t>(choice.bank)) + ": it has " + num(prg) + " banks of 16 KiB, 0 to " +
                   num(prg - 1);
        out.img.bytes.assign(bank(static_cast<std::size_t>(choice.bank)), bank(static_cast<std::size_t>(choice.bank) + 1));
        out.img.bytes.insert(out.img.bytes.end(), bank(prg - 1), bank(prg));
        out.img.org = 0x8000;
        out.rombanks = {static_cast<std::uint32_t>(choice.bank), static_cast<std::uint32_t>(prg - 1)};
    } else if (prg == 2) {
        out.img.bytes.assign(bank(0), bank(2));
        out.img.org = 0x8000;
        out.rombanks = {0, 1};
    } else {
        out.img.bytes.assign(bank(prg - 1), bank(prg));
        out.img.org = 0xC000;
        out.rombanks = {static_cast<std::uint32_t>(prg - 1)};
        if (prg > 2)
            out.notes += "the last of its " + num(prg) + " banks of 16 KiB, at C000 (another beside it at 8000: --bank N)\n";
    }
    out.romsize = static_cast<std::uint32_t>(prg * nesbank);
    return "";
}

// A program of a directory, as the directory gives it: its bytes are read only when it is taken.
struct program {
    std::string name;         // printable, escaped
    std::string bad;          // why it cannot be read ("program 2 (NAME): ..."), or empty
    unsigned load = 0;        // its load address
    std::size_t length = 0;   // its bytes after the load address
    std::size_t offset = 0;   // t64: where its bytes are in the file
    unsigned track = 0, sector = 0;  // d64: the first sector of its chain
};

// A name of a directory: PETSCII, padded with A0 or blanks; what cannot be shown as \xHH.
std::string petname(const filebytes& f, std::size_t at, std::size_t len) {
    while (len > 0 && (f[at + len - 1] == 0xA0 || f[at + len - 1] == 0x20 || f[at + len - 1] == 0)) --len;
    std::string s;
    for (std::size_t i = 0; i < len; ++i) {
        std::uint8_t b = f[at + i];
        if (b >= 0xC1 && b <= 0xDA) b = static_cast<std::uint8_t>(b - 0x80);
        s += static_cast<char>(b);
    }
    return escaped(s, true);
}

constexpr std::size_t t64header = 64, t64entry = 32;

// The directory of a .t64: its header holds the number of entries, each of 32 bytes in the file, so
// the walk is bounded by the file.
std::string t64programs(const filebytes& f, std::vector<program>& out) {
    if (f.size() < t64header) return "a .t64 starts with a 64-byte header; this file has " + num(f.size());
    if (f[0] != 'C' || f[1] != '6' || f[2] != '4') return "no C64 tape signature";
    const std::size_t max = word(f, 0x22);
    if ((f.size() - t64header) / t64entry < max)
        return "its directory of " + num(max) + " entries needs " + num(t64header + max * t64entry) + " bytes; the file has " +
               num(f.size());
    for (std::size_t i = 0; i < max; ++i) {
        const std::size_t e = t64header + i * t64entry;
        if (f[e] == 0) continue;
        const unsigned start = word(f, e + 2), end = word(f, e + 4);
        program p;
        p.name = petname(f, e + 16, 16);
        p.load = start;
        p.offset = word(f, e + 8) | static_cast<std::size_t>(word(f, e + 10)) << 16;
        const std::string what = "entry " + num(i + 1);
        if (end <= start) {
            p.bad = what + ": its end address " + hex4(end) + " is not after its start " + hex4(start);
        } else {
            p.length = end - start;
            if (p.offset > f.size() || f.size() - p.offset < p.length)
                p.bad = what + ": its " + num(p.length) + " bytes at offset " + num(p.offset) + " run past the file's end (" +
                        num(f.size()) + " bytes)";
            else if (p.length + 2 > maximage)
                p.bad = what + ": more than 64 KiB with its load address";
        }
        out.push_back(std::move(p));
    }
    return "";
}

constexpr std::size_t d64sizes[] = {174848, 175531, 196608, 197376};  // 35 or 40 tracks, without or with error bytes

unsigned d64sectors(unsigned track) { return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17; }

struct d64disk {
    const filebytes& f;
    unsigned tracks;
    std::vector<std::size_t> first;  // the index of each track's first sector
    std::size_t total = 0;

    explicit d64disk(const filebytes& file) : f(file), tracks(file.size() >= 196608 ? 40 : 35) {
        first.assign(tracks + 2, 0);
        for (unsigned t = 1; t <= tracks; ++t) first[t + 1] = first[t] + d64sectors(t);
        total = first[tracks + 1];
    }
    bool valid(unsigned t, unsigned s) const { return t >= 1 && t <= tracks && s < d64sectors(t); }
    std::size_t index(unsigned t, unsigned s) const { return first[t] + s; }
    std::size_t offset(unsigned t, unsigned s) const { return index(t, s) * 256; }
};

// Hands each sector of the chain from t/s its bytes (each returns false to stop: too many); the
// reason the chain breaks off, or "".
template <class F>
std::string walkchain(const d64disk& disk, unsigned t, unsigned s, F each) {
    const filebytes& f = disk.f;
    std::vector<bool> inchain(disk.total, false);
    for (;;) {
        const auto at = [&] { return "track " + num(t) + " sector " + num(s); };
        if (!disk.valid(t, s)) return "its chain reaches " + at() + ", which the disk does not have";
        if (inchain[disk.index(t, s)]) return "its chain loops at " + at();
        inchain[disk.index(t, s)] = true;
        const std::size_t sec = disk.offset(t, s);
        const std::size_t last = f[sec] == 0 ? f[sec + 1] : 255;  // the index of its last byte
        if (last >= 2 && !each(f.data() + sec + 2, last - 1)) return "more than 64 KiB with its load address";
        if (f[sec] == 0) return "";
        t = f[sec];
        s = f[sec + 1];
    }
}

// The directory of a .d64: each of its sectors read once, so the walk is bounded by the disk; each
// program's chain is walked for its length and load address, its bytes left where they are.
std::string d64programs(const filebytes& f, std::vector<program>& out) {
    bool sized = false;
    for (std::size_t s : d64sizes) sized = sized || f.size() == s;
    if (!sized)
        return "a .d64 holds 174848 bytes (35 tracks) or 196608 (40), with error bytes 175531 or 197376; this file has " +
               num(f.size());
    const d64disk disk(f);
    std::vector<bool> seen(disk.total, false);
    const std::size_t bam = disk.offset(18, 0);
    unsigned t = f[bam], s = f[bam + 1];
    while (t != 0) {
        const std::string where = "track " + num(t) + " sector " + num(s);
        if (!disk.valid(t, s)) return "its directory reaches " + where + ", which the disk does not have";
        if (seen[disk.index(t, s)]) return "its directory loops at " + where;
        seen[disk.index(t, s)] = true;
        const std::size_t dir = disk.offset(t, s);
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t e = dir + k * 32;
            if ((f[e + 2] & 0x07) != 2) continue;  // a PRG file
            program p;
            p.name = petname(f, e + 5, 16);
            p.track = f[e + 3];
            p.sector = f[e + 4];
            std::size_t held = 0;
            std::uint8_t head[2] = {};
            std::string why = walkchain(disk, p.track, p.sector, [&](const std::uint8_t* bytes, std::size_t n) {
                for (std::size_t i = 0; i < n && held + i < 2; ++i) head[held + i] = bytes[i];
                held += n;
                return held <= maximage;
            });
            if (why.empty() && held < 2) why = "no load address";
            if (!why.empty()) p.bad = "program " + num(out.size() + 1) + " (" + p.name + "): " + why;
            else p.load = static_cast<unsigned>(head[0] | head[1] << 8), p.length = held - 2;
            out.push_back(std::move(p));
        }
        t = f[dir];
        s = f[dir + 1];
    }
    return "";
}

std::string programsof(fileformat f, const filebytes& file, std::vector<program>& out) {
    return f == fileformat::t64 ? t64programs(file, out) : d64programs(file, out);
}

// The bytes of a program that the directory walk found good: its load address, then the program.
filebytes programbytes(fileformat f, const filebytes& file, const program& p) {
    filebytes bytes;
    bytes.reserve(p.length + 2);
    if (f == fileformat::t64) {
        bytes = {static_cast<std::uint8_t>(p.load), static_cast<std::uint8_t>(p.load >> 8)};
        bytes.insert(bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(p.offset),
                     file.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
        return bytes;
    }
    walkchain(d64disk(file), p.track, p.sector, [&](const std::uint8_t* b, std::size_t n) {
        bytes.insert(bytes.end(), b, b + n);
        return true;
    });
    return bytes;
}

bool digits(const std::string& s) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool samename(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The bad programs of a directory, one line each, as notes.
std::string badones(const std::vector<program>& programs) {
    std::string notes;
    for (const program& p : programs)
        if (!p.bad.empty()) notes += p.bad + "; left out\n";
    return notes;
}

std::string loadcontainer(fileformat f, const filebytes& file, const loadchoice& choice, loaded& out) {
    std::vector<program> programs;
    if (std::string err = programsof(f, file, programs); !err.empty()) return err;
    if (programs.empty()) return "it holds no programs";
    std::size_t pick = 0;
    if (choice.take.empty()) {
        // The first that can be read; when none can, why the first cannot.
        while (pick < programs.size() && !programs[pick].bad.empty()) ++pick;
        if (pick == programs.size()) return programs[0].bad;
        if (programs.size() > 1)
            out.notes += "took program " + num(pick + 1) + " of " + num(programs.size()) + ", \"" + programs[pick].name +
                         "\" (another: --take NAME or NUMBER; --list shows them)\n";
    } else if (digits(choice.take)) {
        pick = std::stoul(choice.take);
        if (pick < 1 || pick > programs.size())
            return "--take " + choice.take + ": it holds " + num(programs.size()) + " programs, 1 to " + num(programs.size());
        --pick;
    } else {
        pick = programs.size();
        for (std::size_t i = 0; i < programs.size() && pick == programs.size(); ++i)
            if (samename(programs[i].name, choice.take)) pick = i;
        if (pick == programs.size()) {
            // The name the user gave, as the names of the list show: nothing raw to the terminal.
            filebytes given(choice.take.begin(), choice.take.end());
            return "it holds no program named \"" + petname(given, 0, std::min<std::size_t>(given.size(), 64)) +
                   "\" (--list shows them)";
        }
    }
    if (!programs[pick].bad.empty()) return programs[pick].bad;
    out.notes += badones(programs);
    out.img.bytes = programbytes(f, file, programs[pick]);
    out.img.prg = true;
    out.img.org = static_cast<std::uint16_t>((out.img.bytes[0] | out.img.bytes[1] << 8) - 2);
    out.img.sys = -1;  // the run reads the SYS line of every .prg, with its messages
    return "";
}

}  // namespace

const char* formatname(fileformat f) {
    switch (f) {
    case fileformat::raw: return "raw";
    case fileformat::prg: return "prg";
    case fileformat::apple: return "apple";
    case fileformat::xex: return "xex";
    case fileformat::nes: return "nes";
    case fileformat::t64: return "t64";
    case fileformat::d64: return "d64";
    }
    return "raw";
}

bool formatnamed(std::string_view name, fileformat& f) {
    for (int k = 0; k <= static_cast<int>(fileformat::d64); ++k)
        if (name == formatname(static_cast<fileformat>(k))) {
            f = static_cast<fileformat>(k);
            return true;
        }
    return false;
}

fileformat formatbyname(const std::string& path) {
    if (lowerending(path, ".nes")) return fileformat::nes;
    if (lowerending(path, ".t64")) return fileformat::t64;
    if (lowerending(path, ".d64")) return fileformat::d64;
    if (lowerending(path, ".xex")) return fileformat::xex;
    if (prgname(path)) return fileformat::prg;
    return fileformat::raw;
}

fileformat detectformat(const std::string& path, const filebytes& f, bool loose) {
    if (f.size() >= nesheader && f[0] == 'N' && f[1] == 'E' && f[2] == 'S' && f[3] == 0x1A) return fileformat::nes;
    if (f.size() >= t64header && f[0] == 'C' && f[1] == '6' && f[2] == '4' &&
        (std::memcmp(f.data(), "C64 tape image", 14) == 0 || std::memcmp(f.data(), "C64S tape", 9) == 0 || lowerending(path, ".t64")))
        return fileformat::t64;
    for (std::size_t s : d64sizes)
        if (f.size() == s && (lowerending(path, ".d64") || f[d64disk(f).offset(18, 0) + 2] == 0x41)) return fileformat::d64;
    if (isapplesingle(f)) return fileformat::apple;
    if (f.size() >= 6 && f[0] == 0xFF && f[1] == 0xFF) {
        loaded probe;
        if (lowerending(path, ".xex") || loadxex(f, probe).empty()) return fileformat::xex;
    }
    if (fileformat byname = formatbyname(path); byname != fileformat::raw) return byname;
    if (f.size() > 4) {
        const std::size_t len = word(f, 2), held = f.size() - 4;
        if (len > 0 && word(f, 0) + len <= 0x10000 && (len == held || (loose && len < held && held - len < 256)))
            return fileformat::apple;
    }
    return fileformat::raw;
}

std::string loadformat(fileformat f, const filebytes& file, const loadchoice& choice, loaded& out) {
    out = {};
    if (choice.bank >= 0 && f != fileformat::nes) return "--bank is for iNES files";
    if (!choice.take.empty() && f != fileformat::t64 && f != fileformat::d64) return "--take is for .t64 and .d64 files";
    switch (f) {
    case fileformat::raw:
    case fileformat::prg:
        if (file.size() > maximage)
            return "more than 64 KiB; addresses would wrap onto themselves: give a slice of at most 65536 bytes";
        out.img.bytes = file;
        return "";
    case fileformat::apple: return loadapple(file, out);
    case fileformat::xex: return loadxex(file, out);
    case fileformat::nes: return loadnes(file, choice, out);
    case fileformat::t64:
    case fileformat::d64: return loadcontainer(f, file, choice, out);
    }
    return "";
}

std::string listprograms(fileformat f, const filebytes& file, std::string& err, std::string& notes) {
    std::vector<program> programs;
    notes.clear();
    err = f == fileformat::t64 || f == fileformat::d64 ? programsof(f, file, programs) : "--list is for .t64 and .d64 files";
    if (!err.empty()) return "";
    std::string text;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const program& p = programs[i];
        if (!p.bad.empty()) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%3zu  %04X-%04X %6zu bytes  ", i + 1, p.load,
                      static_cast<unsigned>(p.load + (p.length ? p.length - 1 : 0)) & 0xFFFF, p.length);
        text += line + ("\"" + p.name + "\"\n");
    }
    notes = badones(programs);
    return text;
}

}  // namespace d6502
