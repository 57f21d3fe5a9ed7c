// What the tests and the fuzz target share: whole runs in process or of a built program, and the
// small text utilities that make their failures readable. No test framework in here.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct runresult {
    int status;
    std::string out, err;
};

// One whole run in process: the image, and the data file when datatext is set, come from memory.
runresult runwith(std::initializer_list<const char*> args, std::string_view image,
                  const std::string_view* datatext = nullptr);
// One whole run in process that opens its files by name, as the program does.
runresult runfiles(std::initializer_list<const char*> args);

// A run of a built program in directory dir. Standard output goes to stdoutpath when it is set (and
// is then not collected), appended to when append is set; with merged, standard error goes to the
// same file as standard output, so that the order of the two can be seen. status is the exit status,
// or 128 + the signal that ended it.
struct spawnoptions {
    std::string dir = ".";
    std::string stdoutpath;
    bool append = false;
    bool merged = false;
    bool closed = false;  // standard output closed; nothing is collected from it
};
runresult runprogram(const std::string& path, const std::vector<std::string>& argv, const spawnoptions& opt = {});

std::string readfile(const std::string& path);
void writefile(const std::string& path, std::string_view bytes);

// The first line of a listing by which d6502 says that it did not take datafile whole (a message of
// the data file's reader, or an annotation missed), or empty when there is none. A label's line that
// only looks like one, as a label may be named "Too many labels", is not taken for one.
std::string_view firstreadermessage(std::string_view listing, std::string_view datafile);

// What a reader of the listing that d6502 made of an image of imagesize bytes with datafile (one
// that d6502trace wrote) finds wrong, or empty: the listing's ORG is not the file's, a region's first
// row does not start at the region's start, a region runs past the image, the "***" lines are not
// one per COMMENTLINE, a COMMENT's text is missing, a reader message stands in it, or an address that
// starts a line is not preceded by its first name.
std::string listingproblem(std::string_view listing, std::string_view datafile, std::size_t imagesize);

// How often what occurs in text, not overlapping.
std::size_t times(std::string_view text, std::string_view what);
std::string hex4(unsigned v);  // "%04X" of the low 16 bits
// The first line where two long texts differ; a whole listing in a failure message helps nobody.
std::string firstdifference(const std::string& want, const std::string& got);

// Files written for one test, removed when it ends.
class scratchfiles {
public:
    std::string write(const std::string& name, std::string_view bytes);
    ~scratchfiles();

private:
    std::vector<std::string> paths;
};

}  // namespace testsupport
