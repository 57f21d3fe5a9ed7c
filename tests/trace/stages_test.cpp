// Each stage of a run called by itself on input built here: what it gives the stages after it, what
// it says, and where it ends the run.
#include "trace/cli/stages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace d6502;

namespace {

using bytes = std::vector<std::uint8_t>;
using files = std::map<std::string, std::string>;

// Nothing but the image's name is set: no --org, machine, format or CPU. A test adds the options
// it is about, and whatever it leaves alone stays at its default.
options named(const std::string& image) {
    options opt;
    opt.imagefile = image;
    return opt;
}

// Stands for a run with -o. The name is fixed, so the messages expected from these options all
// speak of image.bin.
options rawat(std::uint16_t org) {
    options opt = named("image.bin");
    opt.org = org;
    return opt;
}

// A plain image at org, as makeimage leaves it.
imagemade raw(std::uint16_t org, bytes b) {
    // The format and the carved flag are not set here; a test that needs a container's image sets
    // them on the result.
    imagemade im;
    im.ld.img.bytes = std::move(b);
    im.ld.img.org = org;
    return im;
}

// A .prg loaded at load, as makeimage leaves it: its first two bytes the load address.
imagemade prg(std::uint16_t load, const bytes& b, std::int32_t sys = -1) {
    // Two bytes longer than b, to leave room for the load address in front of it.
    bytes file(b.size() + 2);
    // Low byte first: for load 0801 the first cast drops the high byte and gives 01, the shift
    // gives 08.
    file[0] = static_cast<std::uint8_t>(load), file[1] = static_cast<std::uint8_t>(load >> 8);
    std::copy(b.begin(), b.end(), file.begin() + 2);
    // The address bytes belong to the image, so it starts two below load and b[0] still falls at
    // load: load 0801 gives org 07FF. The cast wraps within 16 bits, so load 0001 would give FFFF.
    imagemade im = raw(static_cast<std::uint16_t>(load - 2), file);
    im.ld.img.prg = true;
    // -1 says that there is no SYS line. The field is wider than an address, so a target such as
    // 70000 can be given too.
    im.ld.img.sys = sys;
    im.format = fileformat::prg;
    return im;
}

// Entries or symbols as one line, such as "E000 reset E003 nmi". The order is kept as found, so a
// comparison with this text checks the order as well as the addresses and names.
std::string addresses(const std::vector<namedaddress>& entries) {
    std::string out;
    for (const namedaddress& e : entries) {
        if (!out.empty()) out += ' ';
        out.append(hex4(e.address)).append(" ").append(e.name);
    }
    return out;
}

// All of a run up to its layout, from the options and the image, through the stages.
struct upto {
    // In the order the stages fill them, each from those above it. Tests take them apart to call
    // layout, report or sourcefile again with one argument changed.
    imagemade im;
    gathered g;
    analysed an;
    laidout lo;
};
// The image goes into the map under the name in opt, replacing an entry of that name in more. The
// checks are EXPECT and not ASSERT because ASSERT returns without a value, which a function
// returning upto cannot do; after a failure the later stages therefore still run.
upto runupto(const options& opt, const std::string& image, const files& more = {}) {
    files all = more;
    all[opt.imagefile] = image;
    upto u;
    const inputread in = readinputs(opt, &all);
    // A stop of -1 lets the run go on; 0 or more ends it. The err text is printed with a failure
    // because it holds the reason.
    EXPECT_EQ(in.stop, -1) << in.err;
    u.im = makeimage(opt, formatof(opt, in.file), in.file);
    EXPECT_EQ(u.im.stop, -1) << u.im.err;
    u.g = gather(opt, &all, in.platformfile, u.im);
    EXPECT_EQ(u.g.stop, -1) << u.g.err;
    u.an = analysis(u.im.ld.img, u.g);
    // Takes the entries that analysis settled on, u.an.entries, not those gathered: analysis may
    // drop one or name the soft start.
    u.lo = layout(opt, u.im.ld.img, u.an.found, u.g.hint, u.an.entries, u.g.symbols);
    return u;
}

}  // namespace

