#include "trace/source/source.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "d6502/opcodes.h"
#include "trace/cpu/cpu.h"
#include "trace/names/names.h"

namespace d6502 {
namespace {

// Characters first..last of a string give the bytes from byte on.
struct charrange {
    char first, last;
    std::uint8_t byte;
};

constexpr charrange asciiranges[] = {{' ', '~', 0x20}};
// Lower case gives the unshifted letters, upper case the shifted ones, as the C64 shows mixed text.
constexpr charrange petsciiranges[] = {{' ', '@', 0x20}, {'a', 'z', 0x41}, {'[', '[', 0x5B}, {']', ']', 0x5D},
                                       {'A', 'Z', 0xC1}};
constexpr charrange screenranges[] = {{'@', '@', 0x00}, {'a', 'z', 0x01}, {'[', '[', 0x1B}, {']', ']', 0x1D},
                                      {' ', '?', 0x20}, {'A', 'Z', 0x41}};
// 64tass's own screen encoding gives 01-1A for the capitals.
constexpr charrange tassscreenranges[] = {{'@', '@', 0x00}, {'A', 'Z', 0x01}, {'[', '[', 0x1B}, {']', ']', 0x1D},
                                          {' ', '?', 0x20}, {'a', 'z', 0x41}};

enum class quoting : std::uint8_t { number, backslash, doubled };  // how a '"' inside a string is written

struct textform {
    const char* directive;         // with the string and numbers after it
    std::span<const charrange> ranges;
    bool numbers;                  // numbers may follow the string in the same line
    const char* before = nullptr;  // lines around the text, when the dialect switches encodings
    const char* after = nullptr;
};

struct dialectrules {
    const char* name;
    const char* command;  // how the source is assembled; OUT stands for the image's name
    const char* cpu;
    const char* origin;   // followed by the address
    // Bytes assembled at another address than their place in the file: the lines around them.
    const char* logical;     // followed by the address
    const char* logicalend;
    const char* bytes;
    const char* words;
    const char* fill;  // followed by a count and a byte
    const char* accumulator;  // the operand of ASL A and the like
    // Forcing an addressing mode: a suffix of the mnemonic or a prefix of the operand.
    const char* absmnemonic;
    const char* absoperand;
    const char* zpmnemonic;
    const char* zpoperand;
    bool nocase;              // symbols are compared without case
    bool localunderscore;     // a leading '_' makes a local symbol
    const char* localstarts;  // the characters that make a local symbol when first
    std::span<const char* const> reserved;  // words beyond the mnemonics and registers
    quoting quote;
    textform text[3];  // by textcode
};

constexpr const char* ca65reserved[] = {"z", "f"};  // address-size prefixes, as in z:name
constexpr const char* acmereserved[] = {"or", "xor", "not", "div", "mod", "lsl", "asr", "sin",
                                        "cos", "tan", "arcsin", "arccos", "arctan", "int", "float"};

// ca65 without a target writes strings as ASCII; the two macros turn theirs into C64 codes.
constexpr const char* ca65macros[] = {"pettext", "scrtext"};

const dialectrules rules[] = {
    {"ca65", "ca65 -o OUT.o SOURCE && ld65 -C raw.cfg -o OUT OUT.o", ".setcpu \"6502\"", ".org ", ".org ", nullptr, ".byte",
     ".word", ".res", "a", "", "a:", "", "z:", false, false, "@", ca65reserved, quoting::number,
     {{".byte", asciiranges, true}, {"pettext", petsciiranges, false}, {"scrtext", screenranges, false}}},
    {"acme", "acme -f plain -o OUT SOURCE", "!cpu 6502", "* = ", "!pseudopc ", "}", "!byte", "!word", "!fill", "", "+2", "", "+1", "",
     false, false, ".@", acmereserved, quoting::backslash,
     {{"!text", asciiranges, true}, {"!pet", petsciiranges, true}, {"!scr", screenranges, true}}},
    {"64tass", "64tass --nostart -o OUT SOURCE", ".cpu \"6502\"", "* = ", ".logical ", ".here", ".byte", ".word", ".fill", "a", "", "@w ", "",
     "@b ", true, true, "_", {}, quoting::doubled,
     {{".text", asciiranges, true},
      {".text", petsciiranges, true, ".enc \"petscii\"", ".enc \"none\""},
      {".text", tassscreenranges, true, ".enc \"screen\"", ".enc \"none\""}}},
};

const dialectrules& rulesof(dialect d) { return rules[static_cast<int>(d)]; }

constexpr std::size_t textrow = 32;  // source bytes of text in one line
constexpr std::size_t byterow = 8;
constexpr std::uint32_t fillrun = 16;  // equal bytes that make a fill line
constexpr std::size_t wordrow = 4;
constexpr std::size_t commentcol = 40;


bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isdec(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Appends an item to a list: lead before the first, a comma before the others.
void additem(std::string& list, std::string_view lead, std::string_view item) {
    list.append(list.empty() ? lead : std::string_view(", "));
    list.append(item);
}

std::string lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lower(c);
    return r;
}

// The key a name is compared by in the dialect.
std::string namekey(dialect d, std::string_view name) {
    return rulesof(d).nocase ? lowered(name) : std::string(name);
}

// The directive of each dialect for the CPUs after the 6502, in the order of cpukind. Debian's ca65
// (2.19) has no W65C02; its 65C02 has the bit instructions and WAI and STP.
constexpr const char* cpudirectives[3][4] = {
    {".setcpu \"6502X\"", ".setcpu \"65SC02\"", ".setcpu \"65C02\"", ".setcpu \"65C02\""},
    {"!cpu 6510", "!cpu 65c02", "!cpu r65c02", "!cpu w65c02"},
    {".cpu \"6502i\"", ".cpu \"65c02\"", ".cpu \"r65c02\"", ".cpu \"w65c02\""},
};

std::string cpudirective(dialect d, const cpuset& cpu) {
    if (cpu.kind == cpukind::nmos) return rulesof(d).cpu;
    return cpudirectives[static_cast<int>(d)][static_cast<int>(cpu.kind) - 1];
}

// The undocumented NMOS instructions that a dialect calls otherwise than the table does, by dialect;
// 64tass's are its first names (the others are aliases, which its -Walias warns of).
struct othername {
    mnemonic what;
    const char* name[3];
};
constexpr othername othernames[] = {
    {mnemonic::SBX, {"axs", "sbx", "sbx"}}, {mnemonic::LXA, {"lax", "lxa", "lax"}},
    {mnemonic::ISC, {"isc", "isc", "isb"}}, {mnemonic::ALR, {"alr", "alr", "asr"}},
    {mnemonic::LAS, {"las", "las", "lds"}}, {mnemonic::TAS, {"tas", "tas", "shs"}},
};

// Whether the dialect builds the opcode from a text of its instruction. Of the opcodes that do what
// another does (the NMOS part's NOPs and JAMs, its second ANC and SBC, the CMOS parts' unused ones)
// most are not: the assemblers build the other opcode from the text, or know no text for them.
bool built(dialect d, const cpuset& cpu, std::uint8_t b) {
    const cpuop& o = cpu.ops[b];
    if (o.listable) return true;
    if (cpu.kind == cpukind::nmosx) {
        switch (o.effect.what) {
            case mnemonic::NOP: return b == 0x04 || b == 0x0C || b == 0x14 || b == 0x1C || b == 0x80;
            case mnemonic::JAM: return b == 0x02;
            case mnemonic::ANC: return b == 0x0B;
            case mnemonic::SBC: return false;
            default: return true;
        }
    }
    if (o.effect.what != mnemonic::NOP) return true;
    // 64tass has four of them, on the parts with the bit instructions.
    return d == dialect::tass && cpu.kind != cpukind::cmos && (b == 0x44 || b == 0x54 || b == 0x82 || b == 0xDC);
}

// The words beyond the 6502's mnemonics that the dialect takes as instructions of the CPU: its names
// of the CPU's instructions, and aliases of them that it refuses as symbols too.
std::vector<std::string> cpuwordsof(dialect d, const cpuset& cpu) {
    std::vector<std::string> words;
    if (cpu.kind == cpukind::nmos) return words;
    for (const cpuop& o : cpu.ops)
        if (o.valid && !o.listable) words.push_back(lowered(o.info.name));
    for (const othername& n : othernames) words.push_back(n.name[static_cast<int>(d)]);
    if (d == dialect::ca65 && cpu.cmos()) words.insert(words.end(), {"ina", "dea", "wai", "stp"});
    if (d == dialect::acme && cpu.kind == cpukind::nmosx) words.insert(words.end(), {"asr", "dop", "top"});
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// By dialect and by CPU in the order of allcpus(), made once.
const std::vector<std::string>& cpuwords(dialect d, const cpuset& cpu) {
    static const std::vector<std::vector<std::string>> all = [] {
        std::vector<std::vector<std::string>> v;
        for (int k = 0; k < 3; ++k)
            for (const cpuset* c : allcpus()) v.push_back(cpuwordsof(static_cast<dialect>(k), *c));
        return v;
    }();
    static const std::vector<std::string> none;
    const auto& cpus = allcpus();
    const std::size_t i = static_cast<std::size_t>(std::find(cpus.begin(), cpus.end(), &cpu) - cpus.begin());
    return i < cpus.size() ? all[static_cast<std::size_t>(d) * cpus.size() + i] : none;
}

// The instruction's mnemonic in the dialect, in lower case and without the bit number that 64tass
// writes as an operand; empty when the dialect builds other bytes from every text of it.
std::string mnemonicin(dialect d, const cpuset& cpu, std::uint8_t b) {
    const cpuop& o = cpu.ops[b];
    if (!o.valid || !built(d, cpu, b)) return {};
    if (cpu.kind == cpukind::nmosx)
        for (const othername& n : othernames)
            if (n.what == o.effect.what) return n.name[static_cast<int>(d)];
    std::string m = lowered(o.info.name);
    if (d == dialect::tass && m.size() == 4) m.pop_back();
    return m;
}

bool reservedword(dialect d, std::string_view name, const cpuset& cpu) {
    const std::string low = lowered(name);
    if (low == "a" || low == "x" || low == "y") return true;
    for (std::int16_t i = 0; i < numops; ++i)
        if (low == lowered(pg1opcodes[i].name)) return true;
    for (const char* w : rulesof(d).reserved)
        if (low == w) return true;
    const std::vector<std::string>& words = cpuwords(d, cpu);
    return std::binary_search(words.begin(), words.end(), low);
}

// Text for comments: no control bytes, and only ASCII, which every assembler reads.
std::string plain(std::string_view text) {
    std::string s;
    for (unsigned char c : text) s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return s;
}

// The character that gives byte in the ranges, or 0.
char charfor(std::span<const charrange> ranges, std::uint8_t byte) {
    for (const charrange& r : ranges)
        if (byte >= r.byte && byte - r.byte <= r.last - r.first) return static_cast<char>(r.first + (byte - r.byte));
    return 0;
}

}  // namespace

bool finddialect(std::string_view name, dialect& into) {
    for (int i = 0; i < 3; ++i)
        if (name == rules[i].name) {
            into = static_cast<dialect>(i);
            return true;
        }
    return false;
}

std::vector<std::string> textlines(dialect d, textcode code, std::span<const std::uint8_t> bytes) {
    const dialectrules& r = rulesof(d);
    const textform& form = r.text[static_cast<int>(code)];
    std::vector<std::string> lines;
    if (form.before) lines.push_back(form.before);
    for (std::size_t row = 0; row < bytes.size(); row += textrow) {
        const auto part = bytes.subspan(row, std::min(textrow, bytes.size() - row));
        // Items of one line: strings and numbers; a form without numbers gets a line of bytes apart.
        std::string line, numbers;
        auto flushnumbers = [&] {
            if (numbers.empty()) return;
            if (form.numbers) additem(line, std::string(form.directive) + " ", numbers);
            else {
                if (!line.empty()) lines.push_back(line);
                lines.push_back(std::string(r.bytes) + " " + numbers);
                line.clear();
            }
            numbers.clear();
        };
        std::size_t i = 0;
        while (i < part.size()) {
            std::string str;
            for (; i < part.size(); ++i) {
                const char c = charfor(form.ranges, part[i]);
                if (c == 0 || (c == '"' && r.quote == quoting::number)) break;
                if (c == '"') str += r.quote == quoting::backslash ? "\\\"" : "\"\"";
                else if (c == '\\' && r.quote == quoting::backslash) str += "\\\\";
                else str += c;
            }
            if (!str.empty()) {
                flushnumbers();
                if (!form.numbers && !line.empty()) {
                    lines.push_back(line);
                    line.clear();
                }
                additem(line, std::string(form.directive) + " ", "\"" + str + "\"");
            }
            for (; i < part.size(); ++i) {
                const char c = charfor(form.ranges, part[i]);
                if (c != 0 && !(c == '"' && r.quote == quoting::number)) break;
                additem(numbers, "", dollar2(part[i]));
            }
            flushnumbers();
        }
        if (!line.empty()) lines.push_back(line);
    }
    if (form.after) lines.push_back(form.after);
    return lines;
}

namespace {

// Why the dialect does not take name as a symbol, or "" when it does.
std::string namefault(dialect d, std::string_view name, const cpuset& cpu) {
    if (name.empty()) return "is empty";
    if (std::string_view(rulesof(d).localstarts).find(name[0]) != std::string_view::npos) return "starts as a local label does";
    for (char c : name)
        if (!isletter(c) && !isdec(c) && c != '_') return "holds characters that a symbol cannot";
    if (isdec(name[0])) return "starts with a digit";
    if (reservedword(d, name, cpu)) return "is a reserved word";
    return "";
}

}  // namespace

bool dialectname(dialect d, std::string_view name, const cpuset& cpu) { return namefault(d, name, cpu).empty(); }

std::string fixname(dialect d, std::string_view name, const std::set<std::string>& taken, const cpuset& cpu) {
    std::string s;
    for (char c : name) s += isletter(c) || isdec(c) ? c : '_';
    if (rulesof(d).localunderscore) {
        std::size_t lead = s.find_first_not_of('_');
        if (lead == std::string::npos) lead = s.size();
        s = s.substr(lead);
    }
    bool letters = false;
    for (char c : s) letters = letters || isletter(c) || isdec(c);
    if (!letters) s = "name" + s;
    if (isdec(s[0])) s = (rulesof(d).localunderscore ? "n" : "_") + s;
    if (reservedword(d, s, cpu)) s = rulesof(d).localunderscore ? s + "_" : "_" + s;
    std::string unique = s;
    for (int n = 2; taken.count(namekey(d, unique)); ++n) unique = s + "_" + std::to_string(n);
    return unique;
}

namespace {

// What a dialect needs before its first text of a C64 code: ca65 a macro that turns each character
// into its code, 64tass the encoding's characters; acme has both built in.
std::string codedefinition(dialect d, textcode code) {
    const textform& form = rulesof(d).text[static_cast<int>(code)];
    std::string def;
    char buf[96];
    if (d == dialect::ca65) {
        def = ".macro " + std::string(form.directive) + " text\n        .repeat .strlen(text), i\n";
        const char* keyword = "if";
        for (const charrange& c : form.ranges) {
            int delta = c.byte - c.first;
            std::snprintf(buf, sizeof buf, "        .%s .strat(text, i) >= $%02X && .strat(text, i) <= $%02X\n", keyword,
                          static_cast<unsigned>(c.first), static_cast<unsigned>(c.last));
            def += buf;
            std::snprintf(buf, sizeof buf, "                .byte .strat(text, i) %c $%02X\n", delta < 0 ? '-' : '+',
                          static_cast<unsigned>(std::abs(delta)));
            def += buf;
            keyword = "elseif";
        }
        def += "        .else\n                .error \"" + std::string(form.directive) +
               ": a character without a code\"\n        .endif\n        .endrepeat\n.endmacro\n";
    } else if (d == dialect::tass && code == textcode::petscii) {
        def = std::string(form.before) + "\n.cdef";
        for (const charrange& c : form.ranges) {
            std::snprintf(buf, sizeof buf, "%s\"%c%c\", $%02X", &c == form.ranges.data() ? " " : ", ", c.first, c.last,
                          static_cast<unsigned>(c.byte));
            def += buf;
        }
        def += "\n" + std::string(form.after) + "\n";
    }
    return def;
}

enum xrefkind : std::uint8_t { xcall, xjump, xbranch, xread, xwrite, xchange, xloaded, xlisted, numxref };
constexpr const char* xrefnames[numxref] = {"called from", "jumped to from", "branched to from", "read at",
                                            "written at", "changed at", "address loaded at", "listed at"};

struct xref {
    std::uint16_t from;
    xrefkind kind;
};

// An operand as a name and a distance from it, or a number when base is negative.
struct symref {
    std::int32_t base = -1;  // an address that has a name
    int delta = 0;
};

struct writer {
    dialect d;
    const dialectrules& r;
    const sourceinput& in;
    const image& img;
    std::vector<std::vector<std::string>> names;  // by address, raw, the first the one operands show
    std::vector<std::string> shownname;           // by address, cleaned, of names[a][0]
    std::vector<std::vector<std::string>> cleaned;
    std::vector<bool> used;                       // by address: an operand shows its name
    std::vector<std::vector<xref>> xrefs;         // by address
    const addressmap& am;                         // what every operand and data byte stands for
    std::vector<bool> issplit, isword;            // by address: a byte of a split table, a word's first byte
    std::vector<bool> pointerbase;                // by address: an indirect access goes through it
    std::string endname;                          // the label after the image's last byte
    bool endused = false;
    std::vector<std::vector<std::string>> commentsat, linesat;  // by offset
    std::vector<bool> breakat;                    // by offset: a line must start here
    std::string out, warnings;
    bool recording = true;
    bool needcode[3] = {};  // by textcode
    std::vector<std::int32_t> stringat;  // by offset: the index of the layout's string that starts there, or -1
    std::vector<bool> infile;            // by address: a line of the source holds the byte
    std::string segmentend;              // the label after the next image chunk, when a header names it
    std::uint16_t segmentstart = 0;      // and that chunk's first address
    std::vector<std::string> segmentnames;  // by chunk: the name of its segment's end, made valid

