// Whole runs of d6502trace on fuzzed input, in process, and d6502 on the data file it wrote.
//
// Input: a header of seven bytes, then the image, then optionally the hints and the symbols:
//   FLAGS ORG(2) ENTRY(2) ENTRY(2) IMAGE [DATSEP HINTS] [SYMSEP SYMBOLS]
// FLAGS picks the command line: bit 0 --prg (else --raw), bit 1 -o ORG (raw only, as a .prg takes its
// addresses from its load address), bits 2-3 how many -e (0, 1, 2, 0), bit 4 -d, bit 5 -s, bit 6 --map,
// bit 7 entries as given (else moved into the image). Without bits 0 and 1, ORG's first byte picks a
// format to carve (modulo 8): 0 and 7 raw, 1 apple, 2 xex, 3 nes (ORG's second byte, when its bit 7
// is set, a --bank), 4 t64, 5 d64 (the image is put at the directory's track of an empty disk), 6 by
// the content, with a --platform picked by ORG's second byte; 4 and 5 take the program ORG's second
// byte numbers, when it is not 0. Every command line built is a good one, so the run must end 0 or 1,
// never 2; with 1 nothing is written, and with 0 d6502 must take the data file whole, on the image
// carved out as it is written: nothing on standard error, no message of its reader, no annotation
// missed, its ORG, each region from its start and inside the image, each comment and comment line,
// each name of a line start above it.
// The same run with --source ca65 must then succeed too (or refuse an image that runs past FFFF), with
// labels that are unique, valid ca65 names and source lines of printable ASCII.
// Without -e, ENTRY's first byte, when not 0, names an output after another file: bit 7 the map (when
// bit 6 of FLAGS asks for one), else the carved image (when a format is carved); bit 6 after the
// other output, else after the input its value picks (the image, the hints, the symbols). Such a run
// must be refused. No run may write a file that is also an input, nor write anything when it fails,
// and a run that carves must write the carved image, which d6502 lists with the data file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "d6502/records.h"
#include "support/testsupport.h"
#include "trace/platforms/platforms.h"
#include "trace/source/source.h"
#include "trace/cli/tracer.h"

namespace {

constexpr std::string_view datseparator = "--dat--", symseparator = "--sym--";
constexpr std::size_t headersize = 7;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}
void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) fail(what, detail);
}

// Splits text at the first sep (memmem, so that the fuzzer's comparison hooks see it): what comes
// before stays in text, what follows is returned, empty without sep.
std::string_view splitat(std::string_view& text, std::string_view sep) {
    if (text.empty()) return {};
    const void* at = memmem(text.data(), text.size(), sep.data(), sep.size());
    if (at == nullptr) return {};
    const auto split = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
    const std::string_view after = text.substr(split + sep.size());
    text = text.substr(0, split);
    return after;
}

void checklisting(const testsupport::runresult& r, const std::string& datafile, std::size_t imagesize) {
    const std::string detail = "data file:\n" + datafile.substr(0, 4000);
    check(r.status == 0, "d6502 on the data file: status", std::to_string(r.status) + "\n" + detail);
    check(r.err.empty(), "d6502 on the data file: standard error", r.err + "\n" + detail);
    const std::string problem = testsupport::listingproblem(r.out, datafile, imagesize);
    check(problem.empty(), "d6502 did not list the data file as written", problem + "\n" + detail);
    check(d6502::labarray == nullptr && d6502::dataarray == nullptr && d6502::commarray == nullptr &&
              d6502::commlinearray == nullptr,
          "d6502 kept its table storage after the run");
}

