// The files programs come in: each format's header written here around one known program, the
// image and the entries that come out, and a table of headers that are cut short or do not agree.
#include "trace/formats/image.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "trace/cli/tracer.h"
#include "tracerun.h"

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;

// LDA #0, STA $D020, RTS: six bytes that are code wherever they are put.
const bytes program = {0xA9, 0x00, 0x8D, 0x20, 0xD0, 0x60};

// The casts drop everything above 16 bits, and the low byte comes first: le16(0x2000) gives 00 20.
bytes le16(unsigned v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
// Joins the parts in the order given. An empty part adds nothing, which is how segment leaves out
// its marker.
bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The parentheses matter: bytes{n, b} would be a list of two bytes, not n copies of b.
bytes fill(std::size_t n, std::uint8_t b = 0) { return bytes(n, b); }
// Drops the last n bytes. The min keeps the start of the erased range inside the vector, so an n
// above the size leaves it empty. Cutting 40 from an AppleSingle file of 58 bytes leaves the 18
// that the short-header case reports.
bytes cut(bytes b, std::size_t n) {
    // Erased, not resized: GCC 12 takes a resize for one that may grow without bound.
    b.erase(b.end() - static_cast<std::ptrdiff_t>(std::min(n, b.size())), b.end());
    return b;
}

// The length is written as given and not taken from the body, so a case can make the two disagree:
// apple(0x6000, 7, program) promises 7 bytes and holds 6.
bytes apple(unsigned at, unsigned len, const bytes& body) { return cat({le16(at), le16(len), body}); }
// Big-endian, the highest of the n bytes first: be(0x0803, 4) gives 00 00 08 03. n must not exceed
// the bytes of an unsigned long, or the shift would be undefined.
bytes be(unsigned long v, int n) {
    bytes b;
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}
// An AppleSingle file as cc65 writes it: the header, a table of the ProDOS file info and the data
// fork, the info, the fork; withinfo false leaves the info out.
bytes applesingle(unsigned long type, unsigned long aux, const bytes& body, bool withinfo = true) {
    // The header is 26 bytes and a table entry 12. With the info there are two entries, so the
    // info lies at 26 + 24 = 50 and the fork 8 bytes on, at 58. Without it the one entry ends at
    // 38 and the fork starts there.
    const unsigned long entries = withinfo ? 2 : 1, infoat = 26 + 12 * entries, forkat = infoat + (withinfo ? 8 : 0);
    // Eight bytes of magic and version, 16 of filler and the count make up the 26. The data fork,
    // id 1, is the first entry in the table although its bytes come last in the file.
    bytes f = cat({{0x00, 0x05, 0x16, 0x00, 0x00, 0x02, 0x00, 0x00}, fill(16), be(entries, 2), be(1, 4), be(forkat, 4),
                   be(body.size(), 4)});
    // Adds the second table entry, id 11, and then the 8 bytes it points to. Both go in at one go
    // because f is 38 bytes long here, so the entry ends at exactly infoat, 50.
    if (withinfo) f = cat({f, be(11, 4), be(infoat, 4), be(8, 4), be(0xC3, 2), be(type, 2), be(aux, 4)});
    return cat({f, body});
}
// The end address in the header is that of the last byte, not one past it: six bytes at 2000 give
// 2000 and 2005. An empty body would therefore end before its start. The FF FF marker may be left
// out, as the format allows after the first segment.
bytes segment(unsigned start, const bytes& body, bool marker = true) {
    return cat({marker ? bytes{0xFF, 0xFF} : bytes{}, le16(start), le16(start + static_cast<unsigned>(body.size()) - 1), body});
}

// 16 KiB banks, each starting with the program and its number, the last one with vectors to C000.
bytes nes(unsigned banks, std::uint8_t flags6 = 0, std::uint8_t flags7 = 0, std::uint8_t byte9 = 0, unsigned chr = 0) {
    // Both counts are cut to a byte. The NES 2.0 cases leave banks at 1 and set byte9, whose low
    // bits extend the bank count: 01 there makes it 0x101, or 257 banks, while the file still
    // holds one.
    bytes f = {'N', 'E', 'S', 0x1A, static_cast<std::uint8_t>(banks), static_cast<std::uint8_t>(chr), flags6, flags7, 0, byte9};
    // The ten bytes above are only the start of the header; zeros bring it to its 16.
    f.resize(16, 0);
    // Bit 2 of flags6 announces a 512-byte trainer between the header and the first bank. It is
    // filled with EE so that an image that wrongly began with it would not match the program.
    if (flags6 & 4) f.resize(f.size() + 512, 0xEE);
    for (unsigned b = 0; b < banks; ++b) {
        // The program is six bytes, so the bank's number lies at offset 6 of the bank, where the
        // tests read it to tell which bank was mapped.
        bytes bank = cat({program, {static_cast<std::uint8_t>(b)}});
        bank.resize(16384, 0xFF);
        if (b + 1 == banks) {
            // With the bank at C000, offsets 3FFA to 3FFF are FFFA to FFFF, the NMI, reset and IRQ
            // vectors. They are set low byte first to C000, the address of the program at the
            // bank's start.
            bank[0x3FFA] = 0x00; bank[0x3FFB] = 0xC0;
            bank[0x3FFC] = 0x00; bank[0x3FFD] = 0xC0;
            bank[0x3FFE] = 0x00; bank[0x3FFF] = 0xC0;
        }
        f.insert(f.end(), bank.begin(), bank.end());
    }
    // CHR-ROM is counted in units of 8 KiB and follows the last PRG bank. With chr 0 the size does
    // not change.
    f.resize(f.size() + chr * 8192, 0x55);
    return f;
}

// The body has no load address in it: a tape keeps the start in its directory. The loader puts the
// two bytes in front, so a body of 6 at 2000 becomes an image of 8 at 1FFE.
struct tapefile {
    unsigned start;
    bytes body;
    const char* name;
};

// With maxentries 0 the directory has as many entries as there are files. A larger number leaves
// zeroed, free entries behind the used ones; a smaller one must not be given, as the entries would
// then be written outside the directory.
bytes t64(const std::vector<tapefile>& files, unsigned maxentries = 0) {
    const unsigned max = maxentries ? maxentries : static_cast<unsigned>(files.size());
    // The header takes 64 bytes and each directory entry 32, so with one entry the first body
    // starts at 96. The bodies are appended below.
    bytes f(64 + 32 * max, 0);
    const char sig[] = "C64 tape image file";
    // The terminating zero of the literal is left out of the copy.
    std::copy(sig, sig + sizeof sig - 1, f.begin());
    f[0x20] = 0x01; f[0x21] = 0x01;
    f[0x22] = static_cast<std::uint8_t>(max); f[0x23] = static_cast<std::uint8_t>(max >> 8);
    // Only the low byte of the number of used entries is written, which is enough for up to 255
    // files.
    f[0x24] = static_cast<std::uint8_t>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The offset is the file's size before this body is appended. Only two of its bytes are
        // written below, so a body has to start before 65536. e is an index and not a pointer
        // because the insert at the end of the loop may move the buffer.
        const std::size_t e = 64 + 32 * i, offset = f.size();
        f[e] = 1;
        f[e + 1] = 0x82;
        // One past the last byte, unlike the end in an Atari segment: six bytes at 2000 give 2006.
        // An end equal to the start therefore means an empty program, which the bad-header cases
        // make use of.
        const unsigned end = files[i].start + static_cast<unsigned>(files[i].body.size());
        f[e + 2] = static_cast<std::uint8_t>(files[i].start); f[e + 3] = static_cast<std::uint8_t>(files[i].start >> 8);
        f[e + 4] = static_cast<std::uint8_t>(end); f[e + 5] = static_cast<std::uint8_t>(end >> 8);
        f[e + 8] = static_cast<std::uint8_t>(offset); f[e + 9] = static_cast<std::uint8_t>(offset >> 8);
        // The name field is filled with blanks first and the name laid over it, so a short name is
        // padded. The next loop stops at 16 characters and cannot run into the following entry.
        for (std::size_t k = 0; k < 16; ++k) f[e + 16 + k] = 0x20;
        for (std::size_t k = 0; files[i].name[k] && k < 16; ++k) f[e + 16 + k] = static_cast<std::uint8_t>(files[i].name[k]);
        f.insert(f.end(), files[i].body.begin(), files[i].body.end());
    }
    return f;
}

