// One run of d6502trace in stages, each a function of what the stages before it gave: the inputs
// read, the image made of them, the analysis's input gathered from the other files, the analysis,
// the layout, and each output. A stage says its messages in the order the run shows them, and a
// stage that ends the run says with which exit status.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/analysis/analysis.h"
#include "trace/directives/directives.h"
#include "trace/directives/hints.h"
#include "trace/formats/image.h"
#include "trace/layout/layout.h"
#include "trace/log/log.h"
#include "trace/names/symbols.h"
#include "trace/platforms/platforms.h"
#include "trace/source/source.h"
#include "trace/text/text.h"

namespace d6502 {

struct options {
    std::optional<std::uint16_t> org;
    std::vector<std::uint16_t> entries, why;
    std::optional<fileformat> format;  // none: by the content and the name
    std::vector<std::string> symbolfiles;
    std::string hintfile, mapfile, imagefile, carvefile, labelfile, logfile;
    loadchoice choice;
    const platform* machine = nullptr;
    std::optional<encoding> text;
    std::optional<dialect> source;
    const cpuset* cpu = nullptr;  // none: the platform's, else the 6502
    bool stats = false, check = false, help = false, version = false, list = false, platformlist = false, cpulist = false;
};

// Where the run's files are read from: the disk when null, else this map by name (tests, the fuzzer).
using filesource = const std::map<std::string, std::string>*;

// What a stage said, and whether the run ends with it.
struct outcome {
    std::string err;  // lines for standard error, in order
    int stop = -1;    // the exit status when the run ends here, else -1
};

// Shows text in a message without letting control bytes reach the terminal.
std::string shown(std::string_view text);

// The image file's name as messages show it, and the start of a message about the image.
std::string imagename(const options& opt);
std::string imageprefix(const options& opt);

// The inputs read first: where the machine's file is, no output over an input, the image file's bytes.
struct inputread : outcome {
    std::vector<std::uint8_t> file;
    std::string platformfile;  // the machine's symbol file; empty without a machine or a directory of them
};
inputread readinputs(const options& opt, filesource files);

// The file's format: as the options say, else by its content and name.
fileformat formatof(const options& opt, const std::vector<std::uint8_t>& file);

// --list: the programs of a .t64 or .d64 (out), always ending the run.
struct listed : outcome {
    std::string out;
};
listed listing(const options& opt, fileformat format, const std::vector<std::uint8_t>& file);

// The image taken out of the file and placed at its address, with its SYS line.
struct imagemade : outcome {
    loaded ld;
    fileformat format = fileformat::raw;
    bool carved = false;  // taken out of a container: neither plain bytes nor a .prg
};
imagemade makeimage(const options& opt, fileformat format, const std::vector<std::uint8_t>& file);

// A user's ;@INLINE rule, said again after the analysis when no routine is there.
struct inlinesaid {
    std::string file;
    std::size_t line;
    std::uint16_t routine;
};

// The directives of the files read so far; read adds those of one file and returns its messages.
// Those of the user's files that cannot take effect in img are said as problems of their lines; the
// machine's file (users false) names routines of every program, most of them in none.
struct directivesread {
    directives said;
    std::vector<inlinesaid> userinlines;
    std::string read(const std::string& file, const std::string& text, bool users, const image& img);
};

// The -d file: its hints, names made assembler names, and its text for the directives.
struct hintsread : outcome {
    hints hint;
    std::string text;
};
hintsread readhintfile(const options& opt, filesource files, const image& img);

// The entries: the header's and the machine's, the 6502's vectors, the SYS line or the image's first
// byte (softstart), then the user's (-e and the directives' entries, each once, in userentries).
struct entriesfound : outcome {
    std::vector<namedaddress> entries;
    std::optional<std::uint16_t> softstart;  // where code may start, if its bytes bear it out
    std::vector<std::uint16_t> userentries;
};
entriesfound findentries(const options& opt, const imagemade& im, const std::vector<std::uint16_t>& saidentries);

// Everything the analysis reads besides the image.
struct gathered : outcome {
    hints hint;
    directivesread directives;
    std::vector<symbol> symbols;  // the user's files', then the machine's
    std::vector<namedaddress> entries;
    std::optional<std::uint16_t> softstart;
    std::vector<std::uint16_t> userentries;
    runlog log;
    analysisinput input;
};
gathered gather(const options& opt, filesource files, const std::string& platformfile, const imagemade& im);

// The analysis's input from what was gathered (all but the input itself).
analysisinput analysisinputof(const options& opt, const gathered& g);

// The text encoding tried first: --text's, else the machine's, else ASCII.
encoding textof(const options& opt);

// The analysis, with what it says of the user's rules and entries; entries are the ones used, the
// image's first byte named start when it became code.
struct analysed : outcome {
    traceresult found;
    std::vector<namedaddress> entries;
};
analysed analysis(const image& img, const gathered& g);

// The layout and the summary line of it that --stats and the map's title show.
struct laidout : outcome {
    layoutresult lay;
    std::string summary;
};
laidout layout(const options& opt, const image& img, const traceresult& found, const hints& hint,
               const std::vector<namedaddress>& entries, const std::vector<symbol>& symbols);

// --stats and --why, as lines for standard error.
std::string report(const options& opt, const image& img, const traceresult& found, const laidout& lo,
                   const std::vector<namedaddress>& entries, const runlog& log);

// The outputs. The map, with the run's summary as its title.
std::string maptext(const options& opt, const image& img, const laidout& lo, const std::vector<namedaddress>& entries);
// The names as a label file for an emulator's monitor, in rising order of address.
std::string vicelabels(std::vector<namedaddress> labels);
// The data file, under a line that names the image.
std::string datafiletext(const options& opt, const layoutresult& lay);
// --source (out), with its --check; it always ends the run.
struct sourcemade : outcome {
    std::string out;
};
sourcemade sourcefile(const options& opt, const imagemade& im, const std::vector<std::uint8_t>& file,
                      const traceresult& found, const laidout& lo, const hints& hint, const std::vector<symbol>& symbols);

// Writes text to path, or into written when it is set; the run ends (1) when the file cannot be written.
outcome writeoutput(std::map<std::string, std::string>* written, const std::string& path, const std::string& text);

}  // namespace d6502