    const cpuset& cpu;                            // the CPU the analysis read the code for

    writer(dialect dd, const sourceinput& i)
        : d(dd), r(rulesof(dd)), in(i), img(i.img), am(i.lay.addresses), cpu(*i.found.cpu) {}

    bool named(std::uint16_t a) const { return !names[a].empty(); }
    bool iscode(std::uint32_t off) const { return in.lay.classes[off] == byteclass::code; }
    byteclass classat(std::uint32_t off) const { return in.lay.classes[off]; }

    std::string nameof(std::uint16_t a) {
        if (recording) used[a] = true;
        return shownname[a].empty() ? names[a][0] : shownname[a];
    }

    // A value that is no address of the program: the machine's own name for it, or its pointer's
    // name plus one where the program uses the two bytes as a pointer.
    symref refto(std::uint16_t t) const {
        if (img.inside(t) || am.pastend(t)) return {};
        if (named(t)) return {t, 0};
        const std::uint16_t below = static_cast<std::uint16_t>(t - 1);
        if (t > 0 && !img.inside(below) && named(below) && pointerbase[below]) return {below, 1};
        return {};
    }

    symref refof(const valueref& v) const { return {v.target, v.delta}; }

    std::string expr(symref s, bool paren) {
        const std::uint16_t base = static_cast<std::uint16_t>(s.base);
        if (recording && am.pastend(base)) endused = true;
        std::string n = nameof(base);
        if (s.delta == 0) return n;
        std::string e = n + (s.delta > 0 ? "+" : "-") + std::to_string(std::abs(s.delta));
        return paren ? "(" + e + ")" : e;
    }