TEST(stageinputs, theimagefileandtheoutputsthatwouldoverwriteit) {
    const files in = {{"image.bin", "\x60"}, {"hints.dat", "ORG 1000\n"}};
    // The fields are the --map, label, --carve and hints files, then the image. An output may be
    // neither a file that the run reads nor another output: with x.svg given twice, the label file
    // is the one refused, as the map file has the name already.
    struct { std::string map, labels, carve, hints, image; std::string err; } const cases[] = {
        {"", "", "", "", "image.bin", ""},
        {"", "", "", "", "none.bin", "d6502trace: none.bin: No such file or directory\n"},
        {"image.bin", "", "", "", "image.bin", "d6502trace: image.bin: is the file image.bin, which the map would overwrite\n"},
        {"", "", "hints.dat", "hints.dat", "image.bin",
         "d6502trace: hints.dat: is the file hints.dat, which the carved image would overwrite\n"},
        {"x.svg", "x.svg", "", "", "image.bin", "d6502trace: x.svg: is also the --map file\n"},
        // The clash is found before the image is read.
        {"none.bin", "", "", "", "none.bin", "d6502trace: none.bin: is the file none.bin, which the map would overwrite\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        options opt = named(c.image);
        opt.mapfile = c.map, opt.labelfile = c.labels, opt.carvefile = c.carve, opt.hintfile = c.hints;
        const inputread r = readinputs(opt, &in);
        EXPECT_EQ(r.err, c.err);
        // A clash and a missing file both end the run with 1.
        EXPECT_EQ(r.stop, c.err.empty() ? -1 : 1);
        // A refused run hands on no bytes, even where the image itself could have been read.
        EXPECT_EQ(r.file, c.err.empty() ? bytes{0x60} : bytes{});
    }
}

TEST(stageinputs, animagelargerthananycontainer) {
    // Both sides of the limit: one byte over maxfile is refused, exactly maxfile is read whole.
    const files in = {{"big.bin", std::string(maxfile + 1, '\0')}, {"most.bin", std::string(maxfile, '\0')}};
    const inputread big = readinputs(named("big.bin"), &in);
    EXPECT_EQ(big.stop, 1);
    EXPECT_EQ(big.err, "d6502trace: big.bin: more than 8 MiB; neither an image nor a container this program reads is that large\n");
    const inputread most = readinputs(named("most.bin"), &in);
    EXPECT_EQ(most.stop, -1) << most.err;
    EXPECT_EQ(most.file.size(), maxfile);
}

TEST(stageinputs, themachinesfileisreadtoo) {
    options opt = named("image.bin");
    opt.machine = findplatform("c64");
    // Only the image is in the map, yet the run goes on: what comes back is the path of the
    // machine's file, which gather takes as its third argument.
    const files in = {{"image.bin", "\x60"}};
    const inputread r = readinputs(opt, &in);
    EXPECT_EQ(r.stop, -1) << r.err;
    // Must hold before the next line: "/c64.sym" is 8 characters, and on a shorter path size() - 8
    // would wrap round and make substr throw.
    ASSERT_GT(r.platformfile.size(), 8u);
    EXPECT_EQ(r.platformfile.substr(r.platformfile.size() - 8), "/c64.sym");
    // Without a machine there is no such file to name.
    EXPECT_EQ(readinputs(named("image.bin"), &in).platformfile, "");
}

TEST(stageimage, theformat) {
    // Load address 0801, then an RTS. The same three bytes serve most cases, so that what differs
    // is the option, the name or the machine and not the content.
    const bytes prgbytes = {0x01, 0x08, 0x60};
    // The cases fix an order of precedence: a format given outright, then the file's name, then
    // -o, then the machine. So x.prg with format raw is raw, x.prg with -o is still a .prg, and
    // x.bin with -o on a C64 is raw although the machine alone would make it a .prg.
    struct { const char* name; std::optional<fileformat> format; bool org; const char* machine; bytes file; fileformat want; } const cases[] = {
        {"x.prg", std::nullopt, false, nullptr, prgbytes, fileformat::prg},
        {"x.bin", std::nullopt, false, nullptr, prgbytes, fileformat::raw},
        {"x.bin", fileformat::prg, false, nullptr, prgbytes, fileformat::prg},
        {"x.prg", fileformat::raw, false, nullptr, prgbytes, fileformat::raw},
        // -o says plain bytes, though a name that claims a format still wins.
        {"x.prg", std::nullopt, true, nullptr, prgbytes, fileformat::prg},
        {"x.bin", std::nullopt, true, "c64", prgbytes, fileformat::raw},
        // A Commodore's programs are .prg files whatever their names, its cartridges plain bytes.
        {"x.bin", std::nullopt, false, "c64", prgbytes, fileformat::prg},
        {"x.bin", std::nullopt, false, "c64", {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, '8', '0'}, fileformat::raw},
        {"x.bin", std::nullopt, false, "atari2600", prgbytes, fileformat::raw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.org ? " -o" : "") + (c.machine ? std::string(" ") + c.machine : ""));
        options opt = named(c.name);
        opt.format = c.format;
        if (c.org) opt.org = 0x1000;
        if (c.machine) opt.machine = findplatform(c.machine);
        // Names are compared instead of enum values so that a failure can be read; the std::string
        // on one side makes it a comparison of text.
        EXPECT_EQ(formatname(formatof(opt, c.file)), std::string(formatname(c.want)));
    }
}

