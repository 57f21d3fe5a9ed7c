#include "trace/layout/layout.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

#include "d6502/datafile.h"
#include "d6502/opcodes.h"
#include "d6502/rows.h"
#include "trace/names/names.h"

namespace d6502 {
namespace {

constexpr std::size_t tablelimit = tablesize;
constexpr std::size_t textlimit = maxcomment;  // characters of a comment line

// text: a DATA region whose decoded text goes into a comment. insn: an instruction of another CPU,
// which d6502 cannot list: a DATA region over its bytes, the instruction in a comment, so that the
// listing stays in step with the instructions after it.
enum class piecekind : std::uint8_t { header, data, ascii, fixed, text, insn };

struct piece {
    std::uint32_t from, to;  // offsets, to exclusive
    piecekind kind;
    bool table = false;      // holds addresses
    std::size_t hintindex = 0;
    textrun run{};           // of a text piece
};

// Splits a run of data bytes [from, to) into text and the rest. Text d6502 can show as it is becomes
// ASCII (its end mark stays data); text in another encoding, or with a mark that is a character,
// becomes a text piece.
void splittext(const image& img, std::uint32_t from, std::uint32_t to, encoding first, std::vector<piece>& out) {
    std::uint32_t off = from, datastart = from;
    while (off < to) {
        textrun run = findtext(img.bytes.data() + off, to - off, first);
        if (run.length == 0) { ++off; continue; }
        if (off > datastart) out.push_back({datastart, off, piecekind::data});
        if (std::uint32_t shown = asciilength(img.bytes.data() + off, run)) {
            out.push_back({off, off + shown, piecekind::ascii});
            datastart = off + shown;
        } else {
            out.push_back({off, off + run.length, piecekind::text, false, 0, run});
            datastart = off + run.length;
        }
        off += run.length;
    }
    if (to > datastart) out.push_back({datastart, to, piecekind::data});
}

std::uint16_t perline(const piece& p, const std::vector<dastruct>& fixed) {
    std::uint32_t len = p.to - p.from;
    switch (p.kind) {
        case piecekind::fixed: return fixed[p.hintindex].per_line;
        case piecekind::ascii: return static_cast<std::uint16_t>(len <= 64 ? len : 32);
        case piecekind::insn: return static_cast<std::uint16_t>(len);
        default: return p.table || len <= 8 ? 8 : 16;
    }
}


// The fixed regions that d6502 will dump: in order, each starting after the one before it ended.
struct fixedregions {
    std::vector<dastruct> list;
    std::vector<std::int32_t> at;  // by offset: the index in list of the region that holds it, or -1
    std::string warnings;
};

fixedregions fixedof(const image& img, const hints& hint, std::uint32_t writable) {
    fixedregions f;
    f.at.assign(img.size(), -1);
    for (const dastruct& r : hint.regions) {
        std::uint32_t first = r.start >= img.org ? r.start - img.org : 0;
        std::uint32_t last = r.end >= img.org ? r.end - img.org : 0;
        if (r.end < img.org || first >= writable) {
            f.warnings += "the hints' region " + hex4(r.start) + "-" + hex4(r.end) + " is outside the image; left out\n";
            continue;
        }
        if (!f.list.empty() && r.start <= f.list.back().end) {
            f.warnings += "the hints' region " + hex4(r.start) + "-" + hex4(r.end) + " starts inside the one before it; left out\n";
            continue;
        }
        // d6502 would list the bytes past the image that the region names as if they were there.
        const std::uint32_t cutlast = std::min(last, writable - 1);
        if (r.start < img.org || cutlast < last)
            f.warnings += "the hints' region " + hex4(r.start) + "-" + hex4(r.end) + " runs past the image; cut to " +
                          hex4(img.address(first)) + "-" + hex4(img.address(cutlast)) + "\n";
        f.list.push_back(r);
        for (std::uint32_t o = first; o <= cutlast; ++o) f.at[o] = static_cast<std::int32_t>(f.list.size() - 1);
    }
    return f;
}

// Two or more addresses pointing into the image make a table of words, among pieces from first on.
void markwordtables(const image& img, std::vector<piece>& pieces, std::size_t first) {
    for (std::size_t i = first; i < pieces.size(); ++i) {
        piece& p = pieces[i];
        if (p.kind != piecekind::data || p.to - p.from < 4 || (p.to - p.from) % 2) continue;
        bool words = true;
        for (std::uint32_t o = p.from; o + 1 < p.to && words; o += 2) {
            std::uint16_t w = static_cast<std::uint16_t>(img.bytes[o] | img.bytes[o + 1] << 8);
            words = img.inside(w) || img.inside(static_cast<std::uint16_t>(w + 1));
        }
        p.table = words;
    }
}

// The end of the run of data bytes from off: up to code, a header, a fixed region, or an address
// that the code names (a name gets its own line).
std::uint32_t dataend(const image& img, const traceresult& tr, const fixedregions& fixed, std::uint32_t off, std::uint32_t writable) {
    std::uint32_t end = off;
    while (end < writable && fixed.at[end] < 0) {
        cell e = tr.cells[img.address(end)];
        if (e == cell::code || e == cell::operand || e == cell::header) break;
        if (end > off && (tr.refs[img.address(end)] & (refdata | refpointer))) break;
        ++end;
    }
    return end;
}

// The pieces in image order: every byte that is not an instruction's, up to the writable end.
std::vector<piece> piecesof(const image& img, const traceresult& tr, const fixedregions& fixed, std::uint32_t writable,
                            encoding text) {
    std::vector<piece> pieces;
    for (std::uint32_t off = 0; off < writable;) {
        std::uint16_t a = img.address(off);
        std::uint32_t end = off + 1;
        if (fixed.at[off] >= 0) {
            end = off;
            while (end < img.size() && fixed.at[end] == fixed.at[off]) ++end;
            pieces.push_back({off, end, piecekind::fixed, false, static_cast<std::size_t>(fixed.at[off])});
        } else if (tr.cells[a] == cell::code && !tr.cpu->ops[img.bytes[off]].listable) {
            end = std::min(writable, off + tr.cpu->length(img.bytes[off]));
            pieces.push_back({off, end, piecekind::insn});
        } else if (tr.cells[a] == cell::header) {
            end = off;
            while (end < writable && tr.cells[img.address(end)] == cell::header && fixed.at[end] < 0) ++end;
            pieces.push_back({off, end, piecekind::header});
        } else if (tr.cells[a] != cell::code && tr.cells[a] != cell::operand) {
            end = dataend(img, tr, fixed, off, writable);
            const std::size_t first = pieces.size();
            splittext(img, off, end, text, pieces);
            markwordtables(img, pieces, first);
        }
        off = end;
    }
    return pieces;
}

// What the layout cannot write of an image that runs past FFFF: the bytes from 0000 that are not code.
std::string pastffff(const image& img, const traceresult& tr, std::uint32_t writable) {
    for (std::uint32_t off = writable; off < img.size(); ++off) {
        cell c = tr.cells[img.address(off)];
        if (c != cell::code && c != cell::operand)
            return "the image runs past FFFF: regions and comments cannot be written for its bytes from 0000, which are left as instructions\n";
    }
    return "";
}

bool samekind(const piece& p, const piece& q, const std::vector<dastruct>& fixed) {
    if (p.kind != q.kind) return false;
    return p.kind != piecekind::fixed || fixed[p.hintindex].type == fixed[q.hintindex].type;
}

// Each piece joined to the one before it where isjoined says so: of its kind when both are and they
// touch, else data over what lies between; a table only when both are tables that touch.
std::vector<piece> merged(const std::vector<piece>& pieces, const std::vector<bool>& isjoined, const std::vector<dastruct>& fixed) {
    std::vector<piece> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && isjoined[i - 1]) {
            piece& m = out.back();
            if (!samekind(m, pieces[i], fixed) || m.to != pieces[i].from) m.kind = piecekind::data;
            m.table = m.table && pieces[i].table && m.to == pieces[i].from;
            m.to = pieces[i].to;
        } else {
            out.push_back(pieces[i]);
        }
    }
    return out;
}

