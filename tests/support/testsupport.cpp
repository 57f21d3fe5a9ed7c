/*
 * Runs d6502 for the tests, either in process with its output caught in strings or as a spawned
 * program whose output passes through scratch files, and checks the listings it makes. The checks
 * cut listing and data file into string views without copying, so the caller's texts must outlive
 * them. listingproblem first asks firstreadermessage for a complaint, then collects what the data
 * file promises and looks for each item in the listing, returning the first failure as text. The
 * remaining helpers word failures and manage files.
 */
#include "testsupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "d6502/annot.h"
#include "d6502/datafile.h"
#include "d6502/driver.h"

namespace testsupport {

namespace {
unsigned spawned = 0;  // names the scratch files of each run
}

// io holds pointers to image and to the strings in r, so these must stay in place until run
// returns. The argument list has no closing null pointer as a real argv has; its size is the only
// bound.
runresult runwith(std::initializer_list<const char*> args, std::string_view image, const std::string_view* datatext) {
    runresult r{};
    d6502::runio io;
    io.image = &image;
    io.datatext = datatext;
    io.stdouttext = &r.out;
    io.stderrtext = &r.err;
    r.status = d6502::run(static_cast<int>(args.size()), args.begin(), io);
    d6502::resetrun();
    return r;
}

runresult runfiles(std::initializer_list<const char*> args) {
    runresult r{};
    d6502::runio io;
    io.stdouttext = &r.out;
    io.stderrtext = &r.err;
    r.status = d6502::run(static_cast<int>(args.size()), args.begin(), io);
    d6502::resetrun();
    return r;
}

std::string readfile(const std::string& path) {
    // A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writefile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

runresult runprogram(const std::string& path, const std::vector<std::string>& argv, const spawnoptions& opt) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side apart, and the counter separates
    // the runs within one.
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++spawned);
    const std::string outpath = opt.stdoutpath.empty() ? (fs::temp_directory_path() / ("d6502-out-" + tag)).string()
                                                       : opt.stdoutpath;
    const std::string errpath = (fs::temp_directory_path() / ("d6502-err-" + tag)).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so after this a relative stdoutpath is
    // resolved in opt.dir.
    posix_spawn_file_actions_addchdir_np(&actions, opt.dir.c_str());
    if (opt.closed) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outpath.c_str(),
                                         O_WRONLY | O_CREAT | (opt.append ? O_APPEND : O_TRUNC), 0644);
    }
    if (opt.merged) {
        // Has to follow the opening of descriptor 1, or standard error would go to the standard
        // output inherited from the test.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // posix_spawn wants writable char pointers, so the arguments are copied. cargv points into the
    // copies, which must not change until the spawn. The first element is the program's own name,
    // as nothing is put before it.
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // The -1 remains when the program cannot be spawned or waited for.
    runresult r{-1, {}, {}};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, cargv.data(), environ) == 0) {
        int wstatus = 0;
        if (waitpid(pid, &wstatus, 0) == pid) {
            // A program ended by signal 11 gives 139.
            r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    // The program has ended by now, so the file is complete. A file the caller named is left in
    // place and not read.
    if (opt.stdoutpath.empty() && !opt.closed) {
        r.out = readfile(outpath);
        fs::remove(outpath);
    }
    if (!opt.merged) {
        r.err = readfile(errpath);
        fs::remove(errpath);
    }
    return r;
}

namespace {

// Whether datafile has a LABEL line for name; names run to the end of the line.
bool haslabel(std::string_view datafile, std::string_view name) {
    while (!datafile.empty()) {
        const std::size_t nl = datafile.find('\n');
        std::string_view l = datafile.substr(0, nl);
        // Without the test for npos the last line would loop for ever, as npos + 1 is 0 and
        // nothing would be removed.
        datafile.remove_prefix(nl == std::string_view::npos ? datafile.size() : nl + 1);
        if (!l.starts_with("LABEL ")) continue;
        l.remove_prefix(6);
        // The first blank ends the address, and the name may hold more of them: "LABEL C000 Too
        // many labels" names "Too many labels".
        const std::size_t blank = l.find(' ');
        if (blank != std::string_view::npos && l.substr(blank + 1) == name) return true;
    }
    return false;
}

// The name of the label whose equate or label line l is, or empty.
std::string_view labelof(std::string_view l) {
    if (l.ends_with(':')) return l.substr(0, l.size() - 1);
    // " EQU $" and four digits are ten characters and must end the line. Searching from the right
    // leaves a name that contains " EQU $" itself whole.
    const std::size_t equ = l.rfind(" EQU $");
    if (equ != std::string_view::npos && equ + 10 == l.size()) return l.substr(0, equ);
    return {};
}

}  // namespace

// The result is a view into listing.
std::string_view firstreadermessage(std::string_view listing, std::string_view datafile) {
    while (!listing.empty()) {
        const std::size_t nl = listing.find('\n');
        const std::string_view l = listing.substr(0, nl);
        listing.remove_prefix(nl == std::string_view::npos ? listing.size() : nl + 1);
        bool message = l.starts_with(d6502::missedprefix);
        for (const d6502::readerform& f : d6502::readerforms) {
            if (f.kind == d6502::readunknown) message |= l.starts_with(std::string(f.listing) + " `");
            else if (f.kind == d6502::readduplicate) message |= l.starts_with(std::string(f.listing) + ": ");
            else message |= l == f.listing;
        }
        if (!message) continue;
        const std::string_view name = labelof(l);
        // A line shaped like a label is passed over only if the data file really defines that
        // name; otherwise it counts as a message.
        if (name.empty() || !haslabel(datafile, name)) return l;
    }
    return {};
}

namespace {

std::vector<std::string_view> linesof(std::string_view text) {
    // A newline at the end adds no empty last line, but blank lines in between are kept.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

// The four hex digits at the start of text, or -1.
long hexat(std::string_view text) {
    if (text.size() < 4) return -1;
    long v = 0;
    for (const char c : text.substr(0, 4)) {
        // Only capital digits count: "C000" is 49152, "c000" is -1.
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The address of a listing line that lists bytes (an instruction or a row), or -1.
long lineaddress(std::string_view l) {
    // Four digits alone are not enough, since a word may begin with them; a blank or colon must
    // follow.
    if (l.size() < 5 || (l[4] != ' ' && l[4] != ':')) return -1;
    return hexat(l);
}

}  // namespace

std::string listingproblem(std::string_view listing, std::string_view datafile, std::size_t imagesize) {
    if (const std::string_view m = firstreadermessage(listing, datafile); !m.empty())
        return "a reader message: " + std::string(m);
    long org = -1;
    std::size_t commentlines = 0;
    struct region { long start, end; };
    std::vector<region> regions;
    std::vector<std::string_view> comments;
    std::vector<std::pair<long, std::string_view>> labels;
    // The offsets follow from keyword, four-digit address and one separator: a label's name starts
    // at 6 + 4 + 1 = 11, a comment's text at 13. The min there keeps substr from throwing when a
    // comment ends right after its address. A region without an end gets -1 and is refused below.
    for (std::string_view l : linesof(datafile)) {
        if (l.starts_with("ORG ")) org = hexat(l.substr(4));
        else if (l.starts_with("COMMENTLINE ")) ++commentlines;
        else if (l.starts_with("COMMENT ") && l.size() >= 12) comments.push_back(l.substr(std::min<std::size_t>(13, l.size())));
        else if (l.starts_with("LABEL ") && l.size() > 11) labels.emplace_back(hexat(l.substr(6)), l.substr(11));
        else if (l.starts_with("DATA ") || l.starts_with("ASCII ")) {
            const std::string_view r = l.substr(l.find(' ') + 1);
            regions.push_back({hexat(r), r.size() > 5 ? hexat(r.substr(5)) : -1});
        }
    }
    if (org < 0) return "the data file has no ORG";
    std::vector<std::string_view> lines = linesof(listing);
    // The equates above the ORG line may look like lines that list bytes ("C000 EQU $C00C").
    const auto orgline = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with("ORG $"); });
    if (orgline == lines.end()) return "the listing has no ORG line";
    // "ORG $C000" is nine characters, so anything after the address is refused too.
    if (hexat(orgline->substr(5)) != org || orgline->size() != 9)
        return "the listing's " + std::string(*orgline) + " is not the file's ORG " + hex4(static_cast<unsigned>(org));
    lines.erase(lines.begin(), orgline + 1);
    std::size_t stars = 0;
    for (std::string_view l : lines) stars += l.starts_with("***");
    if (stars != commentlines)
        return std::to_string(stars) + " *** lines for " + std::to_string(commentlines) + " COMMENTLINE lines";
    for (const region& r : regions) {
        // hex4 keeps 16 bits, so a missing end of -1 shows as FFFF in the message.
        const std::string name = "the region " + hex4(static_cast<unsigned>(r.start)) + "-" + hex4(static_cast<unsigned>(r.end));
        if (r.start < 0 || r.end < r.start) return name + " is not a range";
        // The end is inclusive: with 16 bytes at C000, C00F is offset 15 and fits, C010 is 16 and
        // does not.
        if (static_cast<std::size_t>(r.end - org) >= imagesize || r.end < org) return name + " runs past the image";
        bool found = false;
        for (std::string_view l : lines) found = found || (lineaddress(l) == r.start && l[4] == ' ');
        if (!found) return name + " has no row that starts at its start";
    }
    for (std::string_view c : comments) {
        // The semicolon ties the text to a comment in the listing, but the search does not check
        // which address it stands at.
        const std::string wanted = ";" + std::string(c);
        bool found = false;
        for (std::string_view l : lines) found = found || l.find(wanted) != std::string_view::npos;
        if (!found) return "the comment `" + std::string(c) + "' is not in the listing";
    }
    // The label lines above each line that lists bytes: every name of its address must be there.
    std::vector<std::string_view> above;
    // above gathers the label names met since the last line that lists bytes. Lines without an
    // address leave it alone, so other text may stand between a label and its line.
    for (std::string_view l : lines) {
        // A label line, even one named like an address ("C000:"); a row always goes on after its colon.
        if (l.ends_with(':') && l.find(' ') == std::string_view::npos) {
            above.push_back(l.substr(0, l.size() - 1));
            continue;
        }
        const long a = lineaddress(l);
        if (a < 0) continue;
        // d6502 puts the first name of an address above its line, the others only in the equates.
        if (l[4] == ' ')
            for (const auto& [at, name] : labels)
                if (at == a) {
                    if (std::find(above.begin(), above.end(), name) == above.end())
                        return "the line at " + hex4(static_cast<unsigned>(a)) + " has no label `" + std::string(name) + "' above it";
                    // labels keeps the data file's order, so the first match is the address's
                    // first name and the rest are not asked for.
                    break;
                }
        // Cleared even for lines that were not checked, so that a label counts only for the next
        // line with an address.
        above.clear();
    }
    return {};
}

std::size_t times(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    // Searching goes on behind each match, so "aa" occurs once in "aaa". what must not be empty,
    // or the search would never move on.
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

std::string firstdifference(const std::string& want, const std::string& got) {
    std::size_t at = 0, line = 1;
    while (at < want.size() && at < got.size() && want[at] == got[at]) line += want[at++] == '\n';
    auto lineat = [](const std::string& s, std::size_t pos) {
        // Looks back from pos - 1, because a newline at pos ends this line and does not start it;
        // pos 0 is set apart since the subtraction would wrap.
        const std::size_t b = pos == 0 ? std::string::npos : s.rfind('\n', pos - 1);
        const std::size_t start = b == std::string::npos ? 0 : b + 1;
        // A last line without a newline makes the difference huge, and the limit of 120 then cuts
        // it.
        return s.substr(start, std::min<std::size_t>(s.find('\n', start) - start, 120));
    };
    return "first difference at line " + std::to_string(line) + " (of " + std::to_string(times(want, "\n")) +
           " wanted, " + std::to_string(times(got, "\n")) + " got)\n  want: " + lineat(want, at) +
           "\n  got:  " + lineat(got, at);
}

std::string scratchfiles::write(const std::string& name, std::string_view bytes) {
    // The same name written twice in one process gives the same path, and the second text replaces
    // the first.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("d6502-test-" + std::to_string(getpid()) + "-" + name)).string();
    writefile(path, bytes);
    paths.push_back(path);
    return path;
}

scratchfiles::~scratchfiles() {
    // Removing a path that is already gone is no error, so a path recorded twice does no harm.
    for (const auto& p : paths) std::filesystem::remove(p);
}

}  // namespace testsupport
