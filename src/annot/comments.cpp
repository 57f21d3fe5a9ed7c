#include "d6502/annot.h"
#include "d6502/line.h"

namespace d6502 {

void placecomments(std::uint16_t line, std::int16_t& curcomm, std::int16_t numcomm, std::int32_t numoperands) {
    // Without wrap-around: near address 0 nothing counts as missed.
    while (curcomm < numcomm && std::int32_t{commarray[curcomm].comline} + numoperands < std::int32_t{line} - 1) {
        printmsg("Error: missed a comment at %X, line=%X\n", unsigned{commarray[curcomm].comline}, unsigned{line});
        ++curcomm;
    }
    const auto top = static_cast<std::uint16_t>(line + numoperands - 1);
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

void placecommlines(std::uint16_t line, std::int16_t& curcommline, std::int16_t numcommline) {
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
