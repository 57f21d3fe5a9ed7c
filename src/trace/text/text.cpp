#include "trace/text/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace d6502 {
namespace {

enum class charkind : std::uint8_t { none, letter, blank, other, control };

constexpr bool between(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

constexpr charkind classify(encoding enc, std::uint8_t b) {
    switch (enc) {
    case encoding::ascii:
        if (between(b, 'A', 'Z') || between(b, 'a', 'z')) return charkind::letter;
        if (b == ' ') return charkind::blank;
        if (between(b, 0x21, 0x7E)) return charkind::other;
        return b == 0x09 || b == 0x0A || b == 0x0D ? charkind::control : charkind::none;
    case encoding::petscii:
        if (between(b, 0x41, 0x5A) || between(b, 0xC1, 0xDA)) return charkind::letter;
        if (b == ' ') return charkind::blank;
        if (between(b, 0x21, 0x5F)) return charkind::other;
        // Colours, cursor moves, reverse, clear and the case switch: what PRINT strings carry.
        if (b == 0x05 || b == 0x0D || b == 0x0E || between(b, 0x11, 0x14) || between(b, 0x1C, 0x1F) ||
            b == 0x81 || b == 0x8D || b == 0x8E || between(b, 0x90, 0x9F))
            return charkind::control;
        return charkind::none;
    case encoding::screen:
        // 00 is '@' on the screen, but far more often the end of a string.
        if (between(b, 0x01, 0x1A) || between(b, 0x41, 0x5A)) return charkind::letter;
        if (b == ' ') return charkind::blank;
        if (between(b, 0x1B, 0x3F)) return charkind::other;
        return charkind::none;
    case encoding::highbit:
        if (between(b, 0xC1, 0xDA) || between(b, 0xE1, 0xFA)) return charkind::letter;
        if (b == 0xA0) return charkind::blank;
        if (between(b, 0xA1, 0xFE)) return charkind::other;
        return b == 0x87 || b == 0x88 || b == 0x8A || b == 0x8D ? charkind::control : charkind::none;
    }
    return charkind::none;
}

// classify as a table: the scans ask it for every byte of every data region, in four encodings.
constexpr std::array<std::array<charkind, 256>, numencodings> kinds = [] {
    std::array<std::array<charkind, 256>, numencodings> t{};
    for (std::size_t e = 0; e < numencodings; ++e)
        for (unsigned b = 0; b < 256; ++b) t[e][b] = classify(static_cast<encoding>(e), static_cast<std::uint8_t>(b));
    return t;
}();

inline charkind kindof(encoding enc, std::uint8_t b) { return kinds[static_cast<std::size_t>(enc)][b]; }

constexpr int nocr = -1;
int crof(encoding enc) {
    switch (enc) {
    case encoding::ascii: case encoding::petscii: return 0x0D;
    case encoding::highbit: return 0x8D;
    case encoding::screen: return nocr;
    }
    return nocr;
}

// Where the high bit is free to mark the last character: not where characters use it themselves,
// nor in screen codes, where it is reverse video (and a BASIC line's link and token read as
// "KH C" and a reversed arrow).
bool bit7marks(encoding enc) { return enc == encoding::ascii; }

bool shown(charkind k) { return k == charkind::letter || k == charkind::blank || k == charkind::other; }

// Whether count characters from p (the last one without its bit 7 when last7) meet the rule. Only
// characters that show count: a tab and a return do not make "0 R" text.
bool meets(encoding enc, const std::uint8_t* p, std::uint32_t count, bool ended, bool last7) {
    const textrule& rule = textrules[static_cast<std::size_t>(enc)];
    std::uint32_t letters = 0, visible = 0;
    bool blank = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t b = last7 && i + 1 == count ? static_cast<std::uint8_t>(p[i] & 0x7F) : p[i];
        charkind k = kindof(enc, b);
        letters += k == charkind::letter;
        visible += k != charkind::control;
        blank = blank || k == charkind::blank;
    }
    if (visible < (ended ? rule.minended : rule.minplain)) return false;
    if ((count - visible) * 100 > maxcontrolpct * visible) return false;
    if (rule.needsspace && !blank) return false;
    return letters * 100 >= (last7 ? std::max(rule.letterpct, bit7letterpct) : rule.letterpct) * visible;
}

textrun tryencoding(const std::uint8_t* p, std::uint32_t n, encoding enc) {
    if (n == 0) return {};
    n = std::min(n, maxtextrun);
    std::uint32_t len = p[0];
    // A length byte, then exactly that many characters that stop there.
    if (len >= 1 && len < n && kindof(enc, p[0]) == charkind::none) {
        std::uint32_t k = 1;
        while (k <= len && kindof(enc, p[k]) != charkind::none) ++k;
        bool runson = len + 1 < n && kindof(enc, p[len + 1]) != charkind::none;
        if (k == len + 1 && !runson && meets(enc, p + 1, len, true, false)) return {len + 1, enc, textend::length};
    }
    std::uint32_t k = 0;
    while (k < n && kindof(enc, p[k]) != charkind::none) ++k;
    if (k < n && p[k] == 0) return meets(enc, p, k, true, false) ? textrun{k + 1, enc, textend::zero} : textrun{};
    if (k < n && bit7marks(enc) && (p[k] & 0x80) && p[k] != 0x80 && shown(kindof(enc, p[k] & 0x7F)))
        return meets(enc, p, k + 1, true, true) ? textrun{k + 1, enc, textend::bit7} : textrun{};
    if (k > 0 && crof(enc) == p[k - 1])
        return meets(enc, p, k - 1, true, false) ? textrun{k, enc, textend::cr} : textrun{};
    return meets(enc, p, k, false, false) ? textrun{k, enc, textend::none} : textrun{};
}

void appendhex(std::string& s, std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    s += buf;
}

// One character of the run as it reads; lower: letters of the shifted set are there, so the plain
// ones are lower case.
std::string decoded(encoding enc, std::uint8_t b, bool lower) {
    std::string s;
    auto plain = [&](char c) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    };
    switch (enc) {
    case encoding::ascii:
    case encoding::highbit: {
        std::uint8_t c = enc == encoding::highbit ? static_cast<std::uint8_t>(b & 0x7F) : b;
        if (c == 0x0D) s += enc == encoding::highbit ? "\\n" : "\\r";
        else if (c == 0x0A) s += "\\n";
        else if (c == 0x09) s += "\\t";
        else if (between(c, 0x20, 0x7E)) plain(static_cast<char>(c));
        else appendhex(s, b);
        break;
    }
    case encoding::petscii:
        if (between(b, 0x41, 0x5A)) plain(static_cast<char>(lower ? b + 0x20 : b));
        else if (between(b, 0xC1, 0xDA)) plain(static_cast<char>(b - 0x80));
        else if (b == 0x0D) s += "\\n";
        else if (between(b, 0x20, 0x5B) || b == 0x5D) plain(static_cast<char>(b));
        else appendhex(s, b);
        break;
    case encoding::screen:
        if (between(b, 0x01, 0x1A)) plain(static_cast<char>(b + (lower ? 0x60 : 0x40)));
        else if (between(b, 0x41, 0x5A)) plain(static_cast<char>(b));
        else if (b == 0x1B || b == 0x1D || between(b, 0x20, 0x3F)) plain(static_cast<char>(b == 0x1B || b == 0x1D ? b + 0x40 : b));
        else appendhex(s, b);
        break;
    }
    return s;
}

}  // namespace

