// The records and the state that every part of one run shares.
#pragma once

#include <cstdint>

namespace d6502 {

using UBYTE = std::uint8_t;

constexpr int tablesize = 999;  // entries of each annotation table

// One named address.
struct lastruct {
    std::uint16_t lab;
    char label[40];  // at most 39 characters and the terminating zero
};

// One DATA or ASCII region, start..end inclusive.
struct dastruct {
    std::uint16_t start, end;
    std::uint16_t per_line;  // items per row as written; 0 when the line gives none
    std::int16_t type;       // 0 DATA, anything else ASCII
};

// One end-of-line comment or comment line.
struct castruct {
    std::uint16_t comline;
    char comment[80];  // at most 79 characters and the terminating zero
};

// Address of the next input byte. Set once from the start address, then advanced only by
// getbyte, one step per call, also at the end of the input.
extern std::uint16_t count;

// Set by dumpdata when out holds the last row of a region; cleared by the listing loop.
extern int diddata;

// Filled by readdatafile before the header is printed; read-only afterwards.
extern lastruct* labarray;
extern dastruct* dataarray;
extern castruct* commarray;
extern castruct* commlinearray;
extern std::int16_t numlab;

}  // namespace d6502
