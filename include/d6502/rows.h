// The rows of a data region, as the listing dumps them: the rule that says where a comment line can
// stand inside one. Owned by the annotation part (dumpdata follows it); d6502trace places its comment
// lines by it.
#pragma once

#include <cstdint>

namespace d6502 {

// True when the byte offset bytes into a region of len bytes, items to a row, starts a row above
// which the listing prints the comment lines of its address: the first row and every row that a row
// break completes. The last row of several is ended by the region's end, not by a break, so a comment
// line there is missed.
constexpr bool startsline(std::uint32_t offset, std::uint32_t len, std::uint32_t items) {
    if (offset % items != 0) return false;
    const std::uint32_t rows = (len + items - 1) / items;
    return offset == 0 || offset / items + 1 < rows;
}

}  // namespace d6502