// The pieces within d6502's 999 regions, and what that cost ("" when nothing was joined).
struct joined {
    std::vector<piece> pieces;
    std::string cut;
};

// Joins neighbours, cheapest first (regions that touch and are of one kind, then of two kinds, then
// across the fewest instruction bytes, which become data); the hints' regions in the same order, only
// when the others are not enough.
joined jointofit(std::vector<piece> pieces, const std::vector<dastruct>& fixed) {
    if (pieces.size() <= tablelimit) return {std::move(pieces), ""};
    struct join { int tier; std::uint32_t gap; std::size_t at; };
    std::vector<join> joins;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const piece &p = pieces[i], &q = pieces[i + 1];
        std::uint32_t gap = q.from - p.to;
        int tier = gap > 0 ? 2 : samekind(p, q, fixed) ? 0 : 1;
        if (p.kind == piecekind::fixed || q.kind == piecekind::fixed) tier += 3;
        joins.push_back({tier, gap, i});
    }
    std::stable_sort(joins.begin(), joins.end(),
                     [](const join& x, const join& y) { return x.tier != y.tier ? x.tier < y.tier : x.gap < y.gap; });
    std::size_t need = pieces.size() - tablelimit;
    std::vector<bool> isjoined(pieces.size(), false);
    std::uint32_t lost = 0;
    std::size_t hintjoins = 0;
    for (std::size_t k = 0; k < need && k < joins.size(); ++k) {
        isjoined[joins[k].at] = true;
        lost += joins[k].gap;
        hintjoins += joins[k].tier >= 3;
    }
    joined j{merged(pieces, isjoined, fixed), ""};
    std::string what;
    if (hintjoins) what = std::to_string(hintjoins) + " of them the hints'";
    if (lost) what += (what.empty() ? "" : ", ") + std::to_string(lost) + " instruction bytes listed as data";
    j.cut = std::to_string(need) + " regions joined" + (what.empty() ? "" : " (" + what + ")");
    return j;
}

