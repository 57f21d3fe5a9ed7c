// Turns what the analysis found into a data file that d6502 takes whole: regions that tile the image
// at line starts, one name an address, comment lines naming each routine's callers, all within the
// limits of d6502's tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace/addresses/addresses.h"
#include "trace/analysis/analysis.h"
#include "trace/map/classes.h"
#include "trace/map/map.h"
#include "trace/names/names.h"
#include "trace/directives/hints.h"
#include "trace/formats/image.h"
#include "trace/text/text.h"

namespace d6502 {

struct layoutinput {
    const image& img;
    const traceresult& found;
    const hints& hint;
    std::vector<namedaddress> entries;   // the entries and the names they get
    std::vector<namedaddress> imported;  // from symbol files, in the order read
    encoding text = encoding::ascii;     // the machine's, tried first
};


struct layoutregion {
    std::uint16_t start, end;
    std::uint16_t perline;
    bool ascii;
    bool fixed;  // from the hints
};

// A string that the text rules found, by offset in the image: the source writes it as text.
struct stringpiece {
    std::uint32_t from, to;  // to exclusive
    encoding enc;
    std::string shown;  // as the data file's comment reads
};

struct layoutresult {
    std::string text;      // the data file
    std::string warnings;  // lines for standard error, without the program's name
    std::vector<byteclass> classes;  // by offset in the image
    std::vector<layoutregion> regions;
    std::vector<stringpiece> strings;  // ascending, before d6502's limits join any regions
    std::vector<namedaddress> labels;
    std::vector<std::uint16_t> routines;  // starts of called code in the image
    std::vector<mapregion> extents;       // the named regions and routines, as the map draws them
    addressmap addresses;                 // which operands and data words are addresses of the program
    std::uint32_t codebytes = 0, databytes = 0, asciibytes = 0;
    std::size_t commentlines = 0, comments = 0;
    std::string cut;  // what did not fit, or empty
};

layoutresult makelayout(const layoutinput& in);

// What gives an address its made name.
enum class namedby : std::uint8_t {
    refs,             // the references to it (refbits); a read names it before a branch does
    refsbranchfirst,  // the same with a branch before a read, as the source names what the layout left
    value,            // a value of the program stands for it: it is named by its class alone
};
struct madename {
    const char* prefix;  // nullptr for no name
    int rank;            // which names the layout keeps first when its table is full: 1 first
};
// The one rule of the made names' prefixes, for the layout and the source: sub_ (1) for a routine
// (called, or code that a pointer or an entry leads to), loc_ (2) for code jumped to, txt_ or dat_
// (3) for text or other bytes that are read, loc_ (4) for a branch target; by value, var_ outside
// the image, else loc_, txt_ or dat_ (3). code and text are the class of its bytes as the caller
// sees it; inside matters by value alone.
madename nameprefix(namedby by, std::uint8_t refs, bool inside, bool code, bool text);

}  // namespace d6502