    std::string operand(std::uint16_t t, bool zp) {
        symref s = refto(t);
        if (s.base < 0) return zp ? dollar2(t) : dollar4(t);
        return expr(s, false);
    }

    void body(std::uint32_t from, std::uint32_t to);
    void rawbytes(const filechunk& c);

    void line(const std::string& text, const std::string& comment = {}) {
        std::string l = text;
        if (!comment.empty()) {
            if (l.size() < commentcol) l.resize(commentcol, ' ');
            else l += ' ';
            l += "; " + comment;
        }
        out += l + "\n";
    }

    std::string xreftext(std::uint16_t a) const {
        const std::vector<xref>& all = xrefs[a];
        std::string text;
        for (int k = 0; k < numxref; ++k) {
            std::vector<std::uint16_t> from;
            for (const xref& x : all)
                if (x.kind == k) from.push_back(x.from);
            if (from.empty()) continue;
            std::sort(from.begin(), from.end());
            from.erase(std::unique(from.begin(), from.end()), from.end());
            if (!text.empty()) text += "; ";
            text += xrefnames[k];
            for (std::uint16_t f : from) text.append(" ").append(dollar4(f));
        }
        return text;
    }

    void labels(std::uint16_t a, std::uint32_t inset) {
        for (std::size_t k = 0; k < names[a].size(); ++k) {
            const std::string& n = cleaned[a].empty() ? names[a][k] : cleaned[a][k];
            std::string comment = k == 0 ? xreftext(a) : std::string();
            if (inset == 0) line(n + ":", comment);
            // 64tass keeps * + k of a line in zero page inside zero page: across 0100 the number.
            else if (d == dialect::tass && a >= 0x100 && a - inset < 0x100) line(n + " = " + dollar4(a), comment);
            else line(n + " = * + " + std::to_string(inset), comment);
        }
    }