// The final class of each byte, the offsets where a listing line starts (where comment lines can
// stand), the bytes of text pieces, and the region of each piece.
struct classified {
    std::vector<byteclass> classes;
    std::vector<bool> linestart, textat;
    std::vector<layoutregion> regions;
};

classified classesof(const image& img, const traceresult& tr, const std::vector<piece>& pieces, const std::vector<dastruct>& fixed) {
    const std::uint32_t size = img.size();
    classified c;
    c.classes.assign(size, byteclass::code);
    c.linestart.assign(size, false);
    c.textat.assign(size, false);
    for (std::uint32_t off = 0; off < size; ++off) c.linestart[off] = tr.cells[img.address(off)] == cell::code;
    for (const piece& p : pieces) {
        dastruct r{};
        if (p.kind == piecekind::fixed) {
            r = fixed[p.hintindex];
            r.start = img.address(p.from);  // cut to the image, or joined with the next
            r.end = img.address(p.to - 1);
        } else {
            r = {img.address(p.from), img.address(p.to - 1), perline(p, fixed), static_cast<std::int16_t>(p.kind == piecekind::ascii)};
        }
        byteclass fc = p.kind == piecekind::header ? byteclass::header
                      : p.kind == piecekind::insn ? byteclass::code
                      : r.type != 0 ? byteclass::ascii : byteclass::data;
        const std::uint32_t items = itemsperrow(r.type != 0, r.per_line), len = p.to - p.from;
        for (std::uint32_t o = p.from; o < p.to; ++o) {
            c.classes[o] = fc;
            c.textat[o] = p.kind == piecekind::text;
            c.linestart[o] = startsline(o - p.from, len, items);
        }
        c.regions.push_back({r.start, r.end, r.per_line, r.type != 0, p.kind == piecekind::fixed});
    }
    return c;
}

// The bytes as laid out, for the rules that name them.
struct laidbytes {
    const image& img;
    const traceresult& tr;
    const classified& c;
    bool isclass(std::uint16_t a, byteclass k) const { return img.inside(a) && c.classes[img.offset(a)] == k; }
    bool iscode(std::uint16_t a) const { return img.inside(a) && tr.cells[a] == cell::code && c.classes[img.offset(a)] == byteclass::code; }
    bool istext(std::uint16_t a) const { return isclass(a, byteclass::ascii) || (img.inside(a) && c.textat[img.offset(a)]); }
};