textrun findtext(const std::uint8_t* p, std::uint32_t n, encoding first) {
    // No rule takes fewer than three characters, the last of which may be a bit-7 mark, after a
    // length byte or not: where no encoding reads two bytes in a row as characters, every try ends at
    // once (a third of the layout's time on 64 KiB otherwise).
    auto chars = [&](std::uint32_t from) {
        for (std::size_t e = 0; e < numencodings; ++e)
            if (n >= from + 3 && kindof(static_cast<encoding>(e), p[from]) != charkind::none &&
                kindof(static_cast<encoding>(e), p[from + 1]) != charkind::none)
                return true;
        return false;
    };
    if (!chars(0) && !chars(1)) return {};
    textrun best = tryencoding(p, n, first);
    if (best.length) return best;
    // The others by length, so that high-bit text is not taken for the few shifted letters it shares
    // with PETSCII.
    for (std::size_t e = 0; e < numencodings; ++e) {
        if (static_cast<encoding>(e) == first) continue;
        textrun r = tryencoding(p, n, static_cast<encoding>(e));
        if (r.length > best.length) best = r;
    }
    // Small numbers that only lead into text of the first encoding are no text of their own: before
    // an ASCII string they read as screen codes and would take the string with them.
    for (std::uint32_t q = 1; q < best.length && p[q - 1] < 0x20; ++q) {
        textrun r = tryencoding(p + q, n - q, first);
        if (r.length && q + r.length >= best.length) return {};
    }
    return best;
}

textspan charsof(const textrun& run) {
    return {run.end == textend::length ? 1u : 0u, run.end == textend::zero ? run.length - 1 : run.length};
}

std::uint32_t asciilength(const std::uint8_t* p, const textrun& run) {
    if (run.length == 0 || run.end == textend::bit7 || run.end == textend::length) return 0;
    textspan span = charsof(run);
    if (span.to > span.from && p[span.to - 1] == 0x0D && (run.enc == encoding::ascii || run.enc == encoding::petscii))
        --span.to;
    for (std::uint32_t i = span.from; i < span.to; ++i) {
        std::uint8_t b = p[i];
        bool same = run.enc == encoding::ascii ? between(b, 0x20, 0x7E)
                  : run.enc == encoding::petscii ? between(b, 0x20, 0x5B) || b == 0x5D
                  : run.enc == encoding::screen && between(b, 0x20, 0x3F);
        if (!same) return 0;
    }
    return span.to - span.from;
}

std::string showtext(const std::uint8_t* p, const textrun& run, std::size_t maxchars) {
    const auto [from, to] = charsof(run);
    bool lower = false;
    for (std::uint32_t i = from; i < to; ++i) {
        if (run.enc == encoding::petscii && between(p[i], 0xC1, 0xDA)) lower = true;
        if (run.enc == encoding::screen && between(p[i], 0x41, 0x5A)) lower = true;
    }
    std::string body;
    std::size_t cut = std::string::npos;  // the length of body when the cut mark must follow
    const std::size_t quotes = 2, mark = 3;
    for (std::uint32_t i = from; i < to; ++i) {
        std::uint8_t b = run.end == textend::bit7 && i + 1 == to ? static_cast<std::uint8_t>(p[i] & 0x7F) : p[i];
        std::string piece = decoded(run.enc, b, lower);
        if (cut == std::string::npos && body.size() + piece.size() + quotes + mark > maxchars) cut = body.size();
        if (body.size() + piece.size() + quotes > maxchars) {
            body.resize(cut);
            return "\"" + body + "\"...";
        }
        body += piece;
    }
    return "\"" + body + "\"";
}

bool encodingnamed(std::string_view name, encoding& enc) {
    static constexpr std::array<std::string_view, numencodings> names = {"ascii", "petscii", "screen", "highbit"};
    for (std::size_t e = 0; e < names.size(); ++e)
        if (name == names[e]) {
            enc = static_cast<encoding>(e);
            return true;
        }
    return false;
}

}  // namespace d6502