    void prepare();
    std::uint32_t wordtable(std::uint32_t off);
    void cleannames();
    void emit();
    void instruction(std::uint32_t off, std::uint32_t len);
    void segment(std::uint32_t from, std::uint32_t to);
    void data(std::uint32_t from, std::uint32_t to);
    void linehead(std::uint32_t from, std::uint32_t to, bool inside);
    std::string comments(std::uint32_t from, std::uint32_t to) const;
};

void writer::prepare() {
    infile.assign(65536, false);
    for (std::uint32_t off = 0; off < img.size(); ++off) infile[img.address(off)] = in.file.empty();
    for (const filechunk& c : in.file)
        for (std::uint32_t off = c.from; off < c.to; ++off) infile[img.address(off)] = true;
    stringat.assign(img.size(), -1);
    for (std::size_t k = 0; k < in.lay.strings.size(); ++k) stringat[in.lay.strings[k].from] = static_cast<std::int32_t>(k);
    names.assign(65536, {});
    shownname.assign(65536, {});
    cleaned.assign(65536, {});
    used.assign(65536, false);
    xrefs.assign(65536, {});
    issplit.assign(65536, false);
    isword.assign(65536, false);
    std::set<std::string> have;
    for (const namedaddress& l : in.lay.labels) {
        names[l.address].push_back(l.name);
        have.insert(l.name);
    }
    // Names the layout had no room for, and zero-page and other names outside the image that it keeps
    // only for two-byte operands.
    for (const lastruct& l : in.hint.labels)
        if (have.insert(l.label).second) names[l.lab].push_back(l.label);
    for (const namedaddress& s : in.imported)
        if (names[s.address].empty() && have.insert(s.name).second) names[s.address].push_back(s.name);
    const traceresult& tr = in.found;
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        std::uint16_t a = img.address(off);
        std::uint8_t f = tr.refs[a];
        if (!names[a].empty() || !f) continue;
        const char* prefix = nameprefix(namedby::refsbranchfirst, f, true, tr.cells[a] == cell::code,
                                        classat(off) == byteclass::ascii).prefix;
        if (prefix) names[a].push_back(prefix + hex4(a));
    }

    commentsat.assign(img.size(), {});
    linesat.assign(img.size(), {});
    breakat.assign(img.size() + 1, false);
    for (const castruct& c : in.hint.comments)
        if (img.inside(c.comline)) commentsat[img.offset(c.comline)].push_back(plain(c.comment));
    for (const castruct& c : in.hint.commentlines)
        if (img.inside(c.comline)) linesat[img.offset(c.comline)].push_back(plain(c.comment));
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        std::uint16_t a = img.address(off);
        breakat[off] = named(a) || !commentsat[off].empty() || !linesat[off].empty();
    }
    if (img.prg && img.size() > 2) breakat[2] = true;