// Names in the order taken, one an address, each unique; rank says which to keep when the table is full.
struct nametable {
    struct cand { std::uint16_t address; std::string name; int rank; };
    std::vector<cand> cands;
    std::unordered_set<std::string> used;  // hashed: a sorted set was a tenth of the layout on 64 KiB (bench/run.sh)
    std::vector<std::int32_t> named = std::vector<std::int32_t>(65536, -1);  // index in cands of an address's name
    nametable() { used.reserve(4096); }
    // The name as given; the address's first name is the one it is known by.
    void take(std::uint16_t a, const std::string& name, int rank) {
        cands.push_back({a, name, rank});
        used.insert(name);
        if (named[a] < 0) named[a] = static_cast<std::int32_t>(cands.size() - 1);
    }
    // For an address without a name: name, or name_2, name_3 ... when it is taken.
    void add(std::uint16_t a, const std::string& name, int rank) {
        if (named[a] >= 0 || name.empty()) return;
        std::string unique = name;
        for (int n = 2; used.count(unique); ++n) unique = name + "_" + std::to_string(n);
        take(a, unique, rank);
    }
};

// Addresses outside the image that an instruction names.
std::vector<bool> outsiderefs(const laidbytes& b) {
    std::vector<bool> outside(65536, false);
    for (std::uint32_t off = 0; off < b.img.size(); ++off) {
        std::uint16_t a = b.img.address(off);
        if (b.tr.cells[a] != cell::code || b.c.classes[off] != byteclass::code) continue;
        const opcodeinfo& op = b.tr.cpu->ops[b.img.at(a)].info;
        if (op.numoperands == 2 && op.mode != moderel && op.mode != modezprel) {
            std::uint16_t w = static_cast<std::uint16_t>(b.img.at(static_cast<std::uint16_t>(a + 1)) |
                                                         b.img.at(static_cast<std::uint16_t>(a + 2)) << 8);
            if (!b.img.inside(w)) outside[w] = true;
        }
    }
    return outside;
}

// The names a full table keeps: the first of each rank, lower ranks first, in the order taken.
std::vector<nametable::cand> bestranked(const std::vector<nametable::cand>& cands) {
    std::vector<std::size_t> order(cands.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return cands[x].rank < cands[y].rank; });
    std::vector<bool> keep(cands.size(), false);
    for (std::size_t i = 0; i < tablelimit && i < order.size(); ++i) keep[order[i]] = true;
    std::vector<nametable::cand> kept;
    for (std::size_t i = 0; i < cands.size(); ++i)
        if (keep[i]) kept.push_back(cands[i]);
    return kept;
}

struct namesmade {
    std::vector<namedaddress> labels;
    std::string warnings, cut;
};

// Names. Hints first, as written; then, one name an address: entries and imported names, the
// targets of JSR, of JMP, the data that instructions use, the targets of branches; then every
// address that a value of the program stands for, so that it moves with the program.
namesmade namesof(const layoutinput& in, const laidbytes& b, const addressmap& addresses) {
    const image& img = in.img;
    namesmade made;
    nametable t;
    for (const lastruct& l : in.hint.labels) t.take(l.lab, l.label, 0);
    const std::vector<bool> outsideref = outsiderefs(b);
    for (const namedaddress& s : in.imported) {
        if (!img.inside(s.address) && !outsideref[s.address]) continue;
        if (t.used.count(s.name)) {
            made.warnings += "the name `" + s.name + "' is taken by the hints; the imported one for " + hex4(s.address) + " is left out\n";
            continue;
        }
        if (t.named[s.address] < 0) t.take(s.address, s.name, 0);
    }
    for (const namedaddress& e : in.entries) t.add(e.address, e.name, 0);
    // Rank by rank over the image: the order the names are taken in, which settles a clash with _2.
    for (int pass = 1; pass <= 4; ++pass) {
        for (std::uint32_t off = 0; off < img.size(); ++off) {
            std::uint16_t a = img.address(off);
            if (!b.tr.refs[a]) continue;
            const madename n = nameprefix(namedby::refs, b.tr.refs[a], true, b.iscode(a), b.istext(a));
            if (n.prefix && n.rank == pass) t.add(a, n.prefix + hex4(a), pass);
        }
    }
    for (std::uint16_t a : addresses.targets)
        t.add(a, nameprefix(namedby::value, 0, img.inside(a), b.iscode(a), b.istext(a)).prefix + hex4(a), 3);
    if (t.cands.size() > tablelimit) {
        made.cut = std::to_string(t.cands.size() - tablelimit) + " names";
        t.cands = bestranked(t.cands);
    }
    for (const nametable::cand& c : t.cands) made.labels.push_back({c.address, c.name});
    return made;
}

