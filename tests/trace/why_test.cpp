// --why's text called directly on a trace result and a layout built by hand: what it says of the
// address asked about and of the ones around it, and which of them it leaves out.
#include "trace/cli/why.h"

#include <gtest/gtest.h>

#include <string>

using namespace d6502;

namespace {

// 32 bytes at 1000, the layout's classes all code but for an ASCII region 1010-101F of the hints.
struct explained {
    image img;
    traceresult found;
    layoutresult lay;
    explained() {
        img.org = 0x1000;
        img.bytes.assign(32, 0xEA);
        found.cells.assign(65536, cell::unknown);
        found.refs.assign(65536, 0);
        found.why.assign(65536, whyrecord{});
        lay.classes.assign(32, byteclass::code);
        for (std::uint32_t off = 16; off < 32; ++off) lay.classes[off] = byteclass::ascii;
        lay.regions = {{0x1010, 0x101F, 16, true, true}};
    }
};

}  // namespace

TEST(explain, theaddressandtheevidencearoundit) {
    explained e;
    e.found.cells[0x1000] = cell::code;
    e.found.why[0x1000] = {reason::entry, 0x1000};
    e.found.refs[0x1000] = refentry | refjsr;
    e.found.cells[0x1001] = cell::operand;
    // A candidate at 1004 that failed where 1000's instruction is.
    e.found.why[0x1004].last = verdict::overlap;
    e.found.why[0x1004].lastwhy = reason::immpair;
    e.found.why[0x1004].lastfrom = 0x1020;
    e.found.why[0x1004].lastat = 0x1000;
    // One taken by the evidence that made it code says nothing more; by other evidence, it does.
    e.found.cells[0x1006] = cell::code;
    e.found.why[0x1006] = {reason::table, 0x1010, verdict::taken, reason::table, 0x1010, 0};
    e.found.cells[0x1007] = cell::code;
    e.found.why[0x1007] = {reason::entry, 0x1000, verdict::taken, reason::afterend, 0x1006, 0};
    // Nothing is said of 1009, which has no record; 100C's failure names no place.
    e.found.why[0x100C].last = verdict::istext;
    e.found.why[0x100C].lastwhy = reason::wordrun;
    e.found.why[0x100C].lastfrom = 0x1018;
    EXPECT_EQ(explain(e.img, e.found, e.lay, 0x1004),
              "why 1004: the data file has it as code; read as 6502 code\n"
              "  1000: an instruction, by an entry point at 1000; an entry, called\n"
              "  1004: not reached; tried as code from an address loaded as two immediates at 1020: runs into known code off "
              "its instruction starts, or into data at 1000 (an instruction, by an entry point at 1000)\n"
              "  1006: an instruction, by an address table read by the code at 1010\n"
              "  1007: an instruction, by an entry point at 1000; tried as code from plausible code after the end of a routine "
              "or table at 1006: taken as code\n"
              "  100C: not reached; tried as code from a run of addresses in the data at 1018: reads as text\n");
}

TEST(explain, regionsandtheimagesends) {
    explained e;
    e.found.cells[0x1015] = cell::text;
    // Only the address asked about is said when nothing around it has a record; the window stops at
    // the image's end.
    EXPECT_EQ(explain(e.img, e.found, e.lay, 0x101C),
              "why 101C: the data file has it as ASCII (ASCII 1010-101F, from the hints); read as 6502 code\n"
              "  101C: not reached\n");
    EXPECT_EQ(explain(e.img, e.found, e.lay, 0x2000), "why 2000: outside the image\n");
    // A failure at a place outside the image says the place alone.
    e.found.why[0x101F].last = verdict::invalid;
    e.found.why[0x101F].lastwhy = reason::afterend;
    e.found.why[0x101F].lastfrom = 0x101E;
    e.found.why[0x101F].lastat = 0x1020;
    EXPECT_EQ(explain(e.img, e.found, e.lay, 0x101F),
              "why 101F: the data file has it as ASCII (ASCII 1010-101F, from the hints); read as 6502 code\n"
              "  101F: not reached; tried as code from plausible code after the end of a routine or table at 101E: runs "
              "into a byte that is no instruction or out of the image at 1020\n");
}