    // Who uses each address, from the instructions.
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        std::uint16_t a = img.address(off);
        if (!iscode(off) || tr.cells[a] != cell::code) continue;
        const opcodeinfo* found = cpu.find(img.at(a));
        if (!found) continue;
        const opcodeinfo& op = *found;
        // An instruction without an operand uses no address; one cut by the image's end none here.
        if (op.numoperands == 0 || off + op.numoperands >= img.size()) continue;
        std::uint16_t lo = img.at(static_cast<std::uint16_t>(a + 1));
        std::uint16_t t = op.numoperands == 2 ? static_cast<std::uint16_t>(lo | img.at(static_cast<std::uint16_t>(a + 2)) << 8) : lo;
        const opeffect& fx = cpu.effect(op.opcode);
        xrefkind k = xread;
        switch (op.mode) {
        case modeimp: case modeaccum: case modeimm: continue;
        case moderel: case modezprel:
            t = branchtarget(cpu, a, op.opcode, static_cast<std::uint8_t>(lo),
                             op.mode == modezprel ? img.at(static_cast<std::uint16_t>(a + 2)) : std::uint8_t{0});
            k = xbranch;
            break;
        case modeabs: case modezp: case modeabsx: case modeabsy: case modezpx: case modezpy:
            if (fx.path == flow::call) k = xcall;
            else if (fx.path == flow::jump) k = xjump;
            else if (fx.writes && fx.reg) k = xwrite;
            else if (fx.writes) k = xchange;
            break;
        case modeind: case modeindx: case modeindy: case modezpind: case modeabsxind: break;
        }
        xrefs[t].push_back({a, k});
    }
    // Every address that a value stands for has a name, also those the layout had no room for.
    pointerbase.assign(65536, false);
    for (std::uint16_t t : am.targets) {
        if (!named(t)) {
            const std::uint32_t o = img.offset(t);
            const bool inside = img.inside(t);
            const char* prefix = nameprefix(namedby::value, 0, inside, inside && iscode(o),
                                            inside && classat(o) == byteclass::ascii).prefix;
            names[t].push_back(prefix + hex4(t));
        }
        if (img.inside(t)) breakat[img.offset(t)] = true;
    }
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        const valueref& v = am.of(a);
        if (iscode(off)) {
            if (tr.cells[a] != cell::code) continue;
            const opcodeinfo* found = cpu.find(img.at(a));
            if (!found) continue;
            const opcodeinfo& op = *found;
            const bool indirect = op.mode == modeindx || op.mode == modeindy || op.mode == modeind || op.mode == modezpind ||
                                  op.mode == modeabsxind;
            if (indirect && off + op.numoperands < img.size()) {
                const std::uint8_t lo = img.at(static_cast<std::uint16_t>(a + 1));
                pointerbase[op.numoperands == 2 ? static_cast<std::uint16_t>(lo | img.at(static_cast<std::uint16_t>(a + 2)) << 8) : lo] = true;
            }
            continue;
        }
        if (v.part == valuepart::word && off + 1 < img.size()) {
            isword[a] = true;
            xrefs[v.target].push_back({a, xlisted});
        } else if (v.part == valuepart::low || v.part == valuepart::high) {
            issplit[a] = true;
            if (v.part == valuepart::low) xrefs[v.target].push_back({a, xlisted});
            // A split table starts and ends its own lines.
            if (off > 0 && am.of(img.address(off - 1)).part != v.part) breakat[off] = true;
            if (off + 1 < img.size() && am.of(img.address(off + 1)).part != v.part) breakat[off + 1] = true;
        }
    }
    for (std::uint32_t off = 0; off < img.size(); ++off) {
        const std::uint16_t a = img.address(off);
        const valueref& v = am.of(a);
        if (iscode(off) && tr.cells[a] == cell::code && cpu.find(img.at(a)) &&
            cpu.find(img.at(a))->mode == modeimm && v.part == valuepart::low)
            xrefs[v.target].push_back({a, xloaded});
    }
    endname = "progend";
}

// Writes the table of addresses that starts at off, a few to a row; a row ends before a word that
// carries a name or a comment, and a name on a word's second byte stands above the row. Returns the
// offset after the table.
std::uint32_t writer::wordtable(std::uint32_t off) {
    while (off < img.size() && isword[img.address(off)]) {
        std::uint32_t end = off;
        std::string row;
        while (end < img.size() && isword[img.address(end)] && (end == off || (!breakat[end] && end - off < 2 * wordrow))) {
            additem(row, std::string(r.words) + " ", expr(refof(am.of(img.address(end))), false));
            end += 2;
        }
        linehead(off, end, true);
        line("        " + row, comments(off, end));
        off = end;
    }
    return off;
}

// Every name in the image and the names outside it that an operand shows, made valid for the
// dialect: the hints' and the symbols' first, as the layout ordered them, then the generated ones.
void writer::cleannames() {
    std::set<std::string> taken;
    if (d == dialect::ca65)
        for (const char* m : ca65macros) taken.insert(m);
    auto take = [&](std::uint16_t a, std::size_t k) {
        const std::string& raw = names[a][k];
        std::string n = fixname(d, raw, taken, cpu);
        taken.insert(namekey(d, n));
        if (n != raw) {
            std::string why = namefault(d, raw, cpu);
            if (why.empty()) why = "is taken by another name";
            warnings += "the name `" + escaped(raw.substr(0, 200)) + "' " + why + " in " + r.name + " source: written `" + n + "'\n";
        }
        cleaned[a].push_back(n);
    };
    std::vector<std::uint16_t> order;
    for (const namedaddress& l : in.lay.labels) order.push_back(l.address);
    for (std::uint32_t a = 0; a < 65536; ++a) order.push_back(static_cast<std::uint16_t>(a));
    endname = fixname(d, "progend", taken, cpu);
    taken.insert(namekey(d, endname));
    for (std::uint16_t a : order) {
        if (!cleaned[a].empty() || names[a].empty()) continue;
        if (!img.inside(a) && !used[a]) continue;
        for (std::size_t k = 0; k < names[a].size(); ++k) take(a, k);
        shownname[a] = cleaned[a][0];
    }
    // The ends of a container's segments, after every name of the program.
    segmentnames.assign(in.file.size(), {});
    for (std::size_t i = 0; i < in.file.size(); ++i)
        if (namesend(in.file[i])) {
            segmentnames[i] = fixname(d, "segment_end_" + std::to_string(i + 1), taken, cpu);
            taken.insert(namekey(d, segmentnames[i]));
        }
}