// A 35-track disk: the directory at 18/1, each file's sectors from track 17 on.
std::size_t d64offset(unsigned t, unsigned s) {
    // Adds up the sectors of the tracks before t: 21 each on tracks 1 to 17, 19 up to 24, 18 up to
    // 30 and 17 beyond. Track 18 sector 0 lies after 17 * 21 = 357 sectors, at byte 91392. Over 35
    // tracks the sum is 683 sectors, the 174848 bytes of the disk.
    std::size_t sectors = 0;
    for (unsigned k = 1; k < t; ++k) sectors += k <= 17 ? 21 : k <= 24 ? 19 : k <= 30 ? 18 : 17;
    return (sectors + s) * 256;
}

// Lays the files one after another on track 17, with their entries in a single directory sector.
// That sector has room for 8 entries of 32 bytes, and the track for 21 sectors, so bodies and file
// count have to stay small.
bytes d64(const std::vector<std::pair<const char*, bytes>>& files) {
    bytes f(174848, 0);
    const std::size_t bam = d64offset(18, 0), dir = d64offset(18, 1);
    // The first two bytes of 18/0 are the link to the directory, 18/1. One of the bad disks below
    // changes the track in this link to 36.
    f[bam] = 18; f[bam + 1] = 1; f[bam + 2] = 0x41;
    // Track 0 in a link ends a chain, so the directory is this one sector.
    f[dir] = 0; f[dir + 1] = 0xFF;
    // Runs on over all the files, so that no two share a sector. With HELLO in sector 0, BIG
    // starts in sector 1.
    unsigned sector = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t e = dir + 32 * i;
        f[e + 2] = 0x82;
        f[e + 3] = 17;
        f[e + 4] = static_cast<std::uint8_t>(sector);
        // Names are padded with A0 on a disk, where the tape above uses blanks. The copy on the
        // next line has no limit of its own, so a name must not be longer than 16 characters.
        for (int k = 0; k < 16; ++k) f[e + 5 + k] = 0xA0;
        for (int k = 0; files[i].first[k]; ++k) f[e + 5 + k] = static_cast<std::uint8_t>(files[i].first[k]);
        const bytes& body = files[i].second;
        // A sector holds 254 bytes after its two link bytes. An empty body runs this loop not
        // once: its directory entry stays, but points at a sector that was not written for it.
        // d64from1 starts from just that.
        for (std::size_t done = 0; done < body.size(); done += 254, ++sector) {
            const std::size_t sec = d64offset(17, sector), n = std::min<std::size_t>(254, body.size() - done);
            const bool last = done + n == body.size();
            // In the last sector the track is 0 and the second byte is the index of the last byte
            // used, n + 1 because the data starts at 2. A body of 302 bytes fills one sector with
            // 254, linked to the next, and puts 48 in that one, whose second byte is 49.
            f[sec] = last ? 0 : 17;
            f[sec + 1] = static_cast<std::uint8_t>(last ? n + 1 : sector + 1);
            std::copy(body.begin() + static_cast<std::ptrdiff_t>(done), body.begin() + static_cast<std::ptrdiff_t>(done + n),
                      f.begin() + static_cast<std::ptrdiff_t>(sec + 2));
        }
    }
    return f;
}

