// Whole runs of d6502trace on fuzzed input, in process, and d6502 on the data file it wrote.
//
// Input: a header of seven bytes, then the image, then optionally the hints and the symbols:
//   FLAGS ORG(2) ENTRY(2) ENTRY(2) IMAGE [DATSEP HINTS] [SYMSEP SYMBOLS]
// FLAGS picks the command line: bit 0 --prg (else --raw), bit 1 -o ORG (raw only, as a .prg takes its
// addresses from its load address), bits 2-3 how many -e (0, 1, 2, 0), bit 4 -d, bit 5 -s, bit 6 --map,
// bit 7 entries as given (else moved into the image). Every command line built is a good one, so the
// run must end 0 or 1, never 2; with 1 nothing is written, and with 0 d6502 must list the data file as
// it is written: nothing on standard error, no message of its reader, no annotation missed, its ORG,
// each region from its start and inside the image, each comment and comment line, each name of a
// line start above it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "d6502/records.h"
#include "support/testsupport.h"
#include "trace/tracer.h"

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
    std::map<std::string, std::string> files = {{imagename, std::string(image)}};
    if (flags & 0x10) {
        files["hints.dat"] = std::string(hints);
        args.insert(args.end(), {"-d", "hints.dat"});
    }
    if (flags & 0x20) {
        files["names.sym"] = std::string(symbols);
        args.insert(args.end(), {"-s", "names.sym"});
    }
    if (flags & 0x40) args.insert(args.end(), {"--map", "map.svg"});
    args.push_back(imagename);

    std::map<std::string, std::string> written;
    d6502::traceio io;
    io.files = &files;
    io.written = &written;
    const int status = d6502::tracerun(args, io);
    std::string cmdline;
    for (const std::string& a : args) cmdline += a + " ";
    check(status == 0 || status == 1, "tracer: status", std::to_string(status) + ": " + cmdline + "\n" + io.err);
    if (status == 1) {
        check(io.out.empty(), "tracer: a data file written by a run that failed", cmdline);
        check(!io.err.empty(), "tracer: a run that failed without saying why", cmdline);
        return 0;
    }
    check(io.out.starts_with("; d6502trace: "), "tracer: the data file's first line", io.out.substr(0, 80));
    check((flags & 0x40) == 0 || !written["map.svg"].empty(), "tracer: no map written", cmdline);

    const std::string_view datafile = io.out;
    checklisting(testsupport::runwith({"d6502", "image", "image.dat"}, image, &datafile), io.out, image.size());
    return 0;
}