// A comment line or comment of the file, at its offset in the image.
struct note {
    std::uint32_t key;
    std::string text;
};

// "called from" and as many callers as fit a comment line, and how many more there are.
std::string calledfrom(const std::vector<std::uint16_t>& sites) {
    std::string text = "called from";
    const std::size_t n = sites.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t rest = n - i - 1;
        std::string after = rest ? " and " + std::to_string(rest) + " more" : "";
        if (text.size() + 5 + after.size() > textlimit) {
            text += " and " + std::to_string(n - i) + " more";
            break;
        }
        text += " " + hex4(sites[i]);
    }
    return text;
}

struct routine {
    std::uint16_t address;
    std::vector<std::uint16_t> sites;
};

// The routines whose code and callers' code are listed as code, each with its live callers in image order.
std::vector<routine> calledroutines(const laidbytes& b, std::uint32_t writable) {
    const image& img = b.img;
    std::map<std::uint16_t, std::vector<std::uint16_t>> callers;
    for (const callsite& c : b.tr.calls) callers[c.target].push_back(c.site);
    std::vector<routine> routines;
    for (auto& [target, sites] : callers) {
        if (!b.iscode(target) || !b.iscode(sites.front())) continue;
        std::sort(sites.begin(), sites.end(), [&](std::uint16_t x, std::uint16_t y) { return img.offset(x) < img.offset(y); });
        sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
        std::vector<std::uint16_t> live;
        for (std::uint16_t s : sites)
            if (b.iscode(s)) live.push_back(s);
        if (live.empty() || img.offset(target) >= writable) continue;
        routines.push_back({target, live});
    }
    return routines;
}

struct commentlinesmade {
    std::vector<note> lines;              // in image order
    std::vector<std::uint16_t> routines;  // every routine with callers, those cut too
    std::string warnings, cut;
};

// Comment lines: the hints' first, each moved up to the line it is inside, then one above each
// routine with its callers, the most called first when they do not all fit.
commentlinesmade commentlinesof(const hints& hint, const laidbytes& b, std::uint32_t writable) {
    const image& img = b.img;
    commentlinesmade made;
    for (const castruct& c : hint.commentlines) {
        std::uint32_t key = img.offset(c.comline);
        if (key >= writable) {
            made.warnings += "the hints' comment line at " + hex4(c.comline) + " is outside the image; left out\n";
            continue;
        }
        while (key > 0 && !b.c.linestart[key]) --key;
        if (img.address(key) != c.comline)
            made.warnings += "the hints' comment line at " + hex4(c.comline) + " is inside a line; put above the line at " +
                             hex4(img.address(key)) + "\n";
        made.lines.push_back({key, c.comment});
    }
    std::vector<routine> routines = calledroutines(b, writable);
    for (const routine& r : routines) made.routines.push_back(r.address);
    std::size_t room = made.lines.size() < tablelimit ? tablelimit - made.lines.size() : 0;
    if (routines.size() > room) {
        std::stable_sort(routines.begin(), routines.end(),
                         [](const routine& x, const routine& y) { return x.sites.size() > y.sites.size(); });
        made.cut = std::to_string(routines.size() - room) + " caller lines";
        routines.resize(room);
    }
    for (const routine& r : routines) made.lines.push_back({img.offset(r.address), calledfrom(r.sites)});
    std::stable_sort(made.lines.begin(), made.lines.end(), [](const note& x, const note& y) { return x.key < y.key; });
    return made;
}

struct commentsmade {
    std::vector<note> comments;  // in image order
    std::string warnings, cut;
};

