// Runs a called routine on a model of the 6502 to see where it sends its caller back to: routines
// that read their arguments from the bytes after the JSR move the return address past them.
#pragma once

#include <cstdint>

#include "trace/image.h"

namespace d6502 {

// Where the caller goes on after the JSR at site: site + 3 for a plain routine, further on for one
// that skips inline data, -1 when the run does not tell (too long, leaves the image, hits a byte
// that is not an instruction). Memory outside the image reads as 0; calls out of the image are
// taken as returning at once.
std::int32_t returnpoint(const image& img, std::uint16_t site);

}  // namespace d6502