TEST(stageimage, placedatitsaddress) {
    // 10 SYS 2061, then RTS at 080D.
    const bytes basic = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00, 0x60};
    // For a .prg the org is two below the load address: 0801 gives 07FF, C000 gives BFFE, and 0001
    // wraps to FFFF, which is refused just as raw bytes at FFFF are. A stop of 2 marks options
    // that do not go together, 1 an image that cannot be used. Where stop is not -1, the org and
    // sys given here are not compared.
    struct { const char* what; options opt; fileformat format; bytes file; int stop; std::uint16_t org; std::int32_t sys; std::string err; } const cases[] = {
        {"raw at -o", rawat(0x1000), fileformat::raw, {0x60}, -1, 0x1000, -1, ""},
        {"raw at 0000", named("image.bin"), fileformat::raw, {0x60}, -1, 0x0000, -1, ""},
        {"prg", named("image.bin"), fileformat::prg, basic, -1, 0x07FF, 2061, ""},
        {"prg without a BASIC line", named("image.bin"), fileformat::prg, {0x00, 0xC0, 0x60}, -1, 0xBFFE, -1, ""},
        {"prg of one byte", named("image.bin"), fileformat::prg, {0x01}, 1, 0, -1,
         "d6502trace: image.bin: a .prg file starts with two bytes of load address; this one has 1\n"},
        {"raw at FFFF", rawat(0xFFFF), fileformat::raw, {0x60}, 1, 0xFFFF, -1,
         "d6502trace: image.bin: starts at FFFF, which a data file cannot say: d6502 takes ORG FFFF for no ORG\n"},
        {"prg loaded at 0001", named("image.bin"), fileformat::prg, {0x01, 0x00, 0x60}, 1, 0xFFFF, -1,
         "d6502trace: image.bin: starts at FFFF (loaded at 0001), which a data file cannot say: d6502 takes ORG FFFF for no ORG\n"},
        {"-o with a prg", rawat(0x1000), fileformat::prg, basic, 2, 0, -1,
         "d6502trace: --org does not go with a .prg, whose load address sets the addresses; use --raw\n"},
        {"-o with a xex", rawat(0x1000), fileformat::xex, {0xFF, 0xFF, 0x00, 0x20, 0x00, 0x20, 0x60}, 2, 0, -1,
         "d6502trace: --org does not go with a xex file, whose header sets the addresses; use --raw\n"},
        {"a carved image without --carve", named("image.xex"), fileformat::xex, {0xFF, 0xFF, 0x00, 0x20, 0x01, 0x20, 0xEA, 0x60}, -1,
         0x2000, -1, "d6502trace: image.xex: xex: the data file is for the image taken out of it (2000-2001): --carve FILE writes it for d6502\n"},
        {"a bad header", named("image.xex"), fileformat::xex, {0xFF, 0xFF, 0x00}, 1, 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const imagemade im = makeimage(c.opt, c.format, c.file);
        EXPECT_EQ(im.stop, c.stop) << im.err;
        // A stop of 1 with an empty err in the table means that only the start of the message is
        // fixed: the wording after it is the loader's own.
        if (c.stop == 1 && c.err.empty()) {
            EXPECT_EQ(im.err.rfind("d6502trace: image.xex: xex: ", 0), 0u) << im.err;  // the loader's reason
            continue;
        }
        // A message need not end the run: the xex without --carve says something and still has
        // stop -1.
        EXPECT_EQ(im.err, c.err);
        // A run that ended has no image to look at.
        if (c.stop >= 0) continue;
        EXPECT_EQ(hex4(im.ld.img.org), hex4(c.org));
        EXPECT_EQ(im.ld.img.sys, c.sys);
        // The cases that get this far are raw, .prg and xex, so the format alone decides both
        // flags: a .prg keeps its bytes as they are, and only the xex is carved.
        EXPECT_EQ(im.ld.img.prg, c.format == fileformat::prg);
        EXPECT_EQ(im.carved, c.format == fileformat::xex);
    }
}

TEST(stageimage, sourcethatcannotholdtheimage) {
    // F000 leaves 1000 bytes up to and including FFFF, so 1001 is the smallest size that does not
    // fit.
    options opt = rawat(0xF000);
    opt.source = dialect::ca65;
    const imagemade past = makeimage(opt, fileformat::raw, bytes(0x1001, 0x60));
    EXPECT_EQ(past.stop, 1);
    EXPECT_EQ(past.err, "d6502trace: image.bin: runs past FFFF (4097 bytes from F000); assembler source cannot hold it: "
                        "give a slice that ends at FFFF\n");
    // Ending exactly at FFFF is allowed.
    EXPECT_EQ(makeimage(opt, fileformat::raw, bytes(0x1000, 0x60)).stop, -1);
    // The limit belongs to assembler source alone: without --source, the same 1001 bytes go on.
    opt.source.reset();
    EXPECT_EQ(makeimage(opt, fileformat::raw, bytes(0x1001, 0x60)).stop, -1);
}

TEST(stageimage, listingacontainer) {
    // A plain file has no programs to list: the run ends with the reason.
    const listed l = listing(named("image.bin"), fileformat::raw, {0x60});
    // Ended by a failure, so the reason is in err and out stays empty. Only the front of the
    // message is compared.
    EXPECT_EQ(l.stop, 1);
    EXPECT_EQ(l.out, "");
    EXPECT_EQ(l.err.rfind("d6502trace: image.bin: ", 0), 0u) << l.err;
}