// Comments: the hints', then the decoded text of each text piece and the instruction of each piece
// of another CPU's, at its start, where the hints say nothing.
commentsmade commentsof(const image& img, const traceresult& tr, const hints& hint, const std::vector<piece>& pieces,
                        std::uint32_t writable) {
    commentsmade made;
    std::vector<note>& comments = made.comments;
    for (const castruct& c : hint.comments) {
        std::uint32_t off = img.offset(c.comline);
        if (off >= writable) {
            made.warnings += "the hints' comment at " + hex4(c.comline) + " is outside the image; left out\n";
            continue;
        }
        comments.push_back({off, c.comment});
    }
    std::set<std::uint32_t> taken;
    for (const note& c : comments) taken.insert(c.key);
    std::size_t lost = 0;
    for (const piece& p : pieces) {
        if ((p.kind != piecekind::text && p.kind != piecekind::insn) || taken.count(p.from)) continue;
        if (comments.size() >= tablelimit) { ++lost; continue; }
        if (p.kind == piecekind::insn) {
            auto at = [&](std::uint32_t k) { return p.from + k < p.to ? img.bytes[p.from + k] : std::uint8_t{0}; };
            comments.push_back({p.from, instructiontext(*tr.cpu, img.address(p.from), at(0), at(1), at(2))});
        } else {
            comments.push_back({p.from, showtext(img.bytes.data() + p.from, p.run, textlimit)});
        }
    }
    if (lost) made.cut = std::to_string(lost) + " text comments";
    std::stable_sort(comments.begin(), comments.end(), [](const note& x, const note& y) { return x.key < y.key; });
    return made;
}

// The lines at the image's bytes, in its order: at each line its comment lines, names, region and
// comments. regionfrom: the offset of each region's first byte.
// A merge of the four kinds of line by offset: a condition for each kind at each step.
std::string linesinorder(const image& img, const std::vector<namedaddress>& labels, const std::vector<layoutregion>& regions,
                         const std::vector<std::uint32_t>& regionfrom, const std::vector<note>& lines,
                         const std::vector<note>& comments) {
    std::string t;
    std::size_t li = 0, ci = 0, ri = 0, mi = 0;
    while (li < lines.size() || ci < labels.size() || ri < regions.size() || mi < comments.size()) {
        std::uint32_t next = UINT32_MAX;
        if (li < lines.size()) next = std::min(next, lines[li].key);
        if (ci < labels.size()) next = std::min(next, img.offset(labels[ci].address));
        if (ri < regions.size()) next = std::min(next, regionfrom[ri]);
        if (mi < comments.size()) next = std::min(next, comments[mi].key);
        const std::uint16_t a = img.address(next);
        if ((li < lines.size() && lines[li].key == next) || (ri < regions.size() && regionfrom[ri] == next)) t += "\n";
        for (; li < lines.size() && lines[li].key == next; ++li) t += commentline(true, a, lines[li].text);
        for (; ci < labels.size() && img.offset(labels[ci].address) == next; ++ci) t += labelline(a, labels[ci].name);
        for (; ri < regions.size() && regionfrom[ri] == next; ++ri) t += regionline(regions[ri].ascii, regions[ri].start, regions[ri].end, regions[ri].perline);
        for (; mi < comments.size() && comments[mi].key == next; ++mi) t += commentline(false, a, comments[mi].text);
    }
    return t;
}

// The file: ORG, the names outside the image in rising order, then the lines at the image's bytes.
std::string filetext(const image& img, const hints& hint, const std::vector<namedaddress>& labels,
                     const std::vector<layoutregion>& regions, const std::vector<std::uint32_t>& regionfrom,
                     const std::vector<note>& lines, const std::vector<note>& comments) {
    std::string t = orgline(hint.org >= 0 ? static_cast<std::uint16_t>(hint.org) : img.org);
    std::vector<namedaddress> outside, inside;
    for (const namedaddress& l : labels) (img.inside(l.address) ? inside : outside).push_back(l);
    std::stable_sort(outside.begin(), outside.end(), [](const namedaddress& x, const namedaddress& y) { return x.address < y.address; });
    if (!outside.empty()) t += "\n";
    for (const namedaddress& l : outside) t += labelline(l.address, l.name);
    std::stable_sort(inside.begin(), inside.end(),
                     [&](const namedaddress& x, const namedaddress& y) { return img.offset(x.address) < img.offset(y.address); });
    return t + linesinorder(img, inside, regions, regionfrom, lines, comments);
}