std::string writer::comments(std::uint32_t from, std::uint32_t to) const {
    std::string text;
    for (std::uint32_t o = from; o < to; ++o)
        for (const std::string& c : commentsat[o]) text += (text.empty() ? "" : "; ") + c;
    return text;
}

// What stands above a line that covers [from, to): comment lines, then the names, those inside an
// instruction as an offset from its start.
void writer::linehead(std::uint32_t from, std::uint32_t to, bool inside) {
    for (std::uint32_t o = from; o < to; ++o)
        for (const std::string& c : linesat[o]) line("; " + c);
    labels(img.address(from), 0);
    if (inside)
        for (std::uint32_t o = from + 1; o < to; ++o) labels(img.address(o), o - from);
}

void writer::instruction(std::uint32_t off, std::uint32_t len) {
    const std::uint16_t a = img.address(off);
    const std::uint8_t b = img.at(a);
    const opcodeinfo& op = cpu.ops[b].info;
    const std::uint8_t lo = len > 1 ? img.at(static_cast<std::uint16_t>(a + 1)) : 0;
    const std::uint8_t hi = len > 2 ? img.at(static_cast<std::uint16_t>(a + 2)) : 0;
    const std::uint16_t w = len > 2 ? static_cast<std::uint16_t>(lo | hi << 8) : lo;
    std::string m = mnemonicin(d, cpu, b), arg;
    std::string comment = comments(off, off + len);
    auto forced = [&](bool zp, const std::string& e) {
        m += zp ? r.zpmnemonic : r.absmnemonic;
        return (zp ? r.zpoperand : r.absoperand) + e;
    };
    const valueref& v = am.of(a);
    const bool mine = v.part == valuepart::word;
    // A value of the program by the name of its target; anything else by the machine's name or as a number.
    auto value = [&](bool zp) {
        if (mine) return expr(refof(v), false);
        if (v.part != valuepart::number) {
            const symref s = refto(w);
            if (s.base >= 0) return expr(s, false);
        }
        return zp ? dollar2(w) : dollar4(w);
    };
    if (m.empty()) {
        // No text of the dialect builds these bytes: the bytes, with what they mean; an operand that
        // names something as an expression, so that it still moves with the program.
        const std::string what = instructiontext(cpu, a, b, lo, hi) + (comment.empty() ? "" : "; " + comment);
        const bool number = len == 1 || op.mode == modeimm || op.mode == moderel || op.mode == modezprel;
        const std::string e = number ? std::string() : value(len == 2);
        std::string row = std::string(r.bytes) + " " + dollar2(b), word;
        if (len == 2 && (v.part == valuepart::low || v.part == valuepart::high))
            row += std::string(", ") + (v.part == valuepart::low ? '<' : '>') + expr(refof(v), true);
        else if (!number && len == 2)
            row += ", " + e;
        else if (!number && e != dollar4(w))
            word = e;
        else
            for (std::uint32_t k = 1; k < len; ++k) row += ", " + dollar2(k == 1 ? lo : hi);
        line("        " + row, what);
        if (!word.empty()) line("        " + std::string(r.words) + " " + word);
        return;
    }
    // The bit number of RMB, SMB, BBR and BBS: 64tass writes it first among the operands.
    const std::string bit = d == dialect::tass && op.name[3] ? std::string(1, op.name[3]) + "," : "";
    switch (op.mode) {
    case modeimp: break;
    case modeaccum: arg = r.accumulator; break;
    case modeimm:
        if (v.part == valuepart::low || v.part == valuepart::high)
            arg = "#" + std::string(1, v.part == valuepart::low ? '<' : '>') + expr(refof(v), true);
        else
            arg = "#" + dollar2(lo);
        break;
    case moderel: case modezprel: {
        const bool zprel = op.mode == modezprel;
        const std::int32_t t = static_cast<std::int32_t>(a) + static_cast<std::int32_t>(len) +
                               static_cast<std::int8_t>(zprel ? hi : lo);
        // BBR and BBS test a bit of a zero-page byte, a number or the machine's name for it.
        const std::string zp = !zprel ? "" : bit + operand(lo, true) + ",";
        if (t < 0 || t > 0xFFFF) {
            // Across 0000/FFFF no assembler computes the offset: the bytes, and what they mean.
            line("        " + std::string(r.bytes) + " " + dollar2(b) + ", " + dollar2(lo) + (zprel ? ", " + dollar2(hi) : ""),
                 m + " " + zp + dollar4(static_cast<std::uint16_t>(t)) + (comment.empty() ? "" : "; " + comment));
            return;
        }
        arg = zp;
        if (mine) arg += expr(refof(v), false);
        else {
            // Out of the program: the same distance wherever the program is.
            const int k = t - static_cast<std::int32_t>(a);
            arg += k >= 0 ? "*+" + std::to_string(k) : "*-" + std::to_string(-k);
        }
        break;
    }
    case modezp: case modezpx: case modezpy: {
        std::string e = value(true);
        // A label the assembler has not met yet would make it choose the absolute form; equates
        // stand before the code. RMB and SMB have no absolute form.
        if (mine && !op.name[3]) e = forced(true, e);
        arg = bit + e + (op.mode == modezpx ? ",x" : op.mode == modezpy ? ",y" : "");
        break;
    }
    case modeabs: case modeabsx: case modeabsy: {
        std::string e = value(false);
        if (w < 0x100 || (mine && v.target < 0x100)) e = forced(false, e);
        arg = e + (op.mode == modeabsx ? ",x" : op.mode == modeabsy ? ",y" : "");
        break;
    }
    case modeind: arg = "(" + value(false) + ")"; break;
    case modeindx: arg = "(" + value(true) + ",x)"; break;
    case modeindy: arg = "(" + value(true) + "),y"; break;
    case modezpind: arg = "(" + value(true) + ")"; break;
    case modeabsxind: arg = "(" + value(false) + ",x)"; break;
    }
    line("        " + m + (arg.empty() ? "" : " " + arg), comment);
}

