#include "d6502/annot.h"
#include "d6502/listing.h"

namespace d6502 {

namespace {
// A DATA item is "%02X " of the byte as a 16-bit value, so the end of the input shows as FFFF.
void appenditem(bool ascii, std::int16_t byte) {
    if (ascii) {
        if (byte != 0) appendchar(static_cast<char>(byte));  // a zero byte adds nothing but still counts
    } else if (byte < 0) {
        appendtext("FFFF ");
    } else {
        appendhex2(static_cast<unsigned>(byte));
        appendchar(' ');
    }
}
}  // namespace

std::int32_t dumpdata(std::int16_t opcode, std::int16_t& curdata, std::int16_t numdata, instream& fp,
                      std::int16_t& curcomm, std::int16_t numcomm, std::int16_t& curcommline,
                      std::int16_t numcommline) {
    const dastruct& region = dataarray[curdata];
    const bool ascii = region.type != 0;
    const std::int32_t numoperands = static_cast<std::uint16_t>(region.end - (count - 1)) + 1;
    const std::int32_t pnum = itemsperrow(ascii, region.per_line);
    appenditem(ascii, opcode);

    std::int32_t numchars = 0;
    for (std::int32_t k = 1; k < numoperands; ++k) {
        if (++numchars == pnum) {
            const auto rowline = static_cast<std::uint16_t>(count - (pnum - 1));
            docomment(rowline, curcomm, numcomm, pnum - 1);
            docommline(rowline, curcommline, numcommline);
            printline();
            appendhex4(count);
            appendtext(": ");
            numchars = 0;
        }
        appenditem(ascii, getbyte(fp));
    }
    if (curdata < numdata) ++curdata;
    diddata = 1;
    return numoperands - 2;
}

}  // namespace d6502