// The named extents, as the map draws them: each region with a name, then each routine and entry
// with one, running until the next one starts or its code ends.
std::vector<mapregion> extentsof(const layoutinput& in, const classified& c, const std::vector<namedaddress>& labels,
                                 const std::vector<std::uint16_t>& routines) {
    const image& img = in.img;
    const traceresult& tr = in.found;
    std::vector<mapregion> extents;
    std::vector<std::int32_t> nameof(65536, -1);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (nameof[labels[i].address] < 0) nameof[labels[i].address] = static_cast<std::int32_t>(i);
    auto nameat = [&](std::uint16_t a) { return labels[static_cast<std::size_t>(nameof[a])].name; };
    for (const layoutregion& r : c.regions)
        if (nameof[r.start] >= 0)
            extents.push_back({r.start, static_cast<std::uint32_t>(static_cast<std::uint16_t>(r.end - r.start)) + 1, nameat(r.start), false});
    std::vector<std::uint16_t> starts = routines;
    for (const namedaddress& e : in.entries) starts.push_back(e.address);
    std::vector<bool> seen(65536, false);
    for (std::uint16_t start : starts) {
        if (seen[start] || nameof[start] < 0 || !img.inside(start)) continue;
        seen[start] = true;
        std::uint32_t off = img.offset(start), end = off;
        while (end < img.size() && c.classes[end] == byteclass::code &&
               (end == off || tr.cells[img.address(end)] != cell::code || !(tr.refs[img.address(end)] & (refjsr | refentry))))
            ++end;
        if (end > off) extents.push_back({start, end - off, nameat(start), true});
    }
    return extents;
}

}  // namespace

madename nameprefix(namedby by, std::uint8_t refs, bool inside, bool code, bool text) {
    if (by == namedby::value) return {!inside ? "var_" : code ? "loc_" : text ? "txt_" : "dat_", 3};
    if ((refs & refjsr) || ((refs & (refpointer | refentry)) && code)) return {"sub_", 1};
    if ((refs & refjmp) || (by == namedby::refsbranchfirst && (refs & refbranch))) return {"loc_", 2};
    if (refs & (refdata | refpointer)) return {text ? "txt_" : "dat_", 3};
    if (refs & refbranch) return {"loc_", 4};
    return {nullptr, 0};
}

layoutresult makelayout(const layoutinput& in) {
    const image& img = in.img;
    const traceresult& tr = in.found;
    layoutresult res;
    // Regions can only be written for the addresses up to FFFF: d6502 wants their starts rising.
    const std::uint32_t writable = std::min<std::uint32_t>(img.size(), 0x10000u - img.org);

    const fixedregions fixed = fixedof(img, in.hint, writable);
    std::vector<piece> pieces = piecesof(img, tr, fixed, writable, in.text);
    for (const piece& p : pieces)
        if (p.kind == piecekind::text) res.strings.push_back({p.from, p.to, p.run.enc, showtext(img.bytes.data() + p.from, p.run, textlimit)});
    joined fit = jointofit(std::move(pieces), fixed.list);
    pieces = std::move(fit.pieces);

    const classified c = classesof(img, tr, pieces, fixed.list);
    res.classes = c.classes;
    res.regions = c.regions;
    // Which operands and data words are addresses of the program, now that every byte's class is known.
    std::vector<bool> machine(65536, false);
    for (const namedaddress& s : in.imported)
        if (!img.inside(s.address)) machine[s.address] = true;
    res.addresses = findaddresses({img, tr, res.classes, machine});
    for (byteclass k : res.classes) {
        if (k == byteclass::code) ++res.codebytes;
        else if (k == byteclass::ascii) ++res.asciibytes;
        else ++res.databytes;
    }

    const laidbytes bytes{img, tr, c};
    namesmade names = namesof(in, bytes, res.addresses);
    res.labels = std::move(names.labels);
    const commentlinesmade lines = commentlinesof(in.hint, bytes, writable);
    res.routines = lines.routines;
    res.commentlines = lines.lines.size();
    const commentsmade comments = commentsof(img, tr, in.hint, pieces, writable);
    res.comments = comments.comments.size();

    std::vector<std::uint32_t> regionfrom;
    for (const piece& p : pieces) regionfrom.push_back(p.from);
    res.text = filetext(img, in.hint, res.labels, res.regions, regionfrom, lines.lines, comments.comments);
    res.warnings = fixed.warnings + pastffff(img, tr, writable) + names.warnings + lines.warnings + comments.warnings;
    std::set<std::string> cutnotes;  // in the order of their words
    for (const std::string& n : {fit.cut, names.cut, lines.cut, comments.cut})
        if (!n.empty()) cutnotes.insert(n);
    for (const std::string& n : cutnotes) res.cut += (res.cut.empty() ? "" : ", ") + n;
    res.extents = extentsof(in, c, res.labels, res.routines);
    return res;
}

}  // namespace d6502
