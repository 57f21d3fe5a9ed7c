#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/map/classes.h"

namespace d6502 {
struct mapregion {            // a routine or a data/ASCII region with its name, for the labels
    std::uint16_t start;
    std::uint32_t size;       // bytes, >= 1
    std::string name;         // may come from a user's file: escape it
    bool routine;             // true: a routine (code); false: a data or ASCII region
};
struct mapinput {
    std::vector<byteclass> classes;        // 65536 entries, indexed by address; outside for bytes not in the image
    std::vector<std::uint16_t> entries;    // entry points
    std::vector<std::uint16_t> routines;   // routine starts (JSR targets and the like)
    std::vector<mapregion> regions;        // candidates for the names written on the map
    std::string title;                     // the --stats summary line
};
// The SVG document of the map: one row per 256-byte page that holds any byte of the image.
// What a reader of the document can count on:
// - every byte of a row is drawn by exactly one cell element, a <path> whose class attribute is the
//   byteclass's name (code, data, ascii, header, outside) and whose data-bytes attribute is the number of
//   bytes it draws; no other element carries those class names;
// - a cell's <title> is its addresses then what they are, e.g. "C010-C03F code" for a run of eight bytes
//   or more, or "C000 C002-C004 data" for the shorter runs of one class in a row, which share one cell;
// - the markers are one <path class="entry"> and one <path class="routine">, each with data-count, the
//   number of distinct marked addresses on the rows shown;
// - a region's name, where it fits, is a <text class="name">.
// Entries missing from classes (a shorter vector) count as outside.
std::string writemap(const mapinput& in);
// Escapes & < > " ' for XML text and attribute values; also drops bytes that XML 1.0 forbids (control bytes other than tab, LF, CR) and replaces bytes 80-FF that do not form valid UTF-8 with '?', so that the document stays well-formed whatever a name holds.
// U+FFFE and U+FFFF, which XML forbids as well, become '?' too.
std::string xmlescape(std::string_view text);
// What the messages call a class, from the map's one table of the classes: "code", "the load address".
const char* classword(byteclass c);
}
