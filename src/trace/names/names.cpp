#include "trace/names/names.h"

#include "d6502/datafile.h"
#include "d6502/opcodes.h"

namespace d6502 {
namespace {

bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isdec(char c) { return c >= '0' && c <= '9'; }
bool isnamechar(char c) { return isletter(c) || isdec(c) || c == '_'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A register or a mnemonic: an assembler reads either as something other than a symbol.
bool reserved(std::string_view name) {
    if (name.size() == 1) return sameword(name, "A") || sameword(name, "X") || sameword(name, "Y");
    for (std::int16_t i = 0; i < numops; ++i)
        if (sameword(name, pg1opcodes[i].name)) return true;
    return false;
}

}  // namespace

bool sameword(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool validname(std::string_view name) {
    if (name.empty() || name.size() > maxname || isdec(name[0])) return false;
    for (const char c : name)
        if (!isnamechar(c)) return false;
    return !reserved(name);
}

std::string cleanname(std::string_view raw) {
    if (validname(raw)) return std::string(raw);
    // Only the first maxname bytes can reach the result, so a huge raw costs no more than a short one.
    const std::string_view head = raw.substr(0, maxname);
    bool usable = false;
    for (const char c : head) usable = usable || isletter(c) || isdec(c);
    if (!usable) return "";
    std::string name;
    if (isdec(head[0]) || reserved(head)) name += '_';
    for (const char c : head) name += isnamechar(c) ? c : '_';
    if (name.size() > maxname) name.resize(maxname);
    return name;
}

std::string escaped(std::string_view text, bool petscii) {
    std::string e;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\' && !petscii) e += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F && byte != '\\') e += c;
        else e.append("\\x").append(hex2(byte));
    }
    return e;
}

numstatus readaddress(std::string_view text, std::uint16_t& value) {
    // The data file's reader gives the value; it also takes blanks, a sign and 0x in front and stops
    // at the first other character, which none of these texts may hold.
    if (text.empty() || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) return numstatus::bad;
    const std::string digits(text);  // readhex reads up to a NUL
    const hexfield f = readhex(digits.c_str());
    if (f.toobig) return numstatus::big;
    value = f.value;
    return numstatus::ok;
}

// Digits of its own: the listing's table lives beside the listing line, which d6502trace does not
// link (trace.layers).
constexpr char hexdigit[] = "0123456789ABCDEF";

std::string hex2(unsigned value) { return {hexdigit[value >> 4 & 0xF], hexdigit[value & 0xF]}; }
std::string hex4(unsigned value) {
    return {hexdigit[value >> 12 & 0xF], hexdigit[value >> 8 & 0xF], hexdigit[value >> 4 & 0xF], hexdigit[value & 0xF]};
}
std::string dollar2(unsigned value) { return '$' + hex2(value); }
std::string dollar4(unsigned value) { return '$' + hex4(value); }

bool blankchar(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && blankchar(text.front())) text.remove_prefix(1);
    while (!text.empty() && blankchar(text.back())) text.remove_suffix(1);
    return text;
}

std::string quote(std::string_view text) {
    constexpr std::size_t maxquote = 60;
    std::string q = "`";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (q.size() > maxquote) {
            q += "...";
            break;
        }
        q += escaped(text.substr(i, 1));
    }
    return q += '\'';
}

}  // namespace d6502
