// What each byte of an image became in the data file: set by the layout, drawn by the map.
#pragma once

namespace d6502 {

enum class byteclass : unsigned char { outside, code, data, ascii, header };

}  // namespace d6502