TEST(stagegather, directivesofthefilesread) {
    // The image is 1000-10FF, the range that the messages below quote.
    const imagemade im = raw(0x1000, bytes(0x100, 0xEA));
    const image& img = im.ld.img;
    directivesread d;
    const std::string users = ";@ENTRY 1010\n;@CODE 3000-3001\n;@TABLE 10F0-1107 WORD\n;@INLINE 1020 ASCIIZ\n;@BOGUS\n";
    // The result of read is its messages; what it understood is added to d. The flag true marks a
    // user's file, for which directives that miss the image are said as well. The table is kept in
    // part: it starts inside at 10F0, and only the entries from 1100 on are lost.
    EXPECT_EQ(d.read("h.dat", users, true, img),
              "d6502trace: h.dat:2: ;@CODE 3000-3001: outside the image (1000-10FF); not used\n"
              "d6502trace: h.dat:3: ;@TABLE 10F0-1107: runs past the image (1000-10FF); the entries from 1100 on are not read\n"
              "d6502trace: h.dat:5: ;@BOGUS: not a directive (ENTRY, CODE, TABLE, INLINE, NORETURN, CPU)\n");
    // ASSERT, since the lines below index the first element. File and line are kept with the rule
    // so that analysis, which runs later, can still say where a rule without effect was written.
    ASSERT_EQ(d.userinlines.size(), 1u);
    EXPECT_EQ(d.userinlines[0].file, "h.dat");
    EXPECT_EQ(d.userinlines[0].line, 4u);
    EXPECT_EQ(d.userinlines[0].routine, 0x1020);
    // The machine's file names what most programs do not hold: only what cannot be read is said.
    EXPECT_EQ(d.read("c64.sym", ";@CODE 3000-3001\n;@INLINE 1030 HIBIT\n;@BOGUS\n", false, img),
              "d6502trace: c64.sym:3: ;@BOGUS: not a directive (ENTRY, CODE, TABLE, INLINE, NORETURN, CPU)\n");
    // Still one: the INLINE at 1030 came from the machine's file and is not counted as the user's.
    EXPECT_EQ(d.userinlines.size(), 1u);
    // The two reads add to the same lists. Here only the user's file had an ENTRY, while inlines
    // below has 1020 from the first file and 1030 from the second.
    EXPECT_EQ(d.said.entries, std::vector<std::uint16_t>{0x1010});
    // A CODE range outside the image is kept in the list even though the user was told it is not
    // used.
    EXPECT_EQ(d.said.code.size(), 2u);
    EXPECT_EQ(d.said.inlines.size(), 2u);
}