// Bytes that are data: split tables and plain rows.
void writer::data(std::uint32_t from, std::uint32_t to) {
    std::string row;
    std::size_t items = 0;
    std::string rowcomment;
    auto flush = [&] {
        if (!row.empty()) line("        " + row, rowcomment);
        row.clear();
        items = 0;
        rowcomment.clear();
    };
    std::uint32_t off = from;
    const bool loadaddress = img.prg && from == 0;
    while (off < to) {
        if (loadaddress && off == 0 && to >= 2) {
            line("        " + std::string(r.words) + " " + dollar4(static_cast<unsigned>(img.bytes[0] | img.bytes[1] << 8)),
                 "load address" + (comments(0, 2).empty() ? "" : "; " + comments(0, 2)));
            off = 2;
            continue;
        }
        const valueref& sp = am.of(img.address(off));
        if (sp.part == valuepart::low || sp.part == valuepart::high) {
            if (!row.empty() && row.find('<') == std::string::npos && row.find('>') == std::string::npos) flush();
            if (items == byterow) flush();
            row += (items ? ", " : std::string(r.bytes) + " ") + std::string(1, sp.part == valuepart::low ? '<' : '>') +
                   expr(refof(sp), true);
            ++items;
            ++off;
            continue;
        }
        if (!row.empty() && (row.find('<') != std::string::npos || row.find('>') != std::string::npos)) flush();
        // The digits after a BASIC stub's SYS token, as text, to be read and changed as such.
        if (img.prg && img.sys >= 0 && off > 0 && off < 64 && img.bytes[off - 1] == 0x9E) {
            std::uint32_t end = off;
            while (end < to && ((img.bytes[end] >= '0' && img.bytes[end] <= '9') || img.bytes[end] == ' ')) ++end;
            if (end > off) {
                flush();
                for (const std::string& l : textlines(d, textcode::ascii, {img.bytes.data() + off, end - off})) line("        " + l);
                off = end;
                continue;
            }
        }
        // A run of one value is one line, however long.
        std::uint32_t same = off;
        while (same < to && img.bytes[same] == img.bytes[off] && am.of(img.address(same)).part == valuepart::none) ++same;
        if (same - off >= fillrun) {
            flush();
            line("        " + std::string(r.fill) + " " + std::to_string(same - off) + ", " + dollar2(img.bytes[off]));
            off = same;
            continue;
        }
        if (items == byterow) flush();
        row += (items ? ", " : std::string(r.bytes) + " ") + dollar2(img.bytes[off]);
        ++items;
        ++off;
    }
    flush();
}

// A run of bytes that are not instructions and hold no line start inside: text where it reads as
// text, data elsewhere.
void writer::segment(std::uint32_t from, std::uint32_t to) {
    linehead(from, to, false);
    const std::size_t first = out.size();
    std::uint32_t off = from;
    while (off < to) {
        if (issplit[img.address(off)]) {
            std::uint32_t end = off;
            while (end < to && issplit[img.address(end)]) ++end;
            data(off, end);
            off = end;
            continue;
        }
        // The strings of the text rules, in the encoding they were found in; their controls and end
        // marks are numbers inside the string's line.
        if (stringat[off] >= 0) {
            const stringpiece& sp = in.lay.strings[static_cast<std::size_t>(stringat[off])];
            bool whole = sp.to <= to;
            for (std::uint32_t o = off; whole && o < sp.to; ++o) whole = !issplit[img.address(o)];
            if (whole && sp.enc != encoding::highbit) {
                const textcode code = sp.enc == encoding::petscii ? textcode::petscii
                                    : sp.enc == encoding::screen  ? textcode::screen
                                                                  : textcode::ascii;
                if (code != textcode::ascii) needcode[static_cast<int>(code)] = true;
                for (const std::string& l : textlines(d, code, {img.bytes.data() + off, sp.to - off})) line("        " + l);
                off = sp.to;
                continue;
            }
        }
        if (classat(off) == byteclass::ascii) {
            std::uint32_t end = off;
            while (end < to && classat(end) == byteclass::ascii && !issplit[img.address(end)]) ++end;
            for (const std::string& l : textlines(d, textcode::ascii, {img.bytes.data() + off, end - off})) line("        " + l);
            off = end;
            continue;
        }
        // Data up to the next byte where text could start.
        std::uint32_t end = off + 1;
        while (end < to && classat(end) != byteclass::ascii && !issplit[img.address(end)] && stringat[end] < 0) ++end;
        data(off, end);
        off = end;
    }
    // The hints' comments on the segment's first line.
    const std::string comment = comments(from, to);
    const std::size_t eol = out.find('\n', first);
    if (!comment.empty() && eol != std::string::npos) {
        std::size_t len = eol - first;
        out.insert(eol, (len < commentcol ? std::string(commentcol - len, ' ') : " ") + "; " + comment);
    }
}

// The lines of the image's bytes from..to, offsets.
void writer::body(std::uint32_t from, std::uint32_t to) {
    const traceresult& tr = in.found;
    // A blank line where the code's flow ends, before a routine and between code and data.
    bool ended = true, wascode = false;
    auto paragraph = [&](std::uint32_t off, bool code) {
        if (!ended && (code != wascode || (tr.refs[img.address(off)] & (refjsr | refentry)))) line("");
        ended = false;
        wascode = code;
    };
    std::uint32_t off = from;
    while (off < to) {
        const std::uint16_t a = img.address(off);
        if (iscode(off)) {
            const opcodeinfo* op = tr.cells[a] == cell::code ? cpu.find(img.at(a)) : nullptr;
            std::uint32_t len = op ? 1u + op->numoperands : 0;
            bool whole = len > 0 && off + len <= to;
            for (std::uint32_t k = 1; whole && k < len; ++k) whole = iscode(off + k) && tr.cells[img.address(off + k)] == cell::operand;
            paragraph(off, true);
            if (whole) {
                linehead(off, off + len, true);
                instruction(off, len);
                off += len;
                const std::uint8_t b = img.at(a);
                const flow path = cpu.effect(b).path;
                if (path == flow::back || path == flow::jump || path == flow::jumpind) {
                    line("");
                    ended = true;
                }
                continue;
            }
            linehead(off, off + 1, false);
            line("        " + std::string(r.bytes) + " " + dollar2(img.at(a)),
                 std::string(!op && tr.cells[a] == cell::code ? "not a documented opcode" : "part of an instruction") +
                     (comments(off, off + 1).empty() ? "" : "; " + comments(off, off + 1)));
            ++off;
            continue;
        }
        paragraph(off, false);
        if (isword[a]) {
            off = wordtable(off);
            continue;
        }
        std::uint32_t end = off + 1;
        while (end < to && !iscode(end) && !breakat[end] && !isword[img.address(end)]) ++end;
        segment(off, end);
        off = end;
    }

    if (endused && to == img.size()) {
        line("");
        line(endname + ":", "the end of the image: the memory after it moves with the program");
    }

}

