// d6502trace --source: the names each assembler takes, text in its three codes, and whole runs that
// show the forms an image needs to come back byte for byte (the assemblers themselves are run by
// sourcerun.sh).
#include "trace/source/source.h"

#include <gtest/gtest.h>

#include <map>

#include "trace/cli/tracer.h"

using namespace d6502;
using namespace std::string_literals;

namespace {

const char* dialectword(dialect d) { return d == dialect::ca65 ? "ca65" : d == dialect::acme ? "acme" : "64tass"; }

}  // namespace

TEST(sourcenames, eachruleineachdialect) {
    constexpr dialect ca65 = dialect::ca65, acme = dialect::acme, tass = dialect::tass;
    struct { dialect d; const char* name; std::set<std::string> taken; const char* want; } const cases[] = {
        {ca65, "print", {}, "print"},
        {ca65, "lda", {}, "_lda"},             // a mnemonic, in any case
        {acme, "LDA", {}, "_LDA"},
        {tass, "Lda", {}, "Lda_"},             // a leading '_' would make it local in 64tass
        {ca65, "X", {}, "_X"},                 // the registers
        {acme, "y", {}, "_y"},
        {tass, "a", {}, "a_"},
        {ca65, "z", {}, "_z"},                 // ca65's address-size prefix z:
        {acme, "z", {}, "z"},
        {acme, "mod", {}, "_mod"},             // acme's operators are words
        {ca65, "mod", {}, "mod"},
        {ca65, "@loop", {}, "_loop"},          // local-label characters of each dialect
        {acme, ".loop", {}, "_loop"},
        {tass, "_loop", {}, "loop"},
        {tass, "__BSS_RUN__", {}, "BSS_RUN__"},
        {ca65, "_loop", {}, "_loop"},
        {ca65, "1st", {}, "_1st"},             // a leading digit
        {tass, "1st", {}, "n1st"},
        {acme, "my-name", {}, "my_name"},
        {ca65, "--", {}, "name__"},            // nothing that says what it is
        {tass, "__", {}, "name"},
        {ca65, "sub_1000", {"sub_1000"}, "sub_1000_2"},  // a clash with a generated name
        {ca65, "sub_1000", {"sub_1000", "sub_1000_2"}, "sub_1000_3"},
        {tass, "Loop", {"loop"}, "Loop_2"},    // 64tass ignores case
        {ca65, "Loop", {"loop"}, "Loop"},
        {tass, "_loop", {"loop"}, "loop_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(dialectword(c.d)) + " " + c.name);
        const std::string got = fixname(c.d, c.name, c.taken);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(dialectname(c.d, got));
        EXPECT_EQ(dialectname(c.d, c.name), fixname(c.d, c.name, {}) == c.name);
    }
}

// A name the dialect does not take is said as every message shows outside text: a backslash doubled,
// so that a name of the characters a\x01 and one of a and the byte 01 read apart.
TEST(sourcenames, changednameshownasmessagesshowtext) {
    image img;
    img.org = 0x1000;
    img.bytes = {0x20, 0x04, 0x10, 0x60, 0x60};  // JSR 1004 / RTS / 1004: RTS
    analysisinput ain;
    ain.entries = {0x1000};
    const traceresult found = analyse(img, ain);
    const hints hint;
    struct { const char* raw; const char* shown; } const cases[] = {
        {"a\\b", "a\\\\b"},
        {"a\\x01", "a\\\\x01"},
        {"a\x01", "a\\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::vector<namedaddress> imported{{0x1004, c.raw}};
        const layoutresult lay = makelayout({img, found, hint, {}, imported});
        const sourceresult src = writesource(dialect::ca65, {img, found, lay, hint, imported, "image.bin", "image.bin", {}});
        EXPECT_EQ(src.warnings.rfind("the name `"s + c.shown + "' ", 0), 0u) << src.warnings;
    }
}

// The mnemonics of the CPU in the dialect, its aliases among them, are no names; the 6502's source
// keeps them. 64tass takes a mnemonic as a label, but the writer keeps one rule for all three.
TEST(sourcenames, themnemonicsofthecpu) {
    constexpr dialect ca65 = dialect::ca65, acme = dialect::acme, tass = dialect::tass;
    struct { dialect d; const char* cpu; const char* name; const char* want; } const cases[] = {
        {ca65, "6502x", "lax", "_lax"},   {ca65, "6502", "lax", "lax"},     {ca65, "6502x", "axs", "_axs"},
        {acme, "6502x", "dop", "_dop"},   {acme, "6502x", "sbx", "_sbx"},   {tass, "6502x", "isb", "isb_"},
        {ca65, "65c02", "bra", "_bra"},   {ca65, "65c02", "ina", "_ina"},   {acme, "65c02", "Stz", "_Stz"},
        {acme, "65c02", "rmb3", "rmb3"},  {acme, "r65c02", "rmb3", "_rmb3"}, {ca65, "r65c02", "BBS7", "_BBS7"},
        {ca65, "r65c02", "wai", "_wai"},  {acme, "r65c02", "wai", "wai"},   {acme, "w65c02", "stp", "_stp"},
        {tass, "w65c02", "phx", "phx_"},  {tass, "6502", "phx", "phx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(dialectword(c.d)) + " " + c.cpu + " " + c.name);
        const cpuset& cpu = *findcpu(c.cpu);
        const std::string got = fixname(c.d, c.name, {}, cpu);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(dialectname(c.d, got, cpu));
        EXPECT_EQ(dialectname(c.d, c.name, cpu), got == c.name);
    }
}

TEST(sourcetext, encodingsanddirectives) {
    const std::vector<std::uint8_t> petscii = {0xC8, 0x45, 0x4C, 0x4C, 0x4F, 0x2C, 0x20, 0xD7, 0x4F, 0x52, 0x4C, 0x44};
    const std::vector<std::uint8_t> screen = {0x08, 0x09, 0x20, 0x14, 0x08, 0x05, 0x12, 0x05, 0x00};
    const std::vector<std::uint8_t> quoted = {'s', 'a', 'y', ' ', '"', 'a', '\\', 'b', '"'};
    const std::vector<std::uint8_t> high = {'A', 'B', 0x80, 'C', 0xFF};
    const std::vector<std::uint8_t> petend = {0xC8, 0x49, 0x0D, 0x00};
    std::vector<std::uint8_t> longtext(40, 'x');
    struct { dialect d; textcode code; const std::vector<std::uint8_t>& bytes; std::vector<std::string> want; } const cases[] = {
        {dialect::ca65, textcode::petscii, petscii, {"pettext \"Hello, World\""}},
        {dialect::acme, textcode::petscii, petscii, {"!pet \"Hello, World\""}},
        {dialect::tass, textcode::petscii, petscii, {".enc \"petscii\"", ".text \"Hello, World\"", ".enc \"none\""}},
        // 00 is '@' in screen codes, but it ends strings: it stays a number only where no character gives it.
        {dialect::ca65, textcode::screen, screen, {"scrtext \"hi there@\""}},
        {dialect::acme, textcode::screen, screen, {"!scr \"hi there@\""}},
        {dialect::tass, textcode::screen, screen, {".enc \"screen\"", ".text \"HI THERE@\"", ".enc \"none\""}},
        {dialect::ca65, textcode::ascii, quoted, {".byte \"say \", $22, \"a\\b\", $22"}},
        {dialect::acme, textcode::ascii, quoted, {"!text \"say \\\"a\\\\b\\\"\""}},
        {dialect::tass, textcode::ascii, quoted, {".text \"say \"\"a\\b\"\"\""}},
        {dialect::ca65, textcode::ascii, high, {".byte \"AB\", $80, \"C\", $FF"}},
        {dialect::acme, textcode::ascii, high, {"!text \"AB\", $80, \"C\", $FF"}},
        {dialect::tass, textcode::ascii, high, {".text \"AB\", $80, \"C\", $FF"}},
        // ca65's macros take one string: the bytes around it get lines of their own.
        {dialect::ca65, textcode::petscii, petend, {"pettext \"Hi\"", ".byte $0D, $00"}},
        {dialect::acme, textcode::petscii, petend, {"!pet \"Hi\", $0D, $00"}},
        {dialect::acme, textcode::ascii, longtext,
         {"!text \"" + std::string(32, 'x') + "\"", "!text \"" + std::string(8, 'x') + "\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(dialectword(c.d)) + " " + c.want.front());
        EXPECT_EQ(textlines(c.d, c.code, c.bytes), c.want);
    }
}

namespace {

traceio sourcerun(std::vector<std::string> args, const std::string& image, const std::string& symbols = {}) {
    static std::map<std::string, std::string> files;
    files = {{"image.bin", image}, {"names.sym", symbols}};
    traceio io;
    io.files = &files;
    args.insert(args.begin(), "d6502trace");
    if (!symbols.empty()) args.insert(args.end(), {"-s", "names.sym"});
    args.push_back("image.bin");
    io.err += "status " + std::to_string(tracerun(args, io)) + "\n";
    return io;
}

}  // namespace

// LDA $0012 (absolute), STA $FB, a store into the operand of the next LDA #, RTS: the forced
// absolute form, the zero-page name the symbols give, and a name inside an instruction.
TEST(sourcerun, formsthatkeepthebytes) {
    const std::string image = "\xAD\x12\x00\x85\xFB\x8D\x09\x10\xA9\x00\x60"s;
    const std::string symbols = "ptr = $FB\nunused = $C000\n";
    struct { const char* dialect; std::vector<std::string> lines; } const cases[] = {
        {"ca65", {".setcpu \"6502\"", ".org $1000", "        lda a:$0012", "        sta ptr", "        sta dat_1009"}},
        {"acme", {"!cpu 6502", "* = $1000", "        lda+2 $0012", "        sta ptr"}},
        {"64tass", {".cpu \"6502\"", "* = $1000", "        lda @w $0012", "        sta ptr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect);
        const traceio io = sourcerun({"--source", c.dialect, "-o", "1000"}, image, symbols);
        EXPECT_EQ(io.err, "status 0\n");
        for (const std::string& l : c.lines) EXPECT_NE(io.out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << io.out;
        EXPECT_NE(io.out.find("\nptr = $FB                               ; written at $1003\n"), std::string::npos) << io.out;
        EXPECT_NE(io.out.find("\ndat_1009 = * + 1                        ; written at $1005\n        lda #$00\n"),
                  std::string::npos) << io.out;
        EXPECT_EQ(io.out.find("unused"), std::string::npos) << "an equate that no operand shows";
    }
}

// A label of the image in zero page that an instruction names before it is defined: forced to zero
// page in every dialect (64tass would take the absolute form where the label ends up past 00FF).
TEST(sourcerun, zeropagelabelsforced) {
    // 0010: LDA $18 / STA $18,X / LDX $18,Y / RTS, a byte, 0018: data that all three use
    std::string image = "\xA5\x18\x95\x18\xB6\x18\x60";
    image += std::string(0x18 - 0x17, '\x60') + "\x01";
    struct { const char* dialect; const char* lda; const char* sta; const char* ldx; } const cases[] = {
        {"ca65", "lda z:dat_0018", "sta z:dat_0018,x", "ldx z:dat_0018,y"},
        {"acme", "lda+1 dat_0018", "sta+1 dat_0018,x", "ldx+1 dat_0018,y"},
        {"64tass", "lda @b dat_0018", "sta @b dat_0018,x", "ldx @b dat_0018,y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect);
        const traceio io = sourcerun({"--source", c.dialect, "-o", "0010"}, image);
        EXPECT_EQ(io.err, "status 0\n");
        for (const char* l : {c.lda, c.sta, c.ldx})
            EXPECT_NE(io.out.find(std::string("        ") + l + "\n"), std::string::npos) << l << "\n" << io.out;
    }
}

// --cpu: the dialect's directive for the CPU, its names and syntax for the instructions beyond the
// 6502's, and bytes where it builds another opcode: NOP $1000 (5C, unused on the CMOS parts) keeps
// its operand as a name.
TEST(sourcerun, othercpus) {
    // BBR3 $12,+0 / SMB5 $34 / LDA ($12) / NOP $1000 / JMP ($0300,X)
    const std::string cmos = "\x3F\x12\x00\xD7\x34\xB2\x12\x5C\x00\x10\x7C\x00\x03"s;
    // SBX #5 / LAX $1000,Y / ISC $12 / NOP $1000,X / RTS
    const std::string nmos = "\xCB\x05\xBF\x00\x10\xE7\x12\x1C\x00\x10\x60"s;
    const std::vector<std::string> cmosbytes = {"        .byte $5C                       ; NOP $1000", "        .word start",
                                                "        jmp ($0300,x)"};
    struct { const char* dialect; const char* cpu; const std::string& image; std::vector<std::string> lines; } const cases[] = {
        {"ca65", "r65c02", cmos, {".setcpu \"65C02\"", "        bbr3 $12,loc_1003", "        smb5 $34", "        lda ($12)"}},
        {"acme", "r65c02", cmos, {"!cpu r65c02", "        bbr3 $12,loc_1003", "        smb5 $34",
                                  "        !byte $5C                       ; NOP $1000", "        !word start"}},
        {"64tass", "r65c02", cmos, {".cpu \"r65c02\"", "        bbr 3,$12,loc_1003", "        smb 5,$34"}},
        {"ca65", "w65c02", cmos, {".setcpu \"65C02\""}},
        {"64tass", "w65c02", cmos, {".cpu \"w65c02\""}},
        {"ca65", "65c02", nmos.substr(10), {".setcpu \"65SC02\""}},
        {"acme", "65c02", nmos.substr(10), {"!cpu 65c02"}},
        {"ca65", "6502x", nmos, {".setcpu \"6502X\"", "        axs #$05", "        lax start,y", "        isc $12", "        nop start,x"}},
        {"acme", "6502x", nmos, {"!cpu 6510", "        sbx #$05", "        isc $12"}},
        {"64tass", "6502x", nmos, {".cpu \"6502i\"", "        sbx #$05", "        isb $12", "        nop start,x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialect) + " " + c.cpu);
        const traceio io = sourcerun({"--source", c.dialect, "--cpu", c.cpu, "-o", "1000"}, c.image);
        EXPECT_EQ(io.err, "status 0\n");
        std::vector<std::string> lines = c.lines;
        if (c.image == cmos && std::string(c.dialect) != "acme") lines.insert(lines.end(), cmosbytes.begin(), cmosbytes.end());
        for (const std::string& l : lines) EXPECT_NE(io.out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << io.out;
    }
}

TEST(sourcerun, refused) {
    struct { std::vector<std::string> args; int status; const char* message; } const cases[] = {
        {{"--source", "nasm"}, 2, "d6502trace: --source: `nasm' is not ca65, acme or 64tass\n"},
        {{"--source="}, 2, "d6502trace: --source: `' is not ca65, acme or 64tass\n"},
        {{"--source", "acme", "-o", "FFF8"}, 1,
         "d6502trace: image.bin: runs past FFFF (11 bytes from FFF8); assembler source cannot hold it: give a "
         "slice that ends at FFFF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const traceio io = sourcerun(c.args, "\xAD\x12\x00\x85\xFB\x8D\x09\x10\xA9\x00\x60"s);
        EXPECT_EQ(io.out, "");
        EXPECT_EQ(io.err.rfind(c.message, 0), 0u) << io.err;
        EXPECT_NE(io.err.find("status " + std::to_string(c.status) + "\n"), std::string::npos) << io.err;
    }
}

// Names that a dialect does not take are changed the same way everywhere they stand, and said so.
TEST(sourcerun, changednamessaid) {
    // JSR 1004 / RTS / 1004: LDA 1008 / RTS / 1008: data, named by the hints' and the symbols' names.
    const std::string image = "\x20\x04\x10\x60\xAD\x08\x10\x60\x2A"s;
    std::map<std::string, std::string> files = {{"image.bin", image}, {"names.sym", "_value = $1008\n"},
                                                {"hints.dat", "LABEL 1004 lda\n"}};
    traceio io;
    io.files = &files;
    const int status = tracerun({"d6502trace", "--source", "64tass", "-o", "1000", "-s", "names.sym", "-d", "hints.dat",
                                 "image.bin"}, io);
    EXPECT_EQ(status, 0);
    // The hints' name is cleaned for the data file first (a mnemonic is no name there), then for 64tass.
    EXPECT_EQ(io.err,
              "d6502trace: hints.dat: LABEL 1004: the name `lda' is not an assembler name; used as `_lda'\n"
              "d6502trace: image.bin: the name `_lda' starts as a local label does in 64tass source: written `lda_'\n"
              "d6502trace: image.bin: the name `_value' starts as a local label does in 64tass source: written `value'\n");
    for (const char* l : {"        jsr lda_\n", "\nlda_:", "        lda value\n", "\nvalue:"})
        EXPECT_NE(io.out.find(l), std::string::npos) << l << "\n" << io.out;
}

// Found by the fuzzer: an instruction without an operand as the image's last byte was read past.
TEST(sourcerun, rtsasthelastbyte) {
    const std::string image = "\x01\x08\x0B\x08\x0A\x00\x9E" "2061" "\x00\x00\x00\xA9\x41\x20\xD2\xFF\x60"s;
    std::map<std::string, std::string> files = {{"image.prg", image}};
    traceio io;
    io.files = &files;
    EXPECT_EQ(tracerun({"d6502trace", "--source", "ca65", "image.prg"}, io), 0);
    EXPECT_EQ(io.err, "");
    EXPECT_NE(io.out.find("\nstart:\n        lda #$41\n        jsr $FFD2\n        rts\n"), std::string::npos) << io.out;
}

// More routines than d6502's 999 names: the data file is cut, the source keeps every one.
TEST(sourcerun, nottablebound) {
    constexpr int routines = 1100;
    std::string image;
    const int base = 0x1000, first = base + 3 * routines + 1;
    for (int k = 0; k < routines; ++k) image += {'\x20', static_cast<char>((first + k) & 0xFF), static_cast<char>((first + k) >> 8)};
    image += std::string(routines + 1, '\x60');
    const traceio data = sourcerun({"-o", "1000"}, image);
    EXPECT_NE(data.err.find("more than d6502's tables take (999 entries each): cut"), std::string::npos) << data.err;
    const traceio src = sourcerun({"--source", "acme", "-o", "1000"}, image);
    EXPECT_EQ(src.err, "status 0\n");
    std::size_t labels = 0, calls = 0;
    for (std::size_t at = 0; (at = src.out.find("\nsub_", at)) != std::string::npos; ++at) ++labels;
    for (std::size_t at = 0; (at = src.out.find("        jsr sub_", at)) != std::string::npos; ++at) ++calls;
    EXPECT_EQ(labels, static_cast<std::size_t>(routines));
    EXPECT_EQ(calls, static_cast<std::size_t>(routines));
}

// Words that would be a table of addresses minus one if FFFF + 1 were 0000: no assembler takes
// start-1 for FFFF, so they stay bytes.
TEST(sourcerun, nominusonebelowzero) {
    // 0000: LDA $0003 / JMP $0000, then FF FF 02 00.
    const traceio io = sourcerun({"--source", "ca65"}, "\xAD\x03\x00\x4C\x00\x00\xFF\xFF\x02\x00"s);
    EXPECT_EQ(io.err, "status 0\n");
    EXPECT_NE(io.out.find("\n        .byte $FF, $FF, $02, $00\n"), std::string::npos) << io.out;
}

// Which numbers become names: each case an image at 1000 with the lines its acme source must hold
// and the texts it must not.
TEST(sourcerun, addressesandnumbers) {
    struct {
        const char* what;
        std::string image;
        std::string symbols;
        std::vector<std::string> lines;
        std::vector<std::string> never;
        const char* entry = nullptr;
    } const cases[] = {
        {"halves stored into a pointer", "\xA9\x0C\x85\xFB\xA9\x10\x85\xFC\x60\x00\x00\x00HI\x00"s, "",
         {"        lda #<dat_100C", "        lda #>dat_100C", "dat_100C:                               ; address loaded at $1000"}, {}},
        {"a constant pair passed to a routine, the value the image's start", "\xA9\x00\xA0\x10\x20\xD2\xFF\x60"s, "",
         {"        lda #$00", "        ldy #$10"}, {"#<", "#>"}},
        {"Y loaded before A for a routine: a count, not the high half", "\xA0\x10\xA9\x0C\x20\x0C\x10\x60\x00\x00\x00\x00\x60"s, "",
         {"        ldy #$10", "        lda #$0C"}, {"#<", "#>"}},
        {"a variable just past the end", "\xA9\x01\x8D\x0A\x10\xEE\x0A\x10\x60"s, "",
         {"var_100A = progend + 1                  ; written at $1002; changed at $1005", "        sta var_100A",
          "progend:                                ; the end of the image: the memory after it moves with the program"},
         {"$100A"}},
        {"a placeholder that the code writes, beside the machine's names",
         "\xA9\x34\x8D\x0C\x10\xA9\x12\x8D\x0D\x10\xEA\x4C\xFF\xFF"s + std::string(20, '\0'), "irqvec = $FFFE\ntop = $FFFF\n",
         {"        jmp $FFFF", "dat_100C = * + 1                        ; written at $1002", "        !fill 20, $00"},
         {"irqvec", "top", "#<", "!byte $00"}},
        {"an index added to both halves, the low half folded into Y",
         "\xA5\x10\x18\x69\x24\xA8\x8A\x69\x10\xAA\x98\x85\xFB\x86\xFC\xA0\x00\xB1\xFB\x60"
         "\xA5\x11\x85\xFB\xA9\x00\x18\x69\x10\x85\xFC\xA0\x2A\xB1\xFB\x60"s + std::string(12, '\x07'), "",
         {"        adc #<dat_1024", "        adc #>dat_1024", "        adc #>dat_102A", "        ldy #<dat_102A"}, {}, "1014"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--source", "acme", "-o", "1000"};
        if (c.entry) args.insert(args.end(), {"-e", c.entry});
        const traceio io = sourcerun(args, c.image, c.symbols);
        EXPECT_EQ(io.err, "status 0\n");
        for (const std::string& l : c.lines) EXPECT_NE(io.out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << io.out;
        for (const std::string& n : c.never) EXPECT_EQ(io.out.find(n), std::string::npos) << n << "\n" << io.out;
    }
}

// Halves of an address that meet away from their loads: through an index, through the C stack's
// pointer, across a loop, by a subtraction, by an add to an index; and words of data that point at
// records of one size or at strings the text rules leave as bytes.
TEST(sourcerun, addressesthatmeetapart) {
    struct {
        const char* what;
        std::string image;
        std::vector<std::string> lines;
    } const cases[] = {
        {"stored by one index into two bytes", "\xA2\x00\xA9\x10\x9D\x20\x10\xA9\x10\x9D\x21\x10\x60\x00\x00\x00HI\x00"s,
         {"        lda #<dat_1010", "        lda #>dat_1010"}},
        {"stored through (zp),y, then iny", "\xA0\x00\xA9\x10\x91\xFB\xC8\xA9\x10\x91\xFB\x60\x00\x00\x00\x00HI\x00"s,
         {"        lda #<dat_1010", "        lda #>dat_1010"}},
        {"into a pointer, a loop between", "\xA9\x14\x85\xFB\xA2\x03\xCA\xD0\xFD\xA9\x10\x85\xFC\xA0\x00\xB1\xFB\x60\x00\x00HI\x00"s,
         {"        lda #<dat_1014", "        lda #>dat_1014"}},
        {"a base subtracted", "\xA5\x10\xA6\x11\x38\xE9\x10\x48\x8A\xE9\x10\xAA\x68\x60\x00\x00HI\x00"s,
         {"        sbc #<dat_1010", "        sbc #>dat_1010"}},
        {"a routine's pair, the first variable right after the image", "\xA9\x08\xA2\x10\x20\xD2\xFF\x60"s,
         {"        lda #<var_1008", "        ldx #>var_1008", "var_1008 = progend                      ; address loaded at $1000"}},
        {"an index added to the pair", "\xA9\x10\xA2\x10\x18\x65\x10\x90\x01\xE8\x4C\x00\x20\x00\x00\x00" "HI\x00"s,
         {"        lda #<dat_1010", "        ldx #>dat_1010"}},
        {"words at records of one size", "\xAD\x01\x10\x60\x00\x10\x10\x13\x10\x16\x10\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09"s,
         {"        !word dat_1010, dat_1013, dat_1016"}},
        {"words at one place of records of five bytes", "\x60\x10\x10\x07\x01\x02\x13\x10\x05\x03\x04\x16\x10\x09\x05\x06" "AB\x00" "CD\x00" "EF\x00"s,
         {"        !word dat_1010", "        !word dat_1013", "        !word dat_1016", "        !byte $07, $01, $02"}},
        {"a split table the code reads, with a hole and a routine twice",
         "\xB9\x10\x10\x85\xFB\xB9\x14\x10\x85\xFC\x6C\xFB\x00\x60\x60\x60\x0D\xFF\x0E\x0D\x10\xFF\x10\x10"s,
         {"        !byte <sub_100D", "        !byte $FF", "        !byte <sub_100E, <sub_100D", "        !byte >sub_100E, >sub_100D"}},
        {"records of a byte and a routine's address less one", "\x20\x10\x10\x20\x11\x10\x20\x12\x10\x60\x00\x00\x00\x00\x00\x00\x60\x60\x60\x01\x0F\x10\x02\x10\x10\x03\x11\x10"s,
         {"        !word sub_1010-1", "        !word sub_1011-1", "        !word sub_1012-1"}},
        {"words at strings with tabs", "\xA2\x00\xBD\x09\x10\xBC\x0A\x10\x60\x0F\x10\x13\x10\x17\x10" "A\tB\x00" "C\tD\x00" "E\tF\x00"s,
         {"        !word dat_100F, dat_1013, dat_1017"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const traceio io = sourcerun({"--source", "acme", "-o", "1000"}, c.image, "");
        EXPECT_EQ(io.err, "status 0\n");
        for (const std::string& l : c.lines) EXPECT_NE(io.out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << io.out;
    }
}

// Strings the text rules find are text in every dialect: the tab, line feed and end mark of a C
// string as numbers in the string's line, mixed-case PETSCII in the form that keeps its codes.
TEST(sourcerun, stringswithcontrols) {
    const std::string ascii = "\xA9\x07\xA0\x10\x4C\xD2\xFF" "Hi,\tworld.\n"s + '\0';
    const std::string petscii = "\x01\x08\xA9\x08\xA0\x08\x4C\xD2\xFF\xC8\x45\x4C\x4C\x4F\x2C\x20\x57\x4F\x52\x4C\x44\x0D\x00"s;
    struct {
        const char* dialect;
        std::vector<std::string> asciilines, petsciilines;
    } const cases[] = {
        {"acme", {"        !text \"Hi,\", $09, \"world.\", $0A, $00"}, {"        !pet \"Hello, world\", $0D, $00"}},
        {"ca65", {"        .byte \"Hi,\", $09, \"world.\", $0A, $00"}, {"        pettext \"Hello, world\"", "        .byte $0D, $00"}},
        {"64tass", {"        .text \"Hi,\", $09, \"world.\", $0A, $00"},
         {"        .enc \"petscii\"", "        .text \"Hello, world\", $0D, $00", "        .enc \"none\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect);
        traceio io = sourcerun({"--source", c.dialect, "-o", "1000"}, ascii);
        EXPECT_EQ(io.err, "status 0\n");
        for (const std::string& l : c.asciilines) EXPECT_NE(io.out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << io.out;
        io = sourcerun({"--source", c.dialect, "--prg"}, petscii);
        EXPECT_EQ(io.err, "status 0\n");
        for (const std::string& l : c.petsciilines) EXPECT_NE(io.out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << io.out;
    }
}