std::string str(const bytes& b) { return std::string(b.begin(), b.end()); }

using tracetest::has;
using tracetest::trace;
using tracetest::traced;

// Writes the entries in the order the loader gave them, as address and name, such as "2010 init
// 2000 run". The order is thus compared too, and an image without entries gives an empty string.
std::string entriesof(const loaded& ld) {
    std::string s;
    for (const imageentry& e : ld.entries) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", e.address);
        s += std::string(s.empty() ? "" : " ") + buf + " " + e.name;
    }
    return s;
}

}  // namespace

TEST(loadformat, imagesandentries) {
    // The load address belongs to the image here, so the program at 2000 is expected as 8 bytes at
    // 1FFE.
    const bytes p2000 = cat({le16(0x2000), program});  // the .prg of the program at 2000
    // 302 bytes: too many for one disk sector of 254, so on a disk it needs a chain of two.
    const bytes bigprg = cat({le16(0x0801), fill(300, 0xEA)});
    struct {
        const char* why;
        fileformat format;
        bytes file;
        loadchoice choice;
        std::uint16_t org;
        bytes image;  // empty: not compared, only its size
        std::size_t size;
        const char* entries;
        const char* notes;
    } const cases[] = {
        {"Apple DOS 3.3", fileformat::apple, apple(0x6000, 6, program), {}, 0x6000, program, 6, "6000 start", ""},
        {"Apple with a sector's padding", fileformat::apple, cat({apple(0x6000, 6, program), fill(250)}), {}, 0x6000, program,
         6, "6000 start", "250 bytes after the program (a sector's padding) left out\n"},
        {"Apple to the end of memory", fileformat::apple, apple(0xFFFA, 6, program), {}, 0xFFFA, program, 6, "FFFA start", ""},
        {"AppleSingle: a BIN file at its aux type", fileformat::apple, applesingle(0x06, 0x0803, program), {}, 0x0803, program, 6,
         "0803 start", ""},
        {"AppleSingle: a SYS file at 2000", fileformat::apple, applesingle(0xFF, 0x0000, program), {}, 0x2000, program, 6,
         "2000 start", ""},
        {"XEX: the vectors among other bytes of a segment are the image's too", fileformat::xex,
         segment(0x02DE, cat({{0xEA, 0x60}, le16(0x02DE), le16(0x02DF), {0x60}})), {}, 0x02DE,
         {0xEA, 0x60, 0xDE, 0x02, 0xDF, 0x02, 0x60}, 7, "02DF init 02DE run", ""},
        {"XEX: the run address from two segments, a byte each", fileformat::xex,
         cat({segment(0x2000, program), segment(0x02E1, {0x20}), segment(0x02E0, {0x03})}), {}, 0x2000, program, 6, "2003 run", ""},
        {"XEX: an init routine that a later segment writes over", fileformat::xex,
         cat({segment(0x2000, program), segment(0x02E2, le16(0x2000)), segment(0x2000, {0xEA, 0x60}), segment(0x02E0, le16(0x2000))}),
         {}, 0x2000, {0xEA, 0x60, 0x8D, 0x20, 0xD0, 0x60}, 6, "2000 run",
         "segment 3 writes over 2000-2001, loaded before an init routine ran; the data file shows the bytes loaded last\n"
         "the init routine at 2000 ran before segment 3 wrote over it; it is not traced\n"},
        {"XEX: a later segment over other bytes than the init routine", fileformat::xex,
         cat({segment(0x2000, program), segment(0x02E2, le16(0x2002)), segment(0x2000, {0xEA, 0x60})}), {}, 0x2000,
         {0xEA, 0x60, 0x8D, 0x20, 0xD0, 0x60}, 6, "2002 init 2000 start",
         "segment 3 writes over 2000-2001, loaded before an init routine ran; the data file shows the bytes loaded last\n"},
        {"XEX with its run address", fileformat::xex, cat({segment(0x2000, program), segment(0x02E0, le16(0x2000))}), {},
         0x2000, program, 6, "2000 run", ""},
        {"XEX without one starts at its first segment", fileformat::xex, segment(0x3000, program), {}, 0x3000, program, 6,
         "3000 start", ""},
        {"XEX: two segments with a gap, the second without FF FF, an init address", fileformat::xex,
         cat({segment(0x2000, program), segment(0x2010, {0x60}, false), segment(0x02E2, le16(0x2010)),
              segment(0x02E0, le16(0x2000))}),
         {}, 0x2000, cat({program, fill(10), {0x60}}), 17, "2010 init 2000 run",
         "segments with gaps between them: 2006-200F filled with 00\n"},
        {"XEX: RUNAD and INITAD in one segment", fileformat::xex,
         cat({segment(0x2000, program), segment(0x02E0, cat({le16(0x2000), le16(0x2005)}))}), {}, 0x2000, program, 6,
         "2005 init 2000 run", ""},
        {"iNES of one bank: at C000", fileformat::nes, nes(1), {}, 0xC000, {}, 16384, "", ""},
        {"iNES of two banks: at 8000", fileformat::nes, nes(2), {}, 0x8000, {}, 32768, "", ""},
        {"iNES of four banks: the last at C000", fileformat::nes, nes(4), {}, 0xC000, {}, 16384, "",
         "the last of its 4 banks of 16 KiB, at C000 (another beside it at 8000: --bank N)\n"},
        {"iNES: bank 1 beside the last", fileformat::nes, nes(4), {"", 1}, 0x8000, {}, 32768, "", ""},
        {"iNES with a trainer and CHR-ROM", fileformat::nes, nes(1, 4, 0, 0, 1), {}, 0xC000, {}, 16384, "", ""},
        {"NES 2.0: 256 banks and more", fileformat::nes, nes(1, 0, 0x08, 0x00), {}, 0xC000, {}, 16384, "", ""},
        {"t64: the first of two", fileformat::t64, t64({{0x2000, program, "FIRST"}, {0x0801, fill(300, 0xEA), "SECOND"}}), {},
         0x1FFE, p2000, 8, "", "took program 1 of 2, \"FIRST\" (another: --take NAME or NUMBER; --list shows them)\n"},
        {"t64: by number", fileformat::t64, t64({{0x2000, program, "FIRST"}, {0x0801, fill(300, 0xEA), "SECOND"}}), {"2", -1},
         0x07FF, bigprg, 302, "", ""},
        {"t64: by name in another case, free entries skipped", fileformat::t64,
         t64({{0x2000, program, "FIRST"}, {0x0801, fill(300, 0xEA), "SECOND"}}, 5), {"second", -1}, 0x07FF, bigprg, 302, "", ""},
        {"d64: one sector", fileformat::d64, d64({{"HELLO", p2000}}), {}, 0x1FFE, p2000, 8, "", ""},
        {"d64: a chain of two sectors, by name", fileformat::d64, d64({{"HELLO", p2000}, {"BIG", bigprg}}), {"BIG", -1}, 0x07FF,
         bigprg, 302, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new result for each row, so that no entries or notes of an earlier row can be taken
        // for this one's.
        loaded ld;
        // An empty string means success. The assertion ends the whole test at the first load that
        // fails, since the fields compared below would then mean nothing.
        ASSERT_EQ(loadformat(c.format, c.file, c.choice, ld), "");
        EXPECT_EQ(ld.img.org, c.org);
        EXPECT_EQ(ld.img.size(), c.size);
        // The iNES rows leave the image empty, as it would be 16 KiB or more; the bank numbers
        // checked after the loop stand in for it.
        if (!c.image.empty()) {
            EXPECT_EQ(ld.img.bytes, c.image);
        }
        EXPECT_EQ(entriesof(ld), c.entries);
        EXPECT_EQ(ld.notes, c.notes);
        // Set for the two containers whose programs come out with their load address in front, and
        // clear for the other formats in the table.
        EXPECT_EQ(ld.img.prg, c.format == fileformat::t64 || c.format == fileformat::d64);
    }
    // The banks of an iNES ROM are where the header says: each starts with its number after the program.
    loaded ld;
    // Bank 2 goes to 8000 and the last bank, 3, to C000. In the image that is offset 0 and offset
    // 16384, and each bank's number follows 6 bytes later.
    ASSERT_EQ(loadformat(fileformat::nes, nes(4), {"", 2}, ld), "");
    EXPECT_EQ(ld.img.bytes[6], 2);
    EXPECT_EQ(ld.img.bytes[16384 + 6], 3);
    ASSERT_EQ(loadformat(fileformat::nes, nes(1, 4, 0, 0, 1), {}, ld), "");
    EXPECT_EQ(bytes(ld.img.bytes.begin(), ld.img.bytes.begin() + 6), program) << "the trainer is skipped";
}

// The files are built well formed and then damaged in one place, so that the message expected can
// come from that place. The whole message is compared, with its offsets and counts.
TEST(loadformat, badheaders) {
    bytes shortdisk = d64({{"HELLO", program}});
    shortdisk.pop_back();
    bytes baddir = d64({{"HELLO", program}});
    // The directory link in 18/0 now names track 36, one past the last.
    baddir[d64offset(18, 0)] = 36;  // a 35-track disk
    bytes dirloop = d64({{"HELLO", program}});
    // The directory sector now links to itself.
    dirloop[d64offset(18, 1)] = 18;
    dirloop[d64offset(18, 1) + 1] = 1;
    bytes badchain = d64({{"HELLO", program}});
    // Byte 4 of the entry is the sector in which the program's chain starts.
    badchain[d64offset(18, 1) + 4] = 21;  // track 17 has sectors 0 to 20
    // The 302 bytes take sectors 0 and 1 of track 17. Sector 1 was the end of the chain and is now
    // linked back to sector 0.
    bytes chainloop = d64({{"BIG", cat({le16(0x0801), fill(300)})}});
    chainloop[d64offset(17, 1)] = 17;
    chainloop[d64offset(17, 1) + 1] = 0;
    // One byte is less than the two a load address needs.
    bytes noload = d64({{"HELLO", {0x01}}});
    bytes t64past = t64({{0x2000, program, "A"}});
    // The entry still says 6 bytes at offset 96, which would end at 102; the file now has 101.
    t64past.pop_back();
    bytes t64backwards = t64({{0x2000, program, "A"}});
    // Bytes 4 and 5 of the first entry are its end address, low byte first. They become 2000, the
    // same as the start.
    t64backwards[64 + 4] = 0x00;
    t64backwards[64 + 5] = 0x20;
    struct { const char* why; fileformat format; bytes file; loadchoice choice; const char* message; } const cases[] = {
        {"Apple: no header", fileformat::apple, {0x00, 0x60, 0x06},  {},
         "an Apple DOS 3.3 binary starts with 4 bytes of address and length; this file has 3"},
        {"Apple: no length", fileformat::apple, apple(0x6000, 0, program), {}, "its header gives a length of 0"},
        {"Apple: longer than the file", fileformat::apple, apple(0x6000, 7, program), {},
         "its header gives 7 bytes at 6000; the file holds 6 after the header"},
        {"Apple: past FFFF", fileformat::apple, apple(0xFFFB, 6, program), {}, "its 6 bytes at FFFB would run past FFFF"},
        {"XEX: no FF FF", fileformat::xex, cat({le16(0x2000), le16(0x2005), program}), {}, "an Atari executable starts with FF FF"},
        {"XEX: a header cut short", fileformat::xex, {0xFF, 0xFF, 0x00, 0x20, 0x05}, {},
         "segment 1: its header is cut short at offset 2 (3 of 4 bytes)"},
        {"XEX: a second header cut short", fileformat::xex, cat({segment(0x2000, program), {0x00}}), {},
         "segment 2: its header is cut short at offset 12 (1 of 4 bytes)"},
        {"XEX: FF FF alone at the end", fileformat::xex, cat({segment(0x2000, program), {0xFF, 0xFF}}), {},
         "segment 2: its header is cut short at offset 14 (0 of 4 bytes)"},
        {"XEX: backwards", fileformat::xex, cat({{0xFF, 0xFF}, le16(0x2005), le16(0x2000), program}), {},
         "segment 1 ends at 2000, before its start 2005"},
        {"XEX: data cut short", fileformat::xex, cat({{0xFF, 0xFF}, le16(0x2000), le16(0x2006), program}), {},
         "segment 1 (2000-2006) needs 7 bytes; the file holds 6"},
        {"XEX: nothing but the run address", fileformat::xex, segment(0x02E0, le16(0x2000)), {},
         "its segments hold nothing but the run and init vectors"},
        {"XEX: FF FF and nothing else, as an erased ROM", fileformat::xex, fill(65534, 0xFF), {},
         "segment 1: its header is cut short at offset 65534 (0 of 4 bytes)"},
        {"AppleSingle: no ProDOS file info", fileformat::apple, applesingle(0x06, 0x0803, program, false), {},
         "an AppleSingle file without ProDOS file info does not say where its program loads"},
        {"AppleSingle: an empty data fork", fileformat::apple, applesingle(0x06, 0x0803, {}), {},
         "an AppleSingle file without a data fork holds no program"},
        {"AppleSingle: a text file", fileformat::apple, applesingle(0x04, 0x0000, program), {},
         "its ProDOS file type 04 is neither BIN (06) nor SYS (FF)"},
        {"AppleSingle: past FFFF", fileformat::apple, applesingle(0x06, 0xFFFB, program), {}, "its 6 bytes at FFFB would run past FFFF"},
        {"AppleSingle: the data fork past the end", fileformat::apple, cut(applesingle(0x06, 0x0803, program), 1), {},
         "its entry 1 (6 bytes at offset 58) runs past the file's end (63 bytes)"},
        {"AppleSingle: the table past the end", fileformat::apple, cut(applesingle(0x06, 0x0803, {}), 13), {},
         "its table of 2 entries needs 50 bytes; the file has 45"},
        {"AppleSingle: the header cut short", fileformat::apple, cut(applesingle(0x06, 0x0803, {}), 40), {},
         "an AppleSingle file starts with a header of 26 bytes; this file has 18"},
        {"iNES: short", fileformat::nes, {'N', 'E', 'S', 0x1A, 1}, {}, "an iNES file starts with a 16-byte header; this file has 5"},
        {"iNES: no signature", fileformat::nes, cat({{'N', 'E', 'S', 0x1B}, fill(12)}), {}, "no iNES signature (NES and 1A)"},
        {"iNES: no PRG-ROM", fileformat::nes, cat({{'N', 'E', 'S', 0x1A, 0}, fill(11)}), {}, "its header gives no PRG-ROM"},
        {"iNES: cut short", fileformat::nes, cut(nes(2), 1), {},
         "its header gives 32 KiB of PRG-ROM and 0 KiB of CHR-ROM; the file holds 32767 bytes after the header"},
        {"iNES: CHR-ROM missing", fileformat::nes, cut(nes(1, 0, 0, 0, 1), 8192), {},
         "its header gives 16 KiB of PRG-ROM and 8 KiB of CHR-ROM; the file holds 16384 bytes after the header"},
        {"iNES: a trainer missing", fileformat::nes, cut(nes(1, 4), 512), {},
         "its header gives 16 KiB of PRG-ROM and 0 KiB of CHR-ROM after a trainer; the file holds 16384 bytes after the header"},
        {"NES 2.0: a size of 257 banks", fileformat::nes, nes(1, 0, 0x08, 0x01), {},
         "its header gives 4112 KiB of PRG-ROM and 0 KiB of CHR-ROM; the file holds 16384 bytes after the header"},
        {"NES 2.0: exponents", fileformat::nes, nes(1, 0, 0x08, 0x0F), {}, "its sizes are written as exponents, which are not read"},
        {"iNES: a bank of a ROM mapped whole", fileformat::nes, nes(2), {"", 0}, "--bank: its 32 KiB of PRG-ROM are all mapped at once"},
        {"iNES: no such bank", fileformat::nes, nes(4), {"", 4}, "--bank 4: it has 4 banks of 16 KiB, 0 to 3"},
        {"--bank elsewhere", fileformat::xex, segment(0x2000, program), {"", 1}, "--bank is for iNES files"},
        {"--take elsewhere", fileformat::nes, nes(1), {"A", -1}, "--take is for .t64 and .d64 files"},
        {"t64: short", fileformat::t64, fill(63), {}, "a .t64 starts with a 64-byte header; this file has 63"},
        {"t64: no signature", fileformat::t64, fill(64), {}, "no C64 tape signature"},
        {"t64: a directory past the end", fileformat::t64, cut(t64({{0x2000, program, "A"}}, 3), 7), {}, "its directory of 3 entries needs 160 bytes; the file has 159"},
        {"t64: data past the end", fileformat::t64, t64past, {}, "entry 1: its 6 bytes at offset 96 run past the file's end (101 bytes)"},
        {"t64: backwards", fileformat::t64, t64backwards, {}, "entry 1: its end address 2000 is not after its start 2000"},
        {"t64: empty", fileformat::t64, t64({}, 2), {}, "it holds no programs"},
        {"t64: no such number", fileformat::t64, t64({{0x2000, program, "A"}}), {"2", -1}, "--take 2: it holds 1 programs, 1 to 1"},
        {"t64: no such name", fileformat::t64, t64({{0x2000, program, "A"}}), {"B", -1},
         "it holds no program named \"B\" (--list shows them)"},
        {"t64: a name with an escape in it", fileformat::t64, t64({{0x2000, program, "A"}}), {"\x1B[2J", -1},
         "it holds no program named \"\\x1B[2J\" (--list shows them)"},
        {"d64: a size no disk has", fileformat::d64, shortdisk, {},
         "a .d64 holds 174848 bytes (35 tracks) or 196608 (40), with error bytes 175531 or 197376; this file has 174847"},
        {"d64: the directory off the disk", fileformat::d64, baddir, {},
         "its directory reaches track 36 sector 1, which the disk does not have"},
        {"d64: the directory in a loop", fileformat::d64, dirloop, {}, "its directory loops at track 18 sector 1"},
        {"d64: a chain off its track", fileformat::d64, badchain, {},
         "program 1 (HELLO): its chain reaches track 17 sector 21, which the disk does not have"},
        {"d64: a chain in a loop", fileformat::d64, chainloop, {}, "program 1 (BIG): its chain loops at track 17 sector 0"},
        {"d64: no load address", fileformat::d64, noload, {}, "program 1 (HELLO): no load address"},
        {"d64: no programs", fileformat::d64, d64({}), {}, "it holds no programs"},
        {"raw: more than 64 KiB", fileformat::raw, fill(65537), {},
         "more than 64 KiB; addresses would wrap onto themselves: give a slice of at most 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        loaded ld;
        // Not an assertion that stops the test: the rows do not depend on each other, so the later
        // ones are still run after a mismatch.
        EXPECT_EQ(loadformat(c.format, c.file, c.choice, ld), c.message);
    }
}

// A 35-track disk with one program whose chain runs from track 1 sector 0 on, sector after sector.
bytes d64from1(const char* name, const bytes& body) {
    // The empty body gives a directory entry with no sectors behind it; the entry is then pointed
    // at track 1 sector 0. Track 17 alone, where d64 puts its files, has 21 sectors, far too few
    // for the 64 KiB bodies used here.
    bytes f = d64({{name, {}}});
    const std::size_t e = d64offset(18, 1);
    f[e + 3] = 1;
    f[e + 4] = 0;
    // k counts sectors from the start of the disk. k * 256 and the division by 21 hold only as
    // long as tracks have 21 sectors, up to track 17. The longest body, 65538 bytes, takes 259
    // sectors and ends on track 13.
    for (std::size_t done = 0, k = 0; done < body.size(); done += 254, ++k) {
        const std::size_t sec = k * 256, n = std::min<std::size_t>(254, body.size() - done);
        const bool last = done + n == body.size();
        // The link to sector k + 1 of the disk: for k = 20, the last sector of track 1, it is
        // track 2 sector 0. The last sector of the chain gets track 0 and the index of its last
        // byte instead.
        f[sec] = static_cast<std::uint8_t>(last ? 0 : (k + 1) / 21 + 1);
        f[sec + 1] = static_cast<std::uint8_t>(last ? n + 1 : (k + 1) % 21);
        std::copy(body.begin() + static_cast<std::ptrdiff_t>(done), body.begin() + static_cast<std::ptrdiff_t>(done + n),
                  f.begin() + static_cast<std::ptrdiff_t>(sec + 2));
    }
    return f;
}

// A program of a directory that cannot be read leaves the others to --take and --list, and is said;
// one of more than 64 KiB with its load address is refused as such a .prg is.
TEST(loadformat, directorieswithabadprogram) {
    const bytes big = cat({le16(0x0801), fill(300, 0xEA)});
    bytes tape = t64({{0x2000, program, "A"}, {0x3000, program, "B"}, {0x0801, fill(300, 0xEA), "C"}});
    tape[64 + 32 + 4] = 0x00;  // B ends where it starts
    tape[64 + 32 + 5] = 0x30;
    // Only the low byte of the end needs to change, from 2006 to 2000, to make the first program
    // empty.
    bytes firstbad = t64({{0x2000, program, "A"}, {0x0801, fill(300, 0xEA), "C"}});
    firstbad[64 + 4] = 0x00;
    bytes disk = d64({{"HELLO", cat({le16(0x2000), program})}, {"BIG", big}});
    disk[d64offset(18, 1) + 4] = 21;  // HELLO's chain off track 17
    const std::string tapebad = "entry 2: its end address 3000 is not after its start 3000";
    const std::string diskbad = "program 1 (HELLO): its chain reaches track 17 sector 21, which the disk does not have";
    bytes wholetape = t64({{0x0000, fill(0xFFFE, 0x60), "WHOLE"}});  // 65534 bytes and the load address
    bytes pasttape = wholetape;
    // The end moves from FFFE to FFFF, and a byte is added behind the data. Without that byte the
    // entry would run past the file's end and the size limit would not be what is tested: 65535
    // bytes and the load address make 65537, one over.
    pasttape[64 + 4] = 0xFF;  // 65535 bytes
    pasttape[64 + 5] = 0xFF;
    pasttape.push_back(0x60);
    struct {
        const char* why;
        fileformat format;
        bytes file;
        std::string take, message;
        std::uint32_t size;
        std::string notes;
    } const cases[] = {
        {"t64: the first that can be read", fileformat::t64, tape, "", "", 8,
         "took program 1 of 3, \"A\" (another: --take NAME or NUMBER; --list shows them)\n" + tapebad + "; left out\n"},
        {"t64: the bad one taken", fileformat::t64, tape, "2", tapebad, 0, ""},
        {"t64: one after it", fileformat::t64, tape, "C", "", 302, tapebad + "; left out\n"},
        {"t64: the first bad", fileformat::t64, firstbad, "", "", 302,
         "took program 2 of 2, \"C\" (another: --take NAME or NUMBER; --list shows them)\n"
         "entry 1: its end address 2000 is not after its start 2000; left out\n"},
        {"d64: the first bad", fileformat::d64, disk, "", "", 302,
         "took program 2 of 2, \"BIG\" (another: --take NAME or NUMBER; --list shows them)\n" + diskbad + "; left out\n"},
        {"d64: the bad one by name", fileformat::d64, disk, "hello", diskbad, 0, ""},
        {"t64: 64 KiB with the load address", fileformat::t64, wholetape, "", "", 65536, ""},
        {"t64: one byte more", fileformat::t64, pasttape, "", "entry 1: more than 64 KiB with its load address", 0, ""},
        {"d64: 64 KiB with the load address", fileformat::d64, d64from1("WHOLE", fill(65536, 0x60)), "", "", 65536, ""},
        {"d64: one byte more", fileformat::d64, d64from1("WHOLE", fill(65537, 0x60)), "",
         "program 1 (WHOLE): more than 64 KiB with its load address", 0, ""},
        {"d64: two bytes more", fileformat::d64, d64from1("WHOLE", fill(65538, 0x60)), "",
         "program 1 (WHOLE): more than 64 KiB with its load address", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        loaded ld;
        // The -1 stands for no bank, as --bank does not go with these formats.
        EXPECT_EQ(loadformat(c.format, c.file, {c.take, -1}, ld), c.message);
        // A refused program gives no image, so size and notes are compared only where the load
        // went well.
        if (!c.message.empty()) continue;
        EXPECT_EQ(ld.img.size(), c.size);
        EXPECT_EQ(ld.notes, c.notes);
    }
    std::string err, notes;
    // C keeps its number 3 although B is left out, so the numbers shown are the ones --take
    // expects. The sizes are without the load address: 300 bytes from 0801 end at 092C, while the
    // loaded image has 302.
    EXPECT_EQ(listprograms(fileformat::t64, tape, err, notes),
              "  1  2000-2005      6 bytes  \"A\"\n"
              "  3  0801-092C    300 bytes  \"C\"\n");
    // An entry that cannot be read is a note and not an error as long as the directory itself can
    // be listed.
    EXPECT_EQ(err, "");
    EXPECT_EQ(notes, tapebad + "; left out\n");
    EXPECT_EQ(listprograms(fileformat::d64, disk, err, notes), "  2  0801-092C    300 bytes  \"BIG\"\n");
    // Only the disk's note is expected, though the same string held the tape's before: a call
    // replaces the notes and does not add to them.
    EXPECT_EQ(notes, diskbad + "; left out\n");
    // On the command line the list goes to standard output and what is left out to standard error.
    const traced t = trace({"--list", "tape.t64"}, {{"tape.t64", str(tape)}});
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out, "  1  2000-2005      6 bytes  \"A\"\n  3  0801-092C    300 bytes  \"C\"\n");
    EXPECT_EQ(t.err, "d6502trace: tape.t64: t64: " + tapebad + "; left out\n");
}

TEST(detectformat, bycontentandname) {
    bytes d = d64({{"HELLO", program}});
    // loose allows padding behind an Apple binary. With 250 bytes after the program the file is
    // apple when loose is set and raw when it is not; with 256 it is raw either way.
    struct { const char* path; bytes file; bool loose; fileformat want; } const cases[] = {
        {"game.bin", nes(1), false, fileformat::nes},
        {"game.nes", fill(10), false, fileformat::nes},  // by the name; the header then refuses it
        {"tape.bin", t64({{0x2000, program, "A"}}), false, fileformat::t64},
        {"TAPE.T64", cat({{'C', '6', '4'}, fill(61)}), false, fileformat::t64},
        {"disk.img", d, false, fileformat::d64},
        {"disk.D64", fill(174848), false, fileformat::d64},
        {"disk.img", fill(174848), false, fileformat::raw},  // no BAM: a raw image of that size
        {"game.com", segment(0x2000, program), false, fileformat::xex},
        {"game.xex", {0xFF, 0xFF, 0x00}, false, fileformat::xex},
        {"game.com", {0xFF, 0xFF, 0x00, 0x20, 0x10, 0x20, 0x60}, false, fileformat::raw},  // FF FF but no executable
        {"prog.PRG", segment(0x2000, program), false, fileformat::xex},  // the content wins over the name
        {"prog.prg", apple(0x6000, 6, program), false, fileformat::prg},
        {"hello", apple(0x6000, 6, program), false, fileformat::apple},
        {"hello", cat({apple(0x6000, 6, program), fill(250)}), false, fileformat::raw},
        {"hello", cat({apple(0x6000, 6, program), fill(250)}), true, fileformat::apple},
        {"hello", cat({apple(0x6000, 6, program), fill(256)}), true, fileformat::raw},
        {"rom.bin", program, false, fileformat::raw},
        {"hello", applesingle(0x06, 0x0803, program), false, fileformat::apple},  // AppleSingle, by its magic
        {"rom.bin", fill(65534, 0xFF), false, fileformat::raw},  // FF FF marks and no segment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Compared by name so that a failure prints the formats as words. A name returned for both
        // sides is enough, as the rows expect formats with names of their own.
        EXPECT_STREQ(formatname(detectformat(c.path, c.file, c.loose)), formatname(c.want));
    }
}

TEST(listprograms, directories) {
    std::string err, notes;
    // The literal ends in one backslash. It is listed as \x5C, so that a backslash in a name
    // cannot be confused with the start of an escape such as the \x93 below.
    const bytes tape = t64({{0x2000, program, "FIRST"}, {0x0801, fill(300, 0xEA), "SECOND\\"}});
    EXPECT_EQ(listprograms(fileformat::t64, tape, err, notes),
              "  1  2000-2005      6 bytes  \"FIRST\"\n"
              "  2  0801-092C    300 bytes  \"SECOND\\x5C\"\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(listprograms(fileformat::d64, d64({{"HI\x93", cat({le16(0xC000), program})}}), err, notes),
              "  1  C000-C005      6 bytes  \"HI\\x93\"\n");
    // For another format the list is empty and the reason is in err; the returned text alone would
    // look like an empty directory.
    EXPECT_EQ(listprograms(fileformat::nes, nes(1), err, notes), "");
    EXPECT_EQ(err, "--list is for .t64 and .d64 files");
}

// The command line: a format found or forced, its entries traced, its messages with the file's name,
// and the carved image that d6502 lists.
TEST(traceformats, wholeruns) {
    // Shared by the runs below and constant, so what one run writes is not there for the next;
    // files written are looked up in the result's written instead.
    const std::map<std::string, std::string> files{
        {"game.xex", str(cat({segment(0x2000, program), segment(0x02E0, le16(0x2000))}))},
        {"game.bin", str(apple(0x6000, 6, program))},
        {"tape.t64", str(t64({{0x2000, program, "FIRST"}, {0x0801, fill(300, 0xEA), "SECOND"}}))},
        {"bad.nes", str(cat({{'N', 'E', 'S', 0x1A, 2}, fill(11)}))},
        {"rom.nes", str(nes(1))},
    };
    traced t = trace({"--carve", "out.bin", "game.xex"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_TRUE(has(t.out, "LABEL 2000 run")) << t.out;
    // The carved file is the six bytes of the program. The segment with the run address is not
    // part of it, nor are the segment headers.
    EXPECT_EQ(t.written["out.bin"], str(program));

    // The same file without --carve: the addresses in the data file do not fit the .xex itself, so
    // the run says which image they are for. With --carve above, standard error stayed empty.
    t = trace({"game.xex"}, files);
    EXPECT_EQ(t.err, "d6502trace: game.xex: xex: the data file is for the image taken out of it (2000-2005): --carve FILE writes it for d6502\n");

    t = trace({"--format", "apple", "game.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "ORG 6000") && has(t.out, "LABEL 6000 start")) << t.out;
    // Taken as raw, the file starts at 0000 and its four header bytes count as part of the image.
    t = trace({"--raw", "game.bin"}, files);
    EXPECT_TRUE(has(t.out, "ORG 0000")) << "forced raw: " << t.out;
    // An address for the first byte says plain bytes: the content's look of an Apple binary is no
    // argument against it, where a name that claims a format is (below).
    t = trace({"-o", "6000", "game.bin"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "ORG 6000")) << t.out;
    EXPECT_EQ(t.err, "");

    t = trace({"--take", "SECOND", "--carve", "p.prg", "tape.t64"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "ORG 07FF")) << t.out;
    // 300 bytes and the load address, which is why the origin is 07FF and not 0801.
    EXPECT_EQ(t.written["p.prg"].size(), 302u);
    t = trace({"--list", "tape.t64"}, files);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out, "  1  2000-2005      6 bytes  \"FIRST\"\n  2  0801-092C    300 bytes  \"SECOND\"\n");

    // The header is whole, 5 + 11 = 16 bytes, and promises two banks of which none is there. The
    // run ends with status 1 and writes no data file.
    t = trace({"bad.nes"}, files);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.err, "d6502trace: bad.nes: nes: its header gives 32 KiB of PRG-ROM and 0 KiB of CHR-ROM; the file holds 0 bytes after the header\n");

    // The carved image is the one bank without the 16-byte header. The label comes from the reset
    // vector in it, which nes set to C000.
    t = trace({"--carve", "prg.bin", "rom.nes"}, files);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has(t.out, "LABEL C000 reset")) << "the reset vector is an entry: " << t.out;
    EXPECT_EQ(t.written["prg.bin"].size(), 16384u);

    // Bad option values end with status 2. A number not on the tape and a list asked of a .xex end
    // with 1, their messages starting with the file's name.
    struct { std::vector<std::string> args; int status; std::string message; } const refused[] = {
        {{"--format", "tap", "game.xex"}, 2, "d6502trace: --format: `tap' is none of raw, prg, apple, xex, nes, t64, d64"},
        {{"-o", "1000", "game.xex"}, 2, "d6502trace: --org does not go with a xex file, whose header sets the addresses; use --raw"},
        {{"--bank", "x1", "rom.nes"}, 2, "d6502trace: --bank: `x1' is not a bank number from 0 to 9999"},
        {{"--take", "", "tape.t64"}, 2, "d6502trace: --take needs a name or a number"},
        {{"--take", "9", "tape.t64"}, 1, "d6502trace: tape.t64: t64: --take 9: it holds 2 programs, 1 to 2"},
        {{"--list", "game.xex"}, 1, "d6502trace: game.xex: --list is for .t64 and .d64 files"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        t = trace(c.args, files);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.out, "");
        // rfind with position 0 can only match at the start, so this asks that the output begins
        // with the message. The line break makes the first line match to its end, while further
        // lines may follow.
        EXPECT_EQ(t.err.rfind(c.message + "\n", 0), 0u) << t.err;
    }
}