// A container's own bytes: rows of numbers, a run of one value as a fill line.
void writer::rawbytes(const filechunk& c) {
    const std::vector<std::uint8_t>& bytes = c.raw;
    std::string row, comment = "the file's own bytes, not the program's";
    std::size_t items = 0;
    auto flush = [&] {
        if (!row.empty()) line("        " + row, comment);
        row.clear();
        items = 0;
        comment.clear();
    };
    for (std::size_t k = 0; k < bytes.size();) {
        // The end or the length of the segment that follows, from a label at its end, so that it
        // follows an edit; a vector that names a place of the program, so that it moves with it.
        const auto w = std::find_if(c.words.begin(), c.words.end(), [&](const fileword& f) { return f.at == k; });
        std::string expression;
        if (w != c.words.end() && k + 1 < bytes.size()) {
            const std::uint16_t v = static_cast<std::uint16_t>(bytes[k] | bytes[k + 1] << 8);
            if (w->what == fileword::end) expression = segmentend;
            else if (w->what == fileword::length) expression = segmentend + " - " + dollar4(segmentstart) + " + 1";
            else if (img.inside(v) && infile[v] && named(v)) expression = nameof(v);
        }
        if (!expression.empty()) {
            flush();
            line("        " + std::string(r.words) + " " + expression, comment);
            comment.clear();
            k += 2;
            continue;
        }
        std::size_t same = k;
        while (same < bytes.size() && bytes[same] == bytes[k]) ++same;
        if (same - k >= fillrun || items == byterow) flush();
        if (same - k >= fillrun) {
            line("        " + std::string(r.fill) + " " + std::to_string(same - k) + ", " + dollar2(bytes[k]), comment);
            comment.clear();
            k = same;
            continue;
        }
        row += (items ? ", " : std::string(r.bytes) + " ") + dollar2(bytes[k]);
        ++items;
        ++k;
    }
    flush();
}

void writer::emit() {
    out.clear();
    std::string command = r.command;
    const std::string stem = in.output.substr(in.output.find_last_of('/') + 1);
    const std::string object = stem.substr(0, stem.find_last_of('.')) + ".o";
    for (std::size_t p; (p = command.find("OUT.o")) != std::string::npos;) command.replace(p, 5, object);
    for (std::size_t p; (p = command.find("OUT")) != std::string::npos;) command.replace(p, 3, stem);
    line("; " + plain(in.title) + ", rebuilt by: " + plain(command));
    if (d == dialect::ca65)
        line("; raw.cfg: MEMORY { M: start = $0000, size = $10000, file = %O; } SEGMENTS { CODE: load = M, type = rw; }");
    line("");
    line(cpudirective(d, cpu));
    const std::size_t equatesat = out.size();
    line("");
    if (in.file.empty()) {
        line(std::string(r.origin) + dollar4(img.org));
        body(0, img.size());
    } else {
        // The container's own bytes where they stand in the file, the image's at their addresses.
        line(std::string(r.origin) + dollar4(0));
        std::string ending;  // the name the last header gave the end of its segment
        for (const filechunk& c : in.file) {
            line("");
            if (c.from == c.to) {
                const std::size_t i = static_cast<std::size_t>(&c - in.file.data());
                segmentend = i < segmentnames.size() && !segmentnames[i].empty() ? segmentnames[i]
                                                                                  : "segment_end_" + std::to_string(i + 1);
                ending = namesend(c) ? segmentend : std::string();
                const std::size_t next = i + 1;
                segmentstart = next < in.file.size() && in.file[next].from != in.file[next].to ? img.address(in.file[next].from) : 0;
                rawbytes(c);
                continue;
            }
            line(std::string(r.logical) + dollar4(img.address(c.from)) + (d == dialect::acme ? " {" : ""));
            body(c.from, c.to);
            if (!ending.empty()) line(ending + " = * - 1");
            ending.clear();
            if (r.logicalend) line(r.logicalend);
        }
    }

    // Equates: the names outside the image that operands show, the hints' and symbols' first.
    std::string equates;
    std::vector<std::uint16_t> order;
    for (const namedaddress& l : in.lay.labels) order.push_back(l.address);
    for (const namedaddress& s : in.imported) order.push_back(s.address);
    for (std::uint16_t t : am.targets) order.push_back(t);
    std::vector<bool> done(65536, false);
    for (std::uint16_t e : order) {
        if ((img.inside(e) && infile[e]) || !used[e] || done[e]) continue;
        done[e] = true;
        std::string save;
        save.swap(out);
        // Memory past the end moves with the program.
        const std::string value = !am.pastend(e) ? (e < 0x100 ? dollar2(e) : dollar4(e))
                                : e == am.end ? endname : endname + " + " + std::to_string(e - am.end);
        for (std::size_t k = 0; k < cleaned[e].size(); ++k)
            line(cleaned[e][k] + " = " + value, k == 0 ? xreftext(e) : std::string());
        save.swap(out);
        equates += save;
    }
    std::string definitions;
    for (textcode code : {textcode::petscii, textcode::screen})
        if (needcode[static_cast<int>(code)]) definitions += codedefinition(d, code);
    if (!equates.empty()) definitions += "\n" + equates;
    out.insert(equatesat, definitions);
}

}  // namespace

sourceresult writesource(dialect d, const sourceinput& in) {
    writer w(d, in);
    w.prepare();
    // The first pass finds the names that operands show and the entries of tables; the second writes.
    w.recording = true;
    w.emit();
    w.recording = false;
    w.cleannames();
    // The labels above a table come before it: they show the entries the first pass found.
    w.emit();
    return {w.out, w.warnings};
}

}  // namespace d6502
