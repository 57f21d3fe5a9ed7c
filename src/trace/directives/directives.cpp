/*
 * Reads the ;@ lines out of a text and turns them into entries, ranges, tables, inline rules and a
 * CPU choice. parsedirectives cuts the text into lines and words, and parseone picks the parser by
 * keyword. Each parser returns an empty string when it took the directive, or the reason it did
 * not, which becomes a problem with its line number. Nothing is added to the result until all
 * checks of a directive have passed, so a refused one leaves it unchanged. Calls for several files
 * can add to the same result.
 */
#include "trace/directives/directives.h"

#include <cctype>

#include "trace/names/names.h"

namespace d6502 {
namespace {

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> words(std::string_view line) {
    // The words are views into the line, so the text must outlive them. No word is ever empty,
    // which lets callers read its first character unchecked.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t from = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > from) out.push_back(line.substr(from, at - from));
    }
    return out;
}

// At most four digits: a directive's address is written as the data file writes one.
bool hexaddress(std::string_view text, std::uint16_t& value) {
    return text.size() <= 4 && readaddress(text, value) == numstatus::ok;
}

// START-END or START alone (then end is start).
bool hexrange(std::string_view text, std::uint16_t& start, std::uint16_t& end, bool& single) {
    std::size_t dash = text.find('-');
    single = dash == std::string_view::npos;
    // The comma expression copies start into end only after the address was read, and then yields
    // true.
    if (single) return hexaddress(text, start) && (end = start, true);
    return hexaddress(text.substr(0, dash), start) && hexaddress(text.substr(dash + 1), end);
}

// ;@TABLE START-END SHAPE [HIGH]: a table of addresses.
std::string parsetable(const std::vector<std::string_view>& w, std::size_t line, directives& into) {
    std::uint16_t a = 0, b = 0;
    bool single = false;
    // A lone address is refused, as a table needs both ends.
    if (w.size() < 3 || !hexrange(w[1], a, b, single) || single) return "expects START-END and a shape";
    if (b < a) return "the range ends before it starts";
    tablehint t{a, b, tableshape::word, 0};
    std::string_view shape = w[2];
    if (sameword(shape, "WORD") || sameword(shape, "WORD-1")) {
        if (w.size() != 3) return "a WORD table takes no more words";
        t.shape = sameword(shape, "WORD") ? tableshape::word : tableshape::wordminus1;
        // END is included, so the table has b - a + 1 bytes: $C000-$C003 differs by 3 and holds
        // two words, while an even difference leaves half a word over.
        if ((b - a) % 2 == 0) return "a table of words holds an even number of bytes";
    } else if (sameword(shape, "SPLIT") || sameword(shape, "SPLIT-1")) {
        if (w.size() != 4 || !hexaddress(w[3], t.high)) return "a SPLIT table needs the address of its high bytes";
        t.shape = sameword(shape, "SPLIT") ? tableshape::split : tableshape::splitminus1;
    } else {
        return "the shape is WORD, WORD-1, SPLIT HIGH or SPLIT-1 HIGH";
    }
    into.tables.push_back(t);
    // Pushed together with the table, so both lists share one index; the same holds for code
    // ranges and inline rules.
    into.tablelines.push_back(line);
    return "";
}

// The n of ;@INLINE ... COUNT n: from 1 to 255, else 0.
unsigned inlinecount(std::string_view n) {
    // Three digits at most keep the sum at 999 or below, so it cannot overflow. 0 serves as the
    // failure value because a count of 0 is not allowed either.
    if (n.empty() || n.size() > 3) return 0;
    unsigned count = 0;
    for (char c : n) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    return count <= 255 ? count : 0;
}

// ;@INLINE ROUTINE KIND [n]: the bytes after a JSR to the routine.
std::string parseinline(const std::vector<std::string_view>& w, std::size_t line, directives& into) {
    std::uint16_t a = 0;
    if (w.size() < 3 || !hexaddress(w[1], a)) return "expects the routine's hex address and a kind";
    inlinerule r{a, inlinekind::asciiz, 0};
    std::string_view kind = w[2];
    // COUNT is tested before the general length check because it is the one kind with a fourth
    // word.
    if (sameword(kind, "COUNT")) {
        const unsigned n = w.size() == 4 ? inlinecount(w[3]) : 0;
        if (n == 0) return "COUNT takes a number of bytes from 1 to 255";
        r.kind = inlinekind::count;
        r.count = static_cast<std::uint16_t>(n);
    } else if (w.size() != 3) {
        return "only COUNT takes a number";
    } else if (sameword(kind, "ASCIIZ")) {
        r.kind = inlinekind::asciiz;
    } else if (sameword(kind, "LENGTH")) {
        r.kind = inlinekind::length;
    } else if (sameword(kind, "HIBIT")) {
        r.kind = inlinekind::hibit;
    } else {
        return "the kind is ASCIIZ, COUNT n, LENGTH or HIBIT";
    }
    into.inlines.push_back(r);
    into.inlinelines.push_back(line);
    return "";
}

// The reason a directive cannot be followed, or "" when it was taken.
std::string parseone(const std::vector<std::string_view>& w, std::size_t line, directives& into) {
    // The caller makes sure there is at least one word.
    std::string_view key = w[0];
    auto is = [&](std::string_view k) { return sameword(key, k); };
    std::uint16_t a = 0, b = 0;
    bool single = false;
    if (is("ENTRY") || is("NORETURN")) {
        if (w.size() != 2 || !hexaddress(w[1], a)) return "expects one hex address";
        (is("ENTRY") ? into.entries : into.noreturn).push_back(a);
        return "";
    }
    if (is("CPU")) {
        const cpuset* c = w.size() == 2 ? findcpu(w[1]) : nullptr;
        if (!c) return "expects one of 6502, 6502x, 65c02, r65c02, w65c02";
        // Only the first CPU is kept, also across files that share into. A later valid name is
        // accepted without effect, but an unknown one is still reported.
        if (!into.cpu) into.cpu = c;
        return "";
    }
    if (is("CODE")) {
        if (w.size() != 2 || !hexrange(w[1], a, b, single)) return "expects START-END in hex";
        if (b < a) return "the range ends before it starts";
        // For a single address hexrange has set b to a, so the range is one byte long.
        into.code.push_back({a, b});
        into.codelines.push_back(line);
        return "";
    }
    if (is("TABLE")) return parsetable(w, line, into);
    if (is("INLINE")) return parseinline(w, line, into);
    return "not a directive (ENTRY, CODE, TABLE, INLINE, NORETURN, CPU)";
}

}  // namespace

void parsedirectives(std::string_view text, directives& into, std::vector<directiveproblem>& problems) {
    std::size_t lineno = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Steps over the newline; after a last line without one, pos ends up past the size and the
        // loop stops.
        pos = end + 1;
        // Counts every line, blank or not a directive, so that the numbers match the file.
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string_view::npos || line.compare(at, 2, ";@") != 0) continue;
        // Blanks between ;@ and the keyword are allowed. The words are then cut at the first one
        // that begins with a semicolon: "ENTRY 0800 ; main" keeps two. A semicolon inside a word
        // does not cut it.
        std::vector<std::string_view> w = words(line.substr(at + 2));
        // A comment after the directive is allowed.
        for (std::size_t i = 0; i < w.size(); ++i)
            if (w[i][0] == ';') { w.resize(i); break; }
        // Reached by a bare ;@ or one followed only by a comment; parseone would read a first word
        // that is not there.
        if (w.empty()) { problems.push_back({lineno, "a directive without a keyword"}); continue; }
        std::string why = parseone(w, lineno, into);
        if (!why.empty()) problems.push_back({lineno, ";@" + std::string(w[0]) + ": " + why});
    }
}

}  // namespace d6502