TEST(stagegather, thehintsfile) {
    const imagemade im = raw(0x1000, bytes(0x10, 0xEA));
    // An ORG that differs from the image's start ends the run, as the file's addresses would be
    // for other bytes. A bad label only costs a message. In the last case, lda.x becomes lda_x
    // first, so the later label that really is lda_x counts as a repeat and goes.
    struct { std::string text; int stop; std::string err; std::vector<std::string> labels; } const cases[] = {
        {"ORG 1000\nLABEL 1000 start\n", -1, "", {"start"}},
        {"ORG 2000\n", 1, "d6502trace: h.dat: its ORG 2000 is not the image's start 1000 (give -o)\n", {}},
        {"LABEL 1000 lda.x\nLABEL 1001 --\nLABEL 1002 lda_x\n", -1,
         "d6502trace: h.dat: LABEL 1000: the name `lda.x' is not an assembler name; used as `lda_x'\n"
         "d6502trace: h.dat: LABEL 1001: the name `--' has no letter or digit; left out\n"
         "d6502trace: h.dat: LABEL 1002: the name `lda_x' is given before; left out\n",
         {"lda_x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        options opt = rawat(0x1000);
        opt.hintfile = "h.dat";
        const files in = {{"h.dat", c.text}};
        const hintsread h = readhintfile(opt, &in, im.ld.img);
        EXPECT_EQ(h.stop, c.stop);
        EXPECT_EQ(h.err, c.err);
        // The text is handed back whole even when the run ends. Directives stand in the same file,
        // and gather reports them by line numbers that count from its first line.
        EXPECT_EQ(h.text, c.text);
        std::vector<std::string> labels;
        for (const lastruct& l : h.hint.labels) labels.push_back(l.label);
        // After a refused ORG the labels mean nothing, so they are compared only when the run goes
        // on.
        if (c.stop < 0) {
            EXPECT_EQ(labels, c.labels);
        }
    }
    options opt = rawat(0x1000);
    opt.hintfile = "none.dat";
    // A null map gives the same words as readinputs does for a name that its map lacks.
    const hintsread missing = readhintfile(opt, nullptr, im.ld.img);
    EXPECT_EQ(missing.stop, 1);
    EXPECT_EQ(missing.err, "d6502trace: none.dat: No such file or directory\n");
}

TEST(stagegather, theentries) {
    // A ROM at E000 whose vectors point into it: reset first, then NMI and IRQ.
    bytes rom(0x2000, 0xEA);
    const std::uint8_t vectors[] = {0x03, 0xE0, 0x00, 0xE0, 0x06, 0xE0};  // FFFA: NMI E003, RESET E000, IRQ E006
    // 2000 bytes from E000 end at FFFF, so the last six are FFFA-FFFF, each vector low byte first.
    std::copy(std::begin(vectors), std::end(vectors), rom.end() - 6);
    bytes outward = rom;
    outward[0x1FFC] = 0xFB, outward[0x1FFD] = 0xFF;  // RESET FFFB: among the vectors, no entry
    // A soft of -1 means no soft start. With one byte cut off, the ROM ends at FFFE and no vector
    // is taken, not even NMI or RESET, which are still whole. A SYS line rules out the soft start
    // even when its target is unusable. A .prg's soft start is its load address 0801 and not the
    // org 07FF, where the two address bytes lie; for the same reason a user's entry at 07FF is
    // ignored though the image's range includes it.
    struct { const char* what; options opt; imagemade im; std::vector<std::uint16_t> said; std::string entries; std::int32_t soft; std::string err; } const cases[] = {
        // The vectors name entries; code may still start at the first byte.
        {"vectors", rawat(0xE000), raw(0xE000, rom), {}, "E000 reset E003 nmi E006 irq", 0xE000, ""},
        {"a vector into the vectors", rawat(0xE000), raw(0xE000, outward), {}, "E003 nmi E006 irq", 0xE000, ""},
        {"vectors cut off", rawat(0xE000), raw(0xE000, bytes(rom.begin(), rom.end() - 1)), {}, "", 0xE000, ""},
        {"plain bytes", rawat(0x1000), raw(0x1000, {0x60}), {}, "", 0x1000, ""},
        {"a .prg with a SYS line", named("image.prg"), prg(0x0801, bytes(16, 0x60), 0x0805), {}, "0805 start", -1, ""},
        {"a .prg without one", named("image.prg"), prg(0x0801, bytes(16, 0x60)), {}, "", 0x0801, ""},
        {"a SYS line outside", named("image.prg"), prg(0x0801, bytes(16, 0x60), 0x0900), {}, "", -1,
         "d6502trace: image.prg: the SYS line's target 2304 (0900), outside the image (0801-0810); no entry taken from it\n"},
        {"a SYS line past FFFF", named("image.prg"), prg(0x0801, bytes(16, 0x60), 70000), {}, "", -1,
         "d6502trace: image.prg: the SYS line's target is beyond FFFF, outside the image (0801-0810); no entry taken from it\n"},
        {"the user's, each once", rawat(0x1000), raw(0x1000, bytes(16, 0x60)), {0x1005, 0x1003, 0x1005, 0x2000}, "1005 entry_1005 1003 entry_1003",
         0x1000, "d6502trace: entry 2000 is outside the image (1000-100F); ignored\n"},
        {"a .prg's load address is no entry", named("image.prg"), prg(0x0801, {0x60}), {0x07FF, 0x0801}, "0801 entry_0801", 0x0801,
         "d6502trace: entry 07FF is outside the image (07FF-0801); ignored\n"},
        {"nothing to analyse", named("image.prg"), prg(0x0801, {}), {}, "", -1,
         "d6502trace: image.prg: the image holds no bytes to analyse\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const entriesfound f = findentries(c.opt, c.im, c.said);
        // Order matters: reset comes before the lower vector NMI, and the user's entries stay as
        // given, 1005 before 1003, with the second 1005 dropped.
        EXPECT_EQ(addresses(f.entries), c.entries);
        // An address is never negative, so -1 can stand for the empty optional.
        EXPECT_EQ(f.softstart ? *f.softstart : -1, c.soft);
        EXPECT_EQ(f.err, c.err);
        // An entry that cannot be used is only reported; none of these cases ends the run, not
        // even an image without bytes.
        EXPECT_EQ(f.stop, -1);
    }
}

TEST(stagegather, aheadersentriesstandforthestart) {
    // A C64 cartridge at 8000 says where it starts: its cold and warm start, and no soft start.
    bytes cart = {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, '8', '0', 0x60, 0xEA, 0xEA, 0x60};
    // The header holds two addresses, low byte first: 8009 for the cold start and 800C for the
    // warm start. Both fall on an RTS in the bytes above, at offsets 9 and 12.
    options opt = named("cart.bin");
    opt.machine = findplatform("c64");
    entriesfound f = findentries(opt, raw(0x8000, cart), {});
    EXPECT_EQ(addresses(f.entries), "8009 coldstart 800C warmstart");
    EXPECT_FALSE(f.softstart);
    // A header's entry outside the image is said and left out.
    imagemade im = raw(0x2000, {0x60});
    // Filled in by hand as a loaded xex would be: one byte at 2000, so the run address 3000 misses
    // it and the init address hits it.
    im.format = fileformat::xex;
    im.carved = true;
    im.ld.entries = {{0x3000, "run"}, {0x2000, "init"}};
    f = findentries(named("image.xex"), im, {});
    EXPECT_EQ(addresses(f.entries), "2000 init");
    EXPECT_EQ(f.err, "d6502trace: image.xex: xex: its run address 3000 is outside the image; ignored\n");
    // One entry left from the header is enough to do without a soft start.
    EXPECT_FALSE(f.softstart);
}

TEST(stagegather, whattheanalysisisgiven) {
    gathered g;
    g.entries = {{0x1000, "start"}, {0x1010, "entry_1010"}};
    g.softstart = 0x1000;
    // Set as if a CPU directive had been read; it is the fallback that --cpu in the cases below
    // has to beat.
    g.directives.said.cpu = findcpu("65c02");
    g.directives.said.noreturn = {0x1020};
    // The braces zero the fields that are not set here, which would otherwise hold whatever was in
    // memory.
    dastruct region{};
    region.start = 0x1030, region.end = 0x103F, region.type = 1;
    g.hint.regions = {region};
    // An option beats the files, and the files beat the default: --cpu 6502x replaces the
    // directive's 65c02, and --text screen replaces the PETSCII that the C64 brings. Without a
    // machine or --text the text is ASCII.
    struct { const char* what; const char* cpu; const char* machine; std::optional<encoding> text; bool why; const char* wantcpu; encoding wanttext; } const cases[] = {
        {"the directives' CPU", nullptr, nullptr, std::nullopt, false, "65c02", encoding::ascii},
        {"--cpu wins", "6502x", nullptr, std::nullopt, true, "6502x", encoding::ascii},
        {"the machine's text", nullptr, "c64", std::nullopt, false, "65c02", encoding::petscii},
        {"--text wins", nullptr, "c64", encoding::screen, false, "65c02", encoding::screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options opt = rawat(0x1000);
        if (c.cpu) opt.cpu = findcpu(c.cpu);
        if (c.machine) opt.machine = findplatform(c.machine);
        opt.text = c.text;
        if (c.why) opt.why = {0x1000};
        const analysisinput in = analysisinputof(opt, g);
        EXPECT_EQ(std::string(in.cpu->name), c.wantcpu);
        EXPECT_EQ(static_cast<int>(in.text), static_cast<int>(c.wanttext));
        // Explanations are asked for by having any --why address, not by a flag of their own.
        EXPECT_EQ(in.explain, c.why);
        EXPECT_EQ(in.entries, (std::vector<std::uint16_t>{0x1000, 0x1010}));
        // The soft start is passed on in its own list, even where the same address is an entry
        // already.
        EXPECT_EQ(in.softentries, std::vector<std::uint16_t>{0x1000});
        EXPECT_EQ(in.noreturn, std::vector<std::uint16_t>{0x1020});
        ASSERT_EQ(in.fixed.size(), 1u);
        EXPECT_EQ(in.fixed[0].start, 0x1030);
        // The hints' region of type 1 reaches the analysis as a fixed range of text.
        EXPECT_TRUE(in.fixed[0].text);
    }
    // With neither --cpu nor a directive, the 6502 is taken.
    g.directives.said.cpu = nullptr;
    EXPECT_EQ(std::string(analysisinputof(rawat(0x1000), g).cpu->name), "6502");
}

TEST(stagegather, filesinorderuntiloneendstherun) {
    options opt = rawat(0x1000);
    opt.hintfile = "h.dat";
    opt.symbolfiles = {"a.sym", "b.sym"};
    opt.logfile = "run.log";
    // JSR 1005, two zero bytes, then the RTS at 1005 that a.sym calls print.
    const imagemade im = raw(0x1000, {0x20, 0x05, 0x10, 0x00, 0x00, 0x60});
    files in = {{"h.dat", "ORG 1000\n;@ENTRY 1000\n;@BOGUS\n"},
                {"a.sym", "al C:1005 .print\nnonsense\n;@CODE 2000-2001\n"},
                {"b.sym", "print = $1005\nother = $1003\n"},
                {"run.log", "1000\n"}};
    const gathered g = gather(opt, &in, "", im);
    EXPECT_EQ(g.stop, -1);
    EXPECT_EQ(g.err, "d6502trace: h.dat:3: ;@BOGUS: not a directive (ENTRY, CODE, TABLE, INLINE, NORETURN, CPU)\n"
                     "d6502trace: a.sym:2: not a label or equate: `nonsense'\n"
                     "d6502trace: a.sym:3: ;@CODE 2000-2001: outside the image (1000-1005); not used\n");
    // Symbols stay in the order read, 1005 before 1003. The print in b.sym has the name and
    // address that a.sym gave, so it is dropped without a message.
    EXPECT_EQ(addresses(g.symbols), "1005 print 1003 other");
    EXPECT_EQ(addresses(g.entries), "1000 entry_1000");
    // The entries a user asked for are kept apart as well as in g.entries; here the one ENTRY in
    // h.dat makes both lists.
    EXPECT_EQ(g.userentries, std::vector<std::uint16_t>{0x1000});
    EXPECT_EQ(g.log.starts, std::vector<std::uint16_t>{0x1000});
    // The input for the analysis is already made when gather returns, from the entries and the
    // log's starts.
    EXPECT_EQ(g.input.entries, std::vector<std::uint16_t>{0x1000});
    EXPECT_EQ(g.input.logstarts, std::vector<std::uint16_t>{0x1000});

    // A file that cannot be read ends the gathering there, after what the files before it said.
    in.erase("b.sym");
    const gathered cut = gather(opt, &in, "", im);
    EXPECT_EQ(cut.stop, 1);
    // Taking the text from its last mention of b.sym to the end also proves that nothing was said
    // after it.
    EXPECT_EQ(cut.err.substr(cut.err.rfind("d6502trace: b.sym")), "d6502trace: b.sym: No such file or directory\n");
    EXPECT_NE(cut.err.find("a.sym:2"), std::string::npos);
}

TEST(stageanalysis, theentriesused) {
    // LDA #$EA / RTS: 1001 is the LDA's operand, and a NOP of its own.
    const imagemade im = raw(0x1000, {0xA9, 0xEA, 0x60, 0x00, 0x00});
    // Code may start at 1000 in each case. The soft start gets the name start only if no entry is
    // there. With 1000 and 1001 both given, the LDA reached from 1000 covers 1000-1001, so 1001
    // would decode its operand EA as an instruction; it is dropped and named in the message.
    struct { const char* what; std::vector<std::uint16_t> user; std::string entries; std::string err; } const cases[] = {
        {"the first byte, where code may start, named start", {}, "1000 start", ""},
        {"the user's entry there keeps its name", {0x1000}, "1000 entry_1000", ""},
        {"an entry that the others reach inside an instruction", {0x1000, 0x1001}, "1000 entry_1000",
         "d6502trace: entry 1001 is inside the instruction at 1000, which the other entries reach; ignored\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gathered g;
        g.softstart = 0x1000;
        g.userentries = c.user;
        // Named the way findentries names a user's entry, such as entry_1000.
        for (std::uint16_t e : c.user) g.entries.push_back({e, "entry_" + hex4(e)});
        // Has to come after the entries and the soft start are in g, because the input is made
        // from what g holds at this point.
        g.input = analysisinputof(rawat(0x1000), g);
        const analysed a = analysis(im.ld.img, g);
        EXPECT_EQ(addresses(a.entries), c.entries);
        EXPECT_EQ(a.err, c.err);
    }
    // An inline rule for a routine that nothing calls and that is no code takes no effect; one for
    // code, or outside the image, is not said.
    gathered g;
    g.entries = {{0x1000, "entry_1000"}};
    g.userentries = {0x1000};
    // Three rules: 1003 is a zero byte that nothing reaches, 1002 is the RTS reached from 1000,
    // and 2000 lies outside the image. Only the first is expected from analysis. What read itself
    // returns is not looked at here.
    g.directives.read("h.dat", ";@INLINE 1003 ASCIIZ\n;@INLINE 1002 ASCIIZ\n;@INLINE 2000 ASCIIZ\n", true, im.ld.img);
    g.input = analysisinputof(rawat(0x1000), g);
    const analysed a = analysis(im.ld.img, g);
    EXPECT_EQ(a.err, "d6502trace: h.dat:1: ;@INLINE 1003: no routine is there (nothing calls it, and its bytes are not code); "
                     "the rule takes no effect\n");
}

TEST(stagelayout, thesummaryandwhatcouldnotbewritten) {
    options opt = rawat(0x1000);
    // The length is given because the image holds zero bytes, at which a plain C string would end.
    // LDA #$00 and RTS make 3 bytes of code, HELLO WORLD 11 of ASCII, and the closing zero is the
    // 1 of data: 15 together.
    const upto u = runupto(opt, std::string("\xA9\x00\x60" "HELLO WORLD\x00", 15));
    EXPECT_EQ(u.lo.summary, "15 bytes: code 3, data 1, ASCII 11; 2 regions, 1 labels, 0 comment lines; nothing cut; cpu 6502");
    EXPECT_EQ(u.lo.err, "");
    // rfind with position 0 can only match at the front, so this asks whether the text starts with
    // the ORG line.
    EXPECT_EQ(u.lo.lay.text.rfind("ORG 1000\n", 0), 0u) << u.lo.lay.text;
    // A hint's region outside the image is said with the image's name.
    hints hint = u.g.hint;
    dastruct region{};
    region.start = 0x3000, region.end = 0x3001;
    hint.regions = {region};
    // Only the hints differ from the first layout; the analysis is used again as it was.
    const laidout lo = layout(opt, u.im.ld.img, u.an.found, hint, u.an.entries, u.g.symbols);
    EXPECT_EQ(lo.err, "d6502trace: image.bin: the hints' region 3000-3001 is outside the image; left out\n");
}

TEST(stagelayout, tablesfullaresaidunlessthesourceiswritten) {
    // 1200 strings, each its own region, and a byte of data between them: more regions than d6502 takes.
    std::string image = "\x60";
    // The zero is added as a char, since inside a literal it would end the string. Each round adds
    // 6 bytes, so the image is 7201 bytes long and fits well below FFFF from 1000.
    for (int i = 0; i < 1200; ++i) image += std::string("TEXT", 4) + '\0' + '\xFF';
    options opt = rawat(0x1000);
    const upto u = runupto(opt, image);
    // ASSERT, because an empty cut would leave the searches below without anything to find.
    ASSERT_FALSE(u.lo.lay.cut.empty());
    EXPECT_NE(u.lo.summary.find("; cut to fit d6502's tables: " + u.lo.lay.cut + "; cpu 6502"), std::string::npos) << u.lo.summary;
    EXPECT_EQ(u.lo.err, "d6502trace: image.bin: more than d6502's tables take (999 entries each): cut " + u.lo.lay.cut + "\n");
    // The limit of 999 entries is that of d6502's tables. With assembler source asked for, the
    // same analysis is laid out without the message.
    opt.source = dialect::ca65;
    EXPECT_EQ(layout(opt, u.im.ld.img, u.an.found, u.g.hint, u.an.entries, u.g.symbols).err, "");
}

TEST(stagereport, statsandwhy) {
    options opt = rawat(0x1000);
    // Set before the stages run: the analysis is told to keep explanations only if there is a
    // --why address by then.
    opt.why = {0x1001, 0x3000};
    const upto u = runupto(opt, "\xEA\x60");
    // The answer is a chain from the entry down to the address asked about: the NOP at 1000 is an
    // entry and runs on into the RTS at 1001. An address outside the image gets one line and no
    // chain.
    EXPECT_EQ(report(opt, u.im.ld.img, u.an.found, u.lo, u.an.entries, u.g.log),
              "d6502trace: image.bin: why 1001: the data file has it as code; read as 6502 code\n"
              "d6502trace: image.bin:   1000: an instruction, by an entry point at 1000; an entry\n"
              "d6502trace: image.bin:   1001: an instruction, by an entry point at 1000\n"
              "d6502trace: image.bin: why 3000: outside the image\n");
    // From here on only the statistics are asked for, so the next comparisons hold no why lines.
    opt.why.clear();
    opt.stats = true;
    EXPECT_EQ(report(opt, u.im.ld.img, u.an.found, u.lo, u.an.entries, u.g.log),
              "d6502trace: image.bin: " + u.lo.summary + "\nd6502trace: image.bin: entries: 1000 start\n");
    // An empty list of entries is spelled out as none instead of leaving the line blank.
    EXPECT_EQ(report(opt, u.im.ld.img, u.an.found, u.lo, {}, u.g.log),
              "d6502trace: image.bin: " + u.lo.summary + "\nd6502trace: image.bin: entries: none\n");
}

TEST(stageoutputs, thefilesbesidethedatafile) {
    const options opt = rawat(0x1000);
    // JSR 1004, RTS, and the called RTS at 1004.
    const upto u = runupto(opt, "\x20\x04\x10\x60\x60");
    // The data file is the layout's text with one comment line in front that names the image.
    EXPECT_EQ(datafiletext(opt, u.lo.lay), "; d6502trace: image.bin\n" + u.lo.lay.text);
    EXPECT_NE(maptext(opt, u.im.ld.img, u.lo, u.an.entries).find("image.bin: " + u.lo.summary), std::string::npos);
    // Labels rise by address; two names of one address keep their order.
    EXPECT_EQ(vicelabels({{0x2000, "b"}, {0x1000, "a"}, {0x2000, "c"}}), "al C:1000 .a\nal C:2000 .b\nal C:2000 .c\n");

    std::map<std::string, std::string> written;
    // Given a map, the text is stored there under the file's name and the run goes on.
    const outcome kept = writeoutput(&written, "m.svg", "text");
    EXPECT_EQ(kept.stop, -1);
    EXPECT_EQ(written, (std::map<std::string, std::string>{{"m.svg", "text"}}));
    // Without a map the write is a real one, and it fails as the directory is not there. The
    // message adds that no data file was written, because this failure ends the run.
    const outcome lost = writeoutput(nullptr, "/nonexistent/dir/m.svg", "text");
    EXPECT_EQ(lost.stop, 1);
    EXPECT_EQ(lost.err, "d6502trace: /nonexistent/dir/m.svg: No such file or directory; no data file written\n");
}

TEST(stageoutputs, thesourcenameswhatitrebuilds) {
    // For a plain image the output is the name without its directory and with .rebuilt before the
    // extension, so a build does not write over the original: dir/game.bin gives game.rebuilt.bin.
    // The dot that starts .hidden is not taken for an extension. A carved image takes the
    // extension of what was carved, as in tape.prg from tape.t64.
    struct { const char* name; fileformat format; bool carved; const char* title; const char* output; } const cases[] = {
        {"dir/game.bin", fileformat::raw, false, "dir/game.bin", "game.rebuilt.bin"},
        {"game", fileformat::raw, false, "game", "game.rebuilt"},
        {".hidden", fileformat::raw, false, ".hidden", ".hidden.rebuilt"},
        {"tape.t64", fileformat::t64, true, "the program taken out of tape.t64", "tape.prg"},
        // A container whose layout cannot be told (here none) is rebuilt as the image carved out of it.
        {"game.xex", fileformat::xex, true, "the image carved out of game.xex", "game.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options opt = named(c.name);
        opt.source = dialect::ca65;
        imagemade im = raw(0x1000, {0x60});
        im.format = c.format;
        im.carved = c.carved;
        gathered g;
        // No entries and no soft start are set: only the names in the source's text are tested,
        // not its code.
        g.input = analysisinputof(opt, g);
        const analysed an = analysis(im.ld.img, g);
        const laidout lo = layout(opt, im.ld.img, an.found, g.hint, an.entries, g.symbols);
        // The empty third argument is what leaves the container's layout untold for the last case.
        const sourcemade s = sourcefile(opt, im, {}, an.found, lo, g.hint, g.symbols);
        // Unlike the -1 of the other stages, 0 ends the run here as a success, with the source in
        // out.
        EXPECT_EQ(s.stop, 0);
        EXPECT_NE(s.out.find(c.title), std::string::npos) << s.out.substr(0, 400);
        EXPECT_NE(s.out.find(c.output), std::string::npos) << s.out.substr(0, 400);
    }
}
