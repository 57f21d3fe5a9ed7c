#include "trace/cli/why.h"

#include "trace/map/map.h"
#include "trace/names/names.h"

namespace d6502 {
namespace {

// How many bytes on each side of the address are looked at.
constexpr int around = 8;

const char* cellname(cell c) {
    switch (c) {
        case cell::unknown: return "not reached";
        case cell::code: return "an instruction";
        case cell::operand: return "an operand byte";
        case cell::data: return "data";
        case cell::text: return "text (a hint)";
        case cell::header: return "the load address";
    }
    return "?";
}

// What the code does with an address, by its refbits: "called, read".
std::string refwords(std::uint8_t r) {
    static const struct { std::uint8_t bit; const char* text; } bits[] = {
        {refentry, "an entry"}, {refjsr, "called"}, {refjmp, "jumped to"}, {refbranch, "branched to"},
        {refread, "read"}, {refdata, "named by an operand"}, {refpointer, "named as an address in data or immediates"}};
    std::string said;
    for (const auto& b : bits)
        if (r & b.bit) said += (said.empty() ? "" : ", ") + std::string(b.text);
    return said;
}

// The last judgement of a candidate that starts where w is, and where its first path failed.
std::string lastverdict(const image& img, const traceresult& found, const whyrecord& w) {
    std::string out = std::string("; tried as code from ") + reasonname(w.lastwhy) + " at " + hex4(w.lastfrom) + ": " +
                      verdictname(w.last);
    if (w.last == verdict::invalid || w.last == verdict::brk || w.last == verdict::overlap) {
        const whyrecord& there = found.why[w.lastat];
        out += " at " + hex4(w.lastat);
        if (img.inside(w.lastat))
            out += std::string(" (") + cellname(found.cells[w.lastat]) +
                   (there.why != reason::none ? std::string(", by ") + reasonname(there.why) + " at " + hex4(there.from) : "") + ")";
    }
    return out;
}

// The line of one address: what it is, by which evidence, what the code does with it, what was tried there.
std::string addressline(const image& img, const traceresult& found, std::uint16_t a) {
    const whyrecord& w = found.why[a];
    std::string out = "  " + hex4(a) + ": " + cellname(found.cells[a]);
    if (w.why != reason::none) out += std::string(", by ") + reasonname(w.why) + " at " + hex4(w.from);
    if (found.refs[a]) out += "; " + refwords(found.refs[a]);
    if (w.last != verdict::none && !(w.last == verdict::taken && w.lastwhy == w.why)) out += lastverdict(img, found, w);
    return out + "\n";
}

}  // namespace

std::string explain(const image& img, const traceresult& found, const layoutresult& lay, std::uint16_t addr) {
    std::string out = "why " + hex4(addr) + ": ";
    if (!img.inside(addr)) return out + "outside the image\n";
    out += std::string("the data file has it as ") + classword(lay.classes[img.offset(addr)]);
    for (const layoutregion& r : lay.regions)
        if (static_cast<std::uint16_t>(addr - r.start) <= static_cast<std::uint16_t>(r.end - r.start))
            out += std::string(" (") + (r.ascii ? "ASCII " : "DATA ") + hex4(r.start) + "-" + hex4(r.end) +
                   (r.fixed ? ", from the hints)" : ")");
    out += "; read as " + std::string(found.cpu->name) + " code\n";
    for (int d = -around; d <= around; ++d) {
        std::uint16_t a = static_cast<std::uint16_t>(addr + d);
        if (!img.inside(a)) continue;
        const whyrecord& w = found.why[a];
        if (w.why == reason::none && w.last == verdict::none && found.refs[a] == 0 && d != 0) continue;
        out += addressline(img, found, a);
    }
    return out;
}

}  // namespace d6502
