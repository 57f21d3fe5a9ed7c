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
        cell c = found.cells[a];
        if (w.why == reason::none && w.last == verdict::none && found.refs[a] == 0 && d != 0) continue;
        out += "  " + hex4(a) + ": " + cellname(c);
        if (w.why != reason::none) out += std::string(", by ") + reasonname(w.why) + " at " + hex4(w.from);
        std::uint8_t r = found.refs[a];
        if (r) {
            static const struct { std::uint8_t bit; const char* text; } bits[] = {
                {refentry, "an entry"}, {refjsr, "called"}, {refjmp, "jumped to"}, {refbranch, "branched to"},
                {refread, "read"}, {refdata, "named by an operand"}, {refpointer, "named as an address in data or immediates"}};
            std::string said;
            for (const auto& b : bits)
                if (r & b.bit) said += (said.empty() ? "" : ", ") + std::string(b.text);
            out += "; " + said;
        }
        if (w.last != verdict::none && !(w.last == verdict::taken && w.lastwhy == w.why))
        {
            out += std::string("; tried as code from ") + reasonname(w.lastwhy) + " at " + hex4(w.lastfrom) + ": " +
                   verdictname(w.last);
            if (w.last == verdict::invalid || w.last == verdict::brk || w.last == verdict::overlap) {
                const whyrecord& there = found.why[w.lastat];
                out += " at " + hex4(w.lastat);
                if (img.inside(w.lastat))
                    out += std::string(" (") + cellname(found.cells[w.lastat]) +
                           (there.why != reason::none ? std::string(", by ") + reasonname(there.why) + " at " + hex4(there.from) : "") + ")";
            }
        }
        out += "\n";
    }
    return out;
}

}  // namespace d6502
