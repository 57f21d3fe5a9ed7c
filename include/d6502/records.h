// The records and the state that every part of one run shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace d6502 {

using UBYTE = std::uint8_t;

constexpr int tablesize = 999;  // entries of each annotation table

// Items per row of a region as the listing applies the count a DATA or ASCII line gives: DATA 1 to 24,
// ASCII 1 to 70; no count, or one outside, gets the default.
constexpr std::uint16_t maxdataitems = 24, defaultdataitems = 16, maxasciiitems = 70, defaultasciiitems = 32;
constexpr std::uint16_t itemsperrow(bool ascii, std::uint16_t count) {
    const std::uint16_t most = ascii ? maxasciiitems : maxdataitems;
    return count >= 1 && count <= most ? count : ascii ? defaultasciiitems : defaultdataitems;
}

// One named address.
struct lastruct {
    std::uint16_t lab;
    char label[40];  // at most 39 characters and the terminating zero
};
constexpr std::size_t maxlabel = sizeof(lastruct::label) - 1;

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
constexpr std::size_t maxcomment = sizeof(castruct::comment) - 1;

// What one run changes of the shared state, with its value at the start of a run. resetrecords()
// puts it back in one assignment, so a member added here cannot be left out.
struct sharedstate {
    std::uint16_t count = 0;
    int diddata = 0;
    std::int16_t numlab = 0;
};
extern sharedstate shared;

// Address of the next input byte. Set once from the start address, then advanced only by the input
// reader (getbyte, getoperands), one step per byte, also past the end of the input.
inline std::uint16_t& count = shared.count;
// Set by dumpdata when out holds the last row of a region; cleared by the listing loop.
inline int& diddata = shared.diddata;
// Labels in labarray; grown only by putlabel.
inline std::int16_t& numlab = shared.numlab;

// Obtained by mallocarrays, released by freearrays; filled by readdatafile before the header is
// printed and read-only afterwards.
extern lastruct* labarray;
extern dastruct* dataarray;
extern castruct* commarray;
extern castruct* commlinearray;

// Obtains the four tables; on a failure releases what it got and returns false.
bool mallocarrays();
void freearrays();  // safe to call when nothing was obtained
// How the table storage is obtained; tests swap it to see the failure path.
extern void* (*tableallocator)(std::size_t);

// Adds a label at index num, its name cut to 39 characters: the one way into labarray.
void putlabel(std::int16_t& num, std::uint16_t lab, std::string_view name);

// The records' part of a run's reset: the tables released and the shared state as at the start.
void resetrecords();

}  // namespace d6502
