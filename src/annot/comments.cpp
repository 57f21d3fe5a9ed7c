#include "d6502/annot.h"
#include "d6502/listing.h"

namespace d6502 {

void docomment(std::uint16_t line, std::int16_t& curcomm, std::int16_t numcomm, std::int32_t numoperands) {
    if (numcomm == 0 || curcomm >= numcomm) return;
    // Without wrap-around: near address 0 nothing counts as missed.
    while (curcomm < numcomm && std::int32_t{commarray[curcomm].comline} + numoperands < std::int32_t{line} - 1) {
        printmsg("Error: missed a comment at %X, line=%X\n", unsigned{commarray[curcomm].comline}, unsigned{line});
        ++curcomm;
    }
    // The window of an instruction that runs on from FFFF into 0000 ends at FFFF: its comments at
    // FFFE and FFFF are then placed, and those of 0000 wait for the line at 0000. A one-byte dump
    // at FFFF comes with line 0000 and numoperands 0, whose -1 is FFFF as well.
    const std::int32_t last = std::int32_t{line} + numoperands - 1;
    const auto top = static_cast<std::uint16_t>(last > 0xFFFF ? 0xFFFF : last);
    bool first_comment = true;
    while (curcomm < numcomm && commarray[curcomm].comline <= top) {
        if (!first_comment) printline();
        padto(commentcol);
        appendchar(';');
        appendtext(commarray[curcomm].comment);
        ++curcomm;
        first_comment = false;
    }
}

void docommline(std::uint16_t line, std::int16_t& curcommline, std::int16_t numcommline) {
    if (numcommline == 0 || curcommline >= numcommline) return;
    const auto first = static_cast<std::uint16_t>(line - 1);
    while (curcommline < numcommline && commlinearray[curcommline].comline < first) {
        printmsg("Error: missed a comment line at %X, line=%X\n", unsigned{commlinearray[curcommline].comline},
                 unsigned{line});
        ++curcommline;
    }
    bool didone = false;
    while (curcommline < numcommline && commlinearray[curcommline].comline == first) {
        if (!didone) printtext("\n");
        didone = true;
        printtext("*** ");
        printtext(commlinearray[curcommline].comment);
        printtext("\n");
        ++curcommline;
    }
}

}  // namespace d6502
