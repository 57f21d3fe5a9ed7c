// Data regions dumped as rows, end-of-line comments and comment lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "d6502/listing.h"
#include "d6502/records.h"
#include "d6502/rows.h"

namespace d6502 {

// How every message about an annotation that could not be placed begins: a comment, a comment line,
// or a data region that the listing passed (the driver's).
inline constexpr std::string_view missedprefix = "Error: missed";

// Dumps region curdata from the byte opcode, just read, to the region's end. Prints every row but
// the last, which it leaves in out, moves curdata past the region and sets diddata. Returns the
// number of bytes dumped less 2.
std::int32_t dumpdata(std::int16_t opcode, std::int16_t& curdata, std::int16_t numdata, instream& fp,
                      std::int16_t& curcomm, std::int16_t numcomm, std::int16_t& curcommline,
                      std::int16_t numcommline);

// Attaches to out the comments up to address line + numoperands - 1 (at most FFFF) and reports
// those that were passed. May print out and start it again; the caller prints the last line.
void docomment(std::uint16_t line, std::int16_t& curcomm, std::int16_t numcomm, std::int32_t numoperands);

// Prints the comment lines of address line - 1 and reports those that were passed.
void docommline(std::uint16_t line, std::int16_t& curcommline, std::int16_t numcommline);

}  // namespace d6502
