// --why: what the analysis decided at an address and the evidence that decided it, as text.
#pragma once

#include <cstdint>
#include <string>

#include "trace/analysis/analysis.h"
#include "trace/formats/image.h"
#include "trace/layout/layout.h"

namespace d6502 {

// Lines (each ending in a newline, without the program's name) about addr and the bytes around it.
std::string explain(const image& img, const traceresult& found, const layoutresult& lay, std::uint16_t addr);

}  // namespace d6502
