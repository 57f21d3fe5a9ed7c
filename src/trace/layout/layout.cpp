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
    std::set<std::string> cutnotes;
    const std::uint32_t size = img.size();
    // Regions can only be written for the addresses up to FFFF: d6502 wants their starts rising.
    const std::uint32_t writable = std::min<std::uint32_t>(size, 0x10000u - img.org);
    auto addr = [&](std::uint32_t off) { return img.address(off); };

    // The fixed regions that d6502 will dump: in order, each starting after the one before it ended.
    std::vector<dastruct> fixed;
    std::vector<std::int32_t> fixedat(size, -1);
    for (const dastruct& r : in.hint.regions) {
        std::uint32_t first = r.start >= img.org ? r.start - img.org : 0;
        std::uint32_t last = r.end >= img.org ? r.end - img.org : 0;
        if (r.end < img.org || first >= writable) {
            res.warnings += "the hints' region " + hex4(r.start) + "-" + hex4(r.end) + " is outside the image; left out\n";
            continue;
        }
        if (!fixed.empty() && r.start <= fixed.back().end) {
            res.warnings += "the hints' region " + hex4(r.start) + "-" + hex4(r.end) +
                            " starts inside the one before it; left out\n";
            continue;
        }
        // d6502 would list the bytes past the image that the region names as if they were there.
        const std::uint32_t cutlast = std::min(last, writable - 1);
        if (r.start < img.org || cutlast < last)
            res.warnings += "the hints' region " + hex4(r.start) + "-" + hex4(r.end) + " runs past the image; cut to " +
                            hex4(addr(first)) + "-" + hex4(addr(cutlast)) + "\n";
        fixed.push_back(r);
        for (std::uint32_t o = first; o <= cutlast; ++o) fixedat[o] = static_cast<std::int32_t>(fixed.size() - 1);
    }

    // Pieces in image order: every byte that is not an instruction's.
    std::vector<piece> pieces;
    for (std::uint32_t off = 0; off < writable;) {
        std::uint16_t a = addr(off);
        if (fixedat[off] >= 0) {
            std::size_t h = static_cast<std::size_t>(fixedat[off]);
            std::uint32_t end = off;
            while (end < size && fixedat[end] == fixedat[off]) ++end;
            pieces.push_back({off, end, piecekind::fixed, false, h});
            off = end;
            continue;
        }
        cell c = tr.cells[a];
        if (c == cell::code && !tr.cpu->ops[img.bytes[off]].listable) {
            const std::uint32_t end = std::min(writable, off + tr.cpu->length(img.bytes[off]));
            pieces.push_back({off, end, piecekind::insn});
            off = end;
            continue;
        }
        if (c == cell::code || c == cell::operand) { ++off; continue; }
        if (c == cell::header) {
            std::uint32_t end = off;
            while (end < writable && tr.cells[addr(end)] == cell::header && fixedat[end] < 0) ++end;
            pieces.push_back({off, end, piecekind::header});
            off = end;
            continue;
        }
        std::uint32_t end = off;
        while (end < writable && fixedat[end] < 0) {
            cell e = tr.cells[addr(end)];
            if (e == cell::code || e == cell::operand || e == cell::header) break;
            if (end > off && (tr.refs[addr(end)] & (refdata | refpointer))) break;  // a name gets its own line
            ++end;
        }
        std::size_t first = pieces.size();
        splittext(img, off, end, in.text, pieces);
        // Two or more addresses pointing into the image make a table of words.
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
        off = end;
    }
    if (writable < size) {
        for (std::uint32_t off = writable; off < size; ++off) {
            cell c = tr.cells[addr(off)];
            if (c != cell::code && c != cell::operand) {
                res.warnings += "the image runs past FFFF: regions and comments cannot be written for its bytes from 0000, which are left as instructions\n";
                break;
            }
        }
    }

    // Within d6502's 999 regions: join neighbours, cheapest first (regions that touch and are of one
    // kind, then of two kinds, then across the fewest instruction bytes, which become data); the
    // hints' regions in the same order, only when the others are not enough.
    auto samekind = [&](const piece& p, const piece& q) {
        if (p.kind != q.kind) return false;
        return p.kind != piecekind::fixed || fixed[p.hintindex].type == fixed[q.hintindex].type;
    };
    for (const piece& p : pieces)
        if (p.kind == piecekind::text) res.strings.push_back({p.from, p.to, p.run.enc, showtext(img.bytes.data() + p.from, p.run, textlimit)});
    if (pieces.size() > tablelimit) {
        struct join { int tier; std::uint32_t gap; std::size_t at; };
        std::vector<join> joins;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const piece &p = pieces[i], &q = pieces[i + 1];
            std::uint32_t gap = q.from - p.to;
            int tier = gap > 0 ? 2 : samekind(p, q) ? 0 : 1;
            if (p.kind == piecekind::fixed || q.kind == piecekind::fixed) tier += 3;
            joins.push_back({tier, gap, i});
        }
        std::stable_sort(joins.begin(), joins.end(),
                         [](const join& x, const join& y) { return x.tier != y.tier ? x.tier < y.tier : x.gap < y.gap; });
        std::size_t need = pieces.size() - tablelimit;
        std::vector<bool> joined(pieces.size(), false);
        std::uint32_t lost = 0;
        std::size_t hintjoins = 0;
        for (std::size_t k = 0; k < need && k < joins.size(); ++k) {
            joined[joins[k].at] = true;
            lost += joins[k].gap;
            hintjoins += joins[k].tier >= 3;
        }
        std::vector<piece> merged;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0 && joined[i - 1]) {
                piece& m = merged.back();
                if (!samekind(m, pieces[i]) || m.to != pieces[i].from) m.kind = piecekind::data;
                m.table = m.table && pieces[i].table && m.to == pieces[i].from;
                m.to = pieces[i].to;
            } else {
                merged.push_back(pieces[i]);
            }
        }
        pieces = std::move(merged);
        std::string what;
        if (hintjoins) what = std::to_string(hintjoins) + " of them the hints'";
        if (lost) what += (what.empty() ? "" : ", ") + std::to_string(lost) + " instruction bytes listed as data";
        cutnotes.insert(std::to_string(need) + " regions joined" + (what.empty() ? "" : " (" + what + ")"));
    }

    // Final classes, and the addresses where a listing line starts (where comment lines can stand).
    res.classes.assign(size, byteclass::code);
    std::vector<bool> linestart(size, false), textat(size, false);
    for (std::uint32_t off = 0; off < size; ++off) linestart[off] = tr.cells[addr(off)] == cell::code;
    for (const piece& p : pieces) {
        dastruct r{};
        if (p.kind == piecekind::fixed) {
            r = fixed[p.hintindex];
            r.start = addr(p.from);  // cut to the image, or joined with the next
            r.end = addr(p.to - 1);
        } else {
            r = {addr(p.from), addr(p.to - 1), perline(p, fixed), static_cast<std::int16_t>(p.kind == piecekind::ascii)};
        }
        byteclass fc = p.kind == piecekind::header ? byteclass::header
                      : p.kind == piecekind::insn ? byteclass::code
                      : r.type != 0 ? byteclass::ascii : byteclass::data;
        const std::uint32_t items = itemsperrow(r.type != 0, r.per_line), len = p.to - p.from;
        for (std::uint32_t o = p.from; o < p.to; ++o) {
            res.classes[o] = fc;
            textat[o] = p.kind == piecekind::text;
            linestart[o] = startsline(o - p.from, len, items);
        }
        res.regions.push_back({r.start, r.end, r.per_line, r.type != 0, p.kind == piecekind::fixed});
    }
    // Which operands and data words are addresses of the program, now that every byte's class is known.
    std::vector<bool> machine(65536, false);
    for (const namedaddress& s : in.imported)
        if (!img.inside(s.address)) machine[s.address] = true;
    res.addresses = findaddresses({img, tr, res.classes, machine});
    for (byteclass c : res.classes) {
        if (c == byteclass::code) ++res.codebytes;
        else if (c == byteclass::ascii) ++res.asciibytes;
        else ++res.databytes;
    }

    // Names. Hints first, as written; then, one name an address: entries and imported names, the
    // targets of JSR, of JMP, the data that instructions use, the targets of branches.
    std::unordered_set<std::string> used;  // hashed: a sorted set was a tenth of the layout on 64 KiB (bench/run.sh)
    used.reserve(4096);
    std::vector<std::int32_t> named(65536, -1);  // index in candidates of an address's name
    struct cand { std::uint16_t address; std::string name; int rank; };
    std::vector<cand> cands;
    for (const lastruct& l : in.hint.labels) {
        cands.push_back({l.lab, l.label, 0});
        used.insert(l.label);
        if (named[l.lab] < 0) named[l.lab] = static_cast<std::int32_t>(cands.size() - 1);
    }
    auto addname = [&](std::uint16_t a, const std::string& name, int rank) {
        if (named[a] >= 0 || name.empty()) return;
        std::string unique = name;
        for (int n = 2; used.count(unique); ++n) unique = name + "_" + std::to_string(n);
        used.insert(unique);
        cands.push_back({a, unique, rank});
        named[a] = static_cast<std::int32_t>(cands.size() - 1);
    };
    // Addresses outside the image that an instruction names.
    std::vector<bool> outsideref(65536, false);
    for (std::uint32_t off = 0; off < size; ++off) {
        std::uint16_t a = addr(off);
        if (tr.cells[a] != cell::code || res.classes[off] != byteclass::code) continue;
        const opcodeinfo& op = tr.cpu->ops[img.at(a)].info;
        if (op.numoperands == 2 && op.mode != moderel && op.mode != modezprel) {
            std::uint16_t w = static_cast<std::uint16_t>(img.at(static_cast<std::uint16_t>(a + 1)) |
                                                         img.at(static_cast<std::uint16_t>(a + 2)) << 8);
            if (!img.inside(w)) outsideref[w] = true;
        }
    }
    for (const namedaddress& s : in.imported) {
        if (!img.inside(s.address) && !outsideref[s.address]) continue;
        if (used.count(s.name)) {
            res.warnings += "the name `" + s.name + "' is taken by the hints; the imported one for " + hex4(s.address) + " is left out\n";
            continue;
        }
        if (named[s.address] >= 0) continue;
        used.insert(s.name);
        cands.push_back({s.address, s.name, 0});
        named[s.address] = static_cast<std::int32_t>(cands.size() - 1);
    }
    for (const namedaddress& e : in.entries) addname(e.address, e.name, 0);
    auto isclass = [&](std::uint16_t a, byteclass c) { return img.inside(a) && res.classes[img.offset(a)] == c; };
    auto iscode = [&](std::uint16_t a) { return img.inside(a) && tr.cells[a] == cell::code && res.classes[img.offset(a)] == byteclass::code; };
    auto istext = [&](std::uint16_t a) { return isclass(a, byteclass::ascii) || (img.inside(a) && textat[img.offset(a)]); };
    // Rank by rank over the image: the order the names are taken in, which settles a clash with _2.
    for (int pass = 1; pass <= 4; ++pass) {
        for (std::uint32_t off = 0; off < size; ++off) {
            std::uint16_t a = addr(off);
            if (!tr.refs[a]) continue;
            const madename n = nameprefix(namedby::refs, tr.refs[a], true, iscode(a), istext(a));
            if (n.prefix && n.rank == pass) addname(a, n.prefix + hex4(a), pass);
        }
    }
    // Every address that a value of the program stands for has a name, so that it moves with the program.
    for (std::uint16_t t : res.addresses.targets)
        addname(t, nameprefix(namedby::value, 0, img.inside(t), iscode(t), istext(t)).prefix + hex4(t), 3);
    if (cands.size() > tablelimit) {
        std::vector<std::size_t> order(cands.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return cands[x].rank < cands[y].rank; });
        std::vector<bool> keep(cands.size(), false);
        for (std::size_t i = 0; i < tablelimit; ++i) keep[order[i]] = true;
        std::vector<cand> kept;
        for (std::size_t i = 0; i < cands.size(); ++i)
            if (keep[i]) kept.push_back(cands[i]);
        cutnotes.insert(std::to_string(cands.size() - tablelimit) + " names");
        cands = std::move(kept);
    }
    for (const cand& c : cands) res.labels.push_back({c.address, c.name});

    // Comment lines: the hints' first, then one above each routine with its callers.
    struct note { std::uint32_t key; std::string text; };  // key: offset in the image
    std::vector<note> lines;
    auto linekey = [&](std::uint16_t a, std::uint32_t& key) {
        std::uint32_t off = img.offset(a);
        if (off >= writable) return false;
        while (off > 0 && !linestart[off]) --off;
        key = off;
        return true;
    };
    for (const castruct& c : in.hint.commentlines) {
        std::uint32_t key;
        if (!linekey(c.comline, key)) {
            res.warnings += "the hints' comment line at " + hex4(c.comline) + " is outside the image; left out\n";
            continue;
        }
        if (addr(key) != c.comline)
            res.warnings += "the hints' comment line at " + hex4(c.comline) + " is inside a line; put above the line at " + hex4(addr(key)) + "\n";
        lines.push_back({key, c.comment});
    }
    std::map<std::uint16_t, std::vector<std::uint16_t>> callers;
    for (const callsite& c : tr.calls) callers[c.target].push_back(c.site);
    struct routine { std::uint16_t address; std::vector<std::uint16_t> sites; };
    std::vector<routine> routines;
    for (auto& [target, sites] : callers) {
        if (!iscode(target) || !iscode(sites.front())) continue;
        std::sort(sites.begin(), sites.end(), [&](std::uint16_t x, std::uint16_t y) { return img.offset(x) < img.offset(y); });
        sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
        std::vector<std::uint16_t> live;
        for (std::uint16_t s : sites)
            if (iscode(s)) live.push_back(s);
        if (live.empty() || img.offset(target) >= writable) continue;
        routines.push_back({target, live});
        res.routines.push_back(target);
    }
    std::size_t room = lines.size() < tablelimit ? tablelimit - lines.size() : 0;
    if (routines.size() > room) {
        std::stable_sort(routines.begin(), routines.end(),
                         [](const routine& x, const routine& y) { return x.sites.size() > y.sites.size(); });
        cutnotes.insert(std::to_string(routines.size() - room) + " caller lines");
        routines.resize(room);
    }
    for (const routine& r : routines) {
        // As many callers as fit, and how many more there are.
        std::string text = "called from";
        const std::size_t n = r.sites.size();
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t rest = n - i - 1;
            std::string after = rest ? " and " + std::to_string(rest) + " more" : "";
            if (text.size() + 5 + after.size() > textlimit) {
                text += " and " + std::to_string(n - i) + " more";
                break;
            }
            text += " " + hex4(r.sites[i]);
        }
        lines.push_back({img.offset(r.address), text});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const note& x, const note& y) { return x.key < y.key; });
    res.commentlines = lines.size();

    std::vector<note> comments;
    for (const castruct& c : in.hint.comments) {
        std::uint32_t off = img.offset(c.comline);
        if (off >= writable) {
            res.warnings += "the hints' comment at " + hex4(c.comline) + " is outside the image; left out\n";
            continue;
        }
        comments.push_back({off, c.comment});
    }
    // The decoded text of each text region at its start, where the hints say nothing.
    {
        std::set<std::uint32_t> taken;
        for (const note& c : comments) taken.insert(c.key);
        std::size_t lost = 0;
        for (const piece& p : pieces) {
            if ((p.kind != piecekind::text && p.kind != piecekind::insn) || taken.count(p.from)) continue;
            if (comments.size() >= tablelimit) { ++lost; continue; }
            if (p.kind == piecekind::insn) {
                auto at = [&](std::uint32_t k) { return p.from + k < p.to ? img.bytes[p.from + k] : std::uint8_t{0}; };
                comments.push_back({p.from, instructiontext(*tr.cpu, addr(p.from), at(0), at(1), at(2))});
            } else {
                comments.push_back({p.from, showtext(img.bytes.data() + p.from, p.run, textlimit)});
            }
        }
        if (lost) cutnotes.insert(std::to_string(lost) + " text comments");
    }
    std::stable_sort(comments.begin(), comments.end(), [](const note& x, const note& y) { return x.key < y.key; });
    res.comments = comments.size();

    // The file, in the order of the image: comment lines, names, the region, comments.
    std::string& t = res.text;
    std::uint16_t org = in.hint.org >= 0 ? static_cast<std::uint16_t>(in.hint.org) : img.org;
    t += orgline(org);
    std::vector<namedaddress> outside, insidelabels;
    for (const namedaddress& l : res.labels) (img.inside(l.address) ? insidelabels : outside).push_back(l);
    std::stable_sort(outside.begin(), outside.end(), [](const namedaddress& x, const namedaddress& y) { return x.address < y.address; });
    if (!outside.empty()) t += "\n";
    for (const namedaddress& l : outside) t += labelline(l.address, l.name);
    std::stable_sort(insidelabels.begin(), insidelabels.end(),
                     [&](const namedaddress& x, const namedaddress& y) { return img.offset(x.address) < img.offset(y.address); });
    std::size_t li = 0, ci = 0, ri = 0, mi = 0;
    std::vector<std::uint32_t> regionfrom;
    for (const piece& p : pieces) regionfrom.push_back(p.from);
    while (li < lines.size() || ci < insidelabels.size() || ri < res.regions.size() || mi < comments.size()) {
        std::uint32_t next = UINT32_MAX;
        if (li < lines.size()) next = std::min(next, lines[li].key);
        if (ci < insidelabels.size()) next = std::min(next, img.offset(insidelabels[ci].address));
        if (ri < res.regions.size()) next = std::min(next, regionfrom[ri]);
        if (mi < comments.size()) next = std::min(next, comments[mi].key);
        const std::uint16_t a = addr(next);
        if ((li < lines.size() && lines[li].key == next) || (ri < res.regions.size() && regionfrom[ri] == next)) t += "\n";
        for (; li < lines.size() && lines[li].key == next; ++li) t += commentline(true, a, lines[li].text);
        for (; ci < insidelabels.size() && img.offset(insidelabels[ci].address) == next; ++ci)
            t += labelline(a, insidelabels[ci].name);
        for (; ri < res.regions.size() && regionfrom[ri] == next; ++ri) {
            const layoutregion& r = res.regions[ri];
            t += regionline(r.ascii, r.start, r.end, r.perline);
        }
        for (; mi < comments.size() && comments[mi].key == next; ++mi) t += commentline(false, a, comments[mi].text);
    }
    for (const std::string& n : cutnotes) res.cut += (res.cut.empty() ? "" : ", ") + n;

    // The named extents: each region with a name, then each routine and entry with one, running
    // until the next one starts or its code ends.
    std::vector<std::int32_t> nameof(65536, -1);
    for (std::size_t i = 0; i < res.labels.size(); ++i)
        if (nameof[res.labels[i].address] < 0) nameof[res.labels[i].address] = static_cast<std::int32_t>(i);
    auto nameat = [&](std::uint16_t a) { return res.labels[static_cast<std::size_t>(nameof[a])].name; };
    for (const layoutregion& r : res.regions)
        if (nameof[r.start] >= 0)
            res.extents.push_back({r.start, static_cast<std::uint32_t>(static_cast<std::uint16_t>(r.end - r.start)) + 1,
                                   nameat(r.start), false});
    std::vector<std::uint16_t> starts = res.routines;
    for (const namedaddress& e : in.entries) starts.push_back(e.address);
    std::vector<bool> seen(65536, false);
    for (std::uint16_t start : starts) {
        if (seen[start] || nameof[start] < 0 || !img.inside(start)) continue;
        seen[start] = true;
        std::uint32_t off = img.offset(start), end = off;
        while (end < size && res.classes[end] == byteclass::code &&
               (end == off || tr.cells[addr(end)] != cell::code || !(tr.refs[addr(end)] & (refjsr | refentry))))
            ++end;
        if (end > off) res.extents.push_back({start, end - off, nameat(start), true});
    }
    return res;
}

}  // namespace d6502