// The names a source defines: at the start of a line, before ':' or " = ".
void checksource(const std::string& text, const std::string& cmdline) {
    std::set<std::string> defined;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        check(end != std::string::npos, "source: a line without its end", cmdline);
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        for (char c : line) check(c >= 0x20 && c < 0x7F, "source: a byte that is not printable ASCII", std::string(line));
        if (line.empty() || line[0] == ' ' || line[0] == ';' || line[0] == '.') continue;
        const std::size_t stop = line.find_first_of(": ");
        const std::string name(line.substr(0, stop));
        check(d6502::dialectname(d6502::dialect::ca65, name), "source: a label ca65 does not take", std::string(line));
        check(defined.insert(name).second, "source: a label defined twice", name + "\n" + cmdline);
    }
}

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[headersize] = {};
    if (size > 0) std::memcpy(head, data, std::min(size, headersize));
    std::string_view rest;
    if (size > headersize) rest = {reinterpret_cast<const char*>(data) + headersize, size - headersize};
    const std::string_view symbols = splitat(rest, symseparator);
    const std::string_view hints = splitat(rest, datseparator);
    const std::string_view image = rest;

    const std::uint8_t flags = head[0];
    const bool prg = flags & 0x01;
    const auto word = [&](int at) { return static_cast<unsigned>(head[at] << 8 | head[at + 1]); };
    const unsigned org = word(1);
    const std::string imagename = prg ? "image.prg" : "image.bin";
    std::vector<std::string> args = {"d6502trace", prg ? "--prg" : "--raw", "--stats"};
    if (!prg && (flags & 0x02)) args.insert(args.end(), {"-o", hex4(org)});
    // Entries moved into the image reach the analysis more often than the raw words would.
    const unsigned base = prg ? (image.size() >= 2 ? static_cast<unsigned char>(image[0]) |
                                                   static_cast<unsigned char>(image[1]) << 8
                                             : 0)
                        : (flags & 0x02 ? org : 0);
    const std::size_t span = prg ? (image.size() > 2 ? image.size() - 2 : 1) : std::max<std::size_t>(image.size(), 1);
    const int numentries = (flags >> 2 & 3) % 3;
    for (int k = 0; k < numentries; ++k) {
        const unsigned w = word(3 + 2 * k);
        args.insert(args.end(), {"-e", hex4(flags & 0x80 ? w : base + w % span)});
    }
    const int carve = !prg && !(flags & 0x02) ? head[1] % 8 : 0;
    std::string file(image);
    if (carve > 0 && carve < 7) {
        static const char* const formats[] = {"raw", "apple", "xex", "nes", "t64", "d64"};
        const std::uint8_t pick = head[2];
        if (carve == 6) {
            const auto machines = d6502::platforms();
            args.erase(args.begin() + 1);
            args.insert(args.end(), {"--platform", machines[pick % machines.size()].name});
        } else {
            args[1] = std::string("--format=") + formats[carve];
        }
        if (carve == 3 && (pick & 0x80)) args.insert(args.end(), {"--bank", std::to_string(pick & 0x7F)});
        if ((carve == 4 || carve == 5) && pick) args.insert(args.end(), {"--take", std::to_string(pick)});
        if (carve == 5) {
            constexpr std::size_t disk = 174848, directory = 357 * 256;  // track 18, sector 0
            std::string d(disk, '\0');
            d.replace(directory, std::min(file.size(), disk - directory), file.substr(0, disk - directory));
            file = d;
        }
        args.insert(args.end(), {"--carve", "carved.bin"});
    }
    std::map<std::string, std::string> files = {{imagename, file}};
    if (flags & 0x10) {
        files["hints.dat"] = std::string(hints);
        args.insert(args.end(), {"-d", "hints.dat"});
    }
    if (flags & 0x20) {
        files["names.sym"] = std::string(symbols);
        args.insert(args.end(), {"-s", "names.sym"});
    }
    const bool carving = carve > 0 && carve < 7, mapping = flags & 0x40;
    std::string mapname = "map.svg", carvename = "carved.bin";
    bool clash = false;
    if (const std::uint8_t pick = head[3]; numentries == 0 && pick != 0) {
        std::vector<std::string> inputs;
        for (const auto& [name, text] : files) inputs.push_back(name);
        const std::string other = pick & 0x40 ? (pick & 0x80 ? carvename : mapname) : inputs[pick % inputs.size()];
        const bool both = carving && mapping;
        std::string& renamed = pick & 0x80 ? mapname : carvename;
        clash = (pick & 0x80 ? mapping : carving) && (!(pick & 0x40) || both);
        if (clash) renamed = other;
    }
    if (mapping) args.insert(args.end(), {"--map", mapname});
    if (carving)
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--carve") args[i + 1] = carvename;
    args.push_back(imagename);

    std::map<std::string, std::string> written;
    d6502::traceio io;
    io.files = &files;
    io.written = &written;
    const int status = d6502::tracerun(args, io);
    std::string cmdline;
    for (const std::string& a : args) cmdline += a + " ";
    check(status == 0 || status == 1, "tracer: status", std::to_string(status) + ": " + cmdline + "\n" + io.err);
    for (const auto& [name, text] : written) check(!files.count(name), "tracer: an input written over", name + ": " + cmdline);
    if (status == 1) {
        check(io.out.empty(), "tracer: a data file written by a run that failed", cmdline);
        check(written.empty(), "tracer: a file written by a run that failed", cmdline);
        check(!io.err.empty(), "tracer: a run that failed without saying why", cmdline);
        return 0;
    }
    check(!clash, "tracer: an output named after another file taken", cmdline);
    check(io.out.starts_with("; d6502trace: "), "tracer: the data file's first line", io.out.substr(0, 80));
    check(!mapping || !written[mapname].empty(), "tracer: no map written", cmdline);
    check(!carving || written.count(carvename), "tracer: no carved image written", cmdline);

    const std::string_view datafile = io.out;
    const std::string listed = carving ? written[carvename] : std::string(image);
    checklisting(testsupport::runwith({"d6502", "image", "image.dat"}, listed, &datafile), io.out, listed.size());

    // An image that runs past FFFF is the one refused.
    args.insert(args.begin() + 1, {"--source", "ca65"});
    d6502::traceio src;
    src.files = &files;
    src.written = &written;
    const int srcstatus = d6502::tracerun(args, src);
    if (srcstatus == 1 && src.err.find("runs past FFFF") != std::string::npos) return 0;
    check(srcstatus == 0, "tracer --source: status", std::to_string(srcstatus) + ": " + cmdline + "\n" + src.err);
    checksource(src.out, cmdline);
    return 0;
}
