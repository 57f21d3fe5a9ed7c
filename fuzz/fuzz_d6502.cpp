// Whole runs of the program on fuzzed input, in process.
//
// Input: one shape byte, then the image, then optionally the separator and the data file's text:
//   SHAPE IMAGE [SEPARATOR DATATEXT]
// Every input is listed with the data file, then without it, then with it again; the shape byte adds
// one more command line (further arguments, the word list, the usage message). Beyond surviving, each
// run must meet what holds for every input: the exit status, an empty standard error, the listing's
// header, bounded lines, and a plain listing that accounts for every byte of the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "d6502/opcodes.h"
#include "d6502/records.h"
#include "support/testsupport.h"

namespace {

constexpr std::string_view separator = "--dat--";

using result = testsupport::runresult;
using testsupport::runwith;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}
void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) fail(what, detail);
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The number of n upper-case hex digits at s, or -1.
long readhexat(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return -1;
    long v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const int d = hexdigit(s[at + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// A run that wrote its listing: status 0, nothing on standard error, every line ended, none longer
// than the longest that the program can build (a quoted data file line of 254 characters, or the
// data file's name).
void checklisting(const result& r, const char* what, std::size_t longest) {
    check(r.status == 0, what, "status " + std::to_string(r.status));
    check(r.err.empty(), what, "stderr: " + r.err);
    check(!r.out.empty() && r.out.back() == '\n', what, "output not ended by a newline");
    std::size_t start = 0;
    bool org = false;
    while (start < r.out.size()) {
        const std::size_t nl = r.out.find('\n', start);
        const std::string_view l(r.out.data() + start, nl - start);
        check(l.size() <= longest, what, "line of " + std::to_string(l.size()) + " characters");
        if (l.starts_with("ORG $") && l.size() == 9 && readhexat(l, 5, 4) >= 0) org = true;
        start = nl + 1;
    }
    check(org, what, "no ORG line");
}

// Without a data file the listing is ORG $0000 and one line per instruction, each at the address after
// the last, showing the image's bytes, with FF for each operand byte past the end.
void checkplain(const result& r, std::string_view image) {
    checklisting(r, "plain run", 44);
    std::string_view out = r.out;
    check(out.starts_with("ORG $0000\n"), "plain run", "header: " + std::string(out.substr(0, 40)));
    out.remove_prefix(10);
    std::size_t pos = 0;
    while (!out.empty()) {
        const std::size_t nl = out.find('\n');
        const std::string_view l = out.substr(0, nl);
        out.remove_prefix(nl + 1);
        const std::string detail = "at image offset " + std::to_string(pos) + ": " + std::string(l);
        check(pos < image.size(), "plain run: a line after the image's end", detail);
        check(l.size() <= 44, "plain run: line too long", detail);
        check(readhexat(l, 0, 4) == static_cast<long>(pos & 0xFFFF) && l[4] == ' ', "plain run: address", detail);
        const auto opcode = static_cast<unsigned char>(image[pos]);
        check(readhexat(l, 5, 2) == opcode && l[7] == ':', "plain run: opcode byte", detail);
        const std::int16_t i = d6502::findopcode(opcode);
        const int n = i < d6502::numops ? d6502::pg1opcodes[i].numoperands : 0;
        for (int k = 0; k < n; ++k) {
            const std::size_t at = pos + 1 + static_cast<std::size_t>(k);
            const long want = at < image.size() ? static_cast<unsigned char>(image[at]) : 0xFF;
            check(readhexat(l, 8 + 3 * static_cast<std::size_t>(k), 2) == want, "plain run: operand byte", detail);
        }
        if (i == d6502::numops) check(l.ends_with("Illegal Opcode"), "plain run: illegal opcode", detail);
        pos += 1 + static_cast<std::size_t>(n);
    }
    check(pos >= image.size(), "plain run: the listing stops short of the image's end",
          std::to_string(pos) + " of " + std::to_string(image.size()));
}

void checkreleased() {
    check(d6502::labarray == nullptr && d6502::dataarray == nullptr && d6502::commarray == nullptr &&
              d6502::commlinearray == nullptr,
          "table storage kept after the run");
}

const std::string& listreporttext() {
    static const std::string text = [] {
        const result r = runwith({"d6502", "list"}, {}, nullptr);
        check(std::count(r.out.begin(), r.out.end(), '\n') == d6502::numops, "list report: one line per opcode");
        return r.out;
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t shape = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // memmem, so that the fuzzer's comparison hooks see the separator.
    const void* at = memmem(rest.data(), rest.size(), separator.data(), separator.size());
    const std::size_t split = at ? static_cast<std::size_t>(static_cast<const char*>(at) - rest.data()) : rest.size();
    const std::string_view image = rest.substr(0, split);
    const std::string_view datatext = at ? rest.substr(split + separator.size()) : std::string_view{};

    // A data file name that would misbehave if it were ever taken as a format; the long one makes the
    // messages that quote it too long for the small formatting buffer.
    static const std::string longname = std::string(600, 'd') + "%s%n.dat";
    const char* const dataname = shape & 0x40 ? longname.c_str() : "d%s%n.dat";
    const result withdata = runwith({"d6502", "image", dataname}, image, &datatext);
    checklisting(withdata, "run with a data file", std::max<std::size_t>(256, std::strlen(dataname) + 16));
    checkreleased();
    const result plain = runwith({"d6502", "image"}, image, nullptr);
    checkplain(plain, image);
    checkreleased();
    const result again = runwith({"d6502", "image", dataname}, image, &datatext);
    check(again.status == withdata.status && again.out == withdata.out, "a second run differs from the first");

    switch (shape % 8) {
    case 5: {  // arguments after the second are ignored
        const result more = runwith({"d6502", "image", dataname, "extra", "%n"}, image, &datatext);
        check(more.status == withdata.status && more.out == withdata.out, "further arguments changed the run");
        break;
    }
    case 6: {  // the command word in any case, whatever follows it
        static const char* const words[] = {"list", "LIST", "List", "lIsT"};
        const result list = runwith({"d6502", words[(shape >> 3) & 3], "image", dataname}, image, &datatext);
        check(list.status == 0 && list.err.empty() && list.out == listreporttext(), "list report");
        break;
    }
    case 7: {  // usage, with a program name taken from the data text
        const std::string name(datatext.substr(0, datatext.find('\0')).substr(0, 64));
        const result usage = runwith({name.c_str()}, image, &datatext);
        check(usage.status == 1 && usage.err.empty() && usage.out == "Usage: `" + name + " <file> [<datafile>]'\n",
              "usage message", usage.out);
        break;
    }
    default: break;
    }
    checkreleased();
    return 0;
}
