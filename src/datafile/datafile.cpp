/*
 * Turns the text of a data file into the start address and the annotation tables, and writes
 * directives back in the same format. readdatafile cuts the input into pieces with readpiece and
 * gives each to reader::handleline, which trims it, finds the directive through matchkeyword and
 * passes the fields to addlabel, addregion or addcomment. Those parse with the stateless field
 * readers, then either store an entry through the caller's counters or report the line to the
 * sink. The tables must have been obtained before readdatafile is called.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "d6502/datafile.h"
#include "d6502/listing.h"  // the input reader only

namespace d6502 {

namespace {
bool iswhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// A blank counts as printable, so handleline leaves trailing blanks on a line. The two bounds keep
// out bytes from 80 hex up whether char is signed or not.
bool isprintable(char c) { return c >= 0x20 && c <= 0x7E; }
bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int hexvalue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

hexfield readhex(const char* s) {
    hexfield f{false, false, false, 0, s};
    const char* p = s;
    while (iswhite(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // A 0x without a digit after it is the number 0 followed by an x.
    if (p[0] == '0' && upper(p[1]) == 'X' && hexvalue(p[2]) >= 0) p += 2;
    const char* digits = p;
    unsigned long value = 0;
    for (; hexvalue(*p) >= 0; ++p) {
        // Growth stops once the value is above FFFF, so a long run of digits cannot overflow:
        // 123456 stops at 12345 hex, still too big, while p moves on over the last digit.
        if (value <= 0xFFFF) value = value * 16 + static_cast<unsigned long>(hexvalue(*p));
    }
    // Without a digit nothing is consumed: next stays at s, even when white space or a sign was
    // passed.
    if (p == digits) return f;
    return {true, negative, value > 0xFFFF, static_cast<std::uint16_t>(value), p};
}

std::uint16_t readcount(const char* s) {
    while (iswhite(*s)) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long value = 0;
    const char* digits = s;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // The value stops growing above 32768, so it never exceeds 327689 and fits a long of 32
        // bits.
        if (value <= 32768) value = value * 10 + (*s - '0');
    }
    if (s == digits) return 0;
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return 0;
    // A negative count comes out as a large unsigned one: -1 gives 65535, which itemsperrow
    // replaces with the default.
    return static_cast<std::uint16_t>(value);
}

// Only blanks separate fields; a tab belongs to the field it stands in. "C000-C0FF 8" gives "8",
// and a lone field gives the terminating zero, not null.
const char* findtail(const char* fields) {
    while (*fields == ' ') ++fields;
    while (*fields != '\0' && *fields != ' ') ++fields;
    while (*fields == ' ') ++fields;
    return fields;
}

rangefields readdatafields(const char* fields) {
    rangefields r{false, 0, 0, 0};
    const hexfield start = readhex(fields);
    if (!isaddress(start)) return r;
    r.start = start.value;
    // The minus must touch the start address; in "C000 -C0FF" the region has no end.
    if (*start.next == '-') {
        const hexfield end = readhex(start.next + 1);
        if (end.found && !isaddress(end)) return r;
        r.end = end.value;  // 0 when no number follows the minus
    }
    // The tail is searched from the start of the fields, not from the end address, so "C000 8" has
    // a count of 8 without an end.
    const char* tail = findtail(fields);
    r.count = *tail != '\0' ? readcount(tail) : 0;
    // This also covers a missing end, which is still 0 here: "C000-" becomes the single byte C000.
    if (r.end < r.start) r.end = r.start;
    r.ok = true;
    return r;
}

rangefields readasciifields(const char* fields) {
    rangefields r{false, 0, 0, 0};
    const hexfield start = readhex(fields);
    if (!isaddress(start)) return r;
    r.start = start.value;
    if (*start.next == '-') {
        const hexfield end = readhex(start.next + 1);
        if (end.found) {
            if (!isaddress(end)) return r;
            r.end = end.value;
            // Unlike in readdatafields, the count is taken from right after the end address, so
            // "C000 8" leaves it 0.
            r.count = readcount(end.next);
        }
    }
    if (r.end < r.start) r.end = r.start;
    r.ok = true;
    return r;
}

std::int16_t strnicmp(const char* s1, const char* s2, std::uint16_t n) {
    for (; n > 0; --n, ++s1, ++s2) {
        const char c1 = upper(*s1), c2 = upper(*s2);
        if (c1 != c2) return static_cast<unsigned char>(c1) < static_cast<unsigned char>(c2) ? -1 : 1;
        // Both characters are equal here, so one test finds the end of both strings, and a text
        // shorter than n is not read past its zero.
        if (*s1 == '\0') return 0;
    }
    return 0;
}

directivekind matchkeyword(const char* text, const char** fields) {
    static constexpr struct {
        std::string_view keyword;
        directivekind kind;
    } keywords[] = {{"ORG ", dirorg},     {"LABEL ", dirlabel},     {"DATA ", dirdata},
                    {"ASCII ", dirascii}, {"COMMENT ", dircomment}, {"COMMENTLINE ", dircommentline}};
    // The blank inside each keyword keeps "COMMENT " from matching a COMMENTLINE line, so the
    // order of the rows does not matter.
    for (const auto& k : keywords) {
        if (strnicmp(text, k.keyword.data(), static_cast<std::uint16_t>(k.keyword.size())) == 0) {
            *fields = text + k.keyword.size();
            return k.kind;
        }
    }
    *fields = text;
    return dirnone;
}

namespace {

constexpr std::size_t piecesize = 254;

// One piece of a line as fgets with room for 254 characters reads it: it ends after a line feed.
bool readpiece(instream& in, char* line2, std::size_t& len) {
    len = 0;
    while (len < piecesize) {
        if (in.pos == in.end && !refill(in)) break;
        const char c = static_cast<char>(*in.pos++);
        line2[len++] = c;
        if (c == '\n') break;
    }
    line2[len] = '\0';
    // A last line without a line feed still counts as a piece; false means that nothing at all was
    // read.
    return len > 0;
}

// Copies at most size - 1 characters of text and ends them with a zero.
void copycut(char* to, std::size_t size, const char* text) {
    const std::size_t n = strnlen(text, size - 1);
    std::memcpy(to, text, n);
    to[n] = '\0';
}

// The stored label names, for the duplicate test: an open-addressed set of indexes into labarray,
// fixed in size, so that a full table needs no storage beyond what the run already holds.
struct nameset {
    static constexpr std::size_t size = 2048;  // a power of two above twice tablesize
    std::int16_t slot[size];

    // -1 marks an empty slot, because 0 is a valid index into labarray.
    nameset() { std::fill(std::begin(slot), std::end(slot), std::int16_t{-1}); }
    static std::size_t hash(std::string_view name) {
        std::size_t h = 2166136261u;
        for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    // The slot of name: the one that holds it, or the empty one where it would go.
    std::int16_t& find(std::string_view name) {
        // Linear probing, wrapped by the mask. It ends because at most tablesize slots are ever
        // filled, so an empty one is always met.
        for (std::size_t i = hash(name);; ++i) {
            std::int16_t& s = slot[i & (size - 1)];
            if (s < 0 || labarray[s].label == name) return s;
        }
    }
};
static_assert(nameset::size > 2 * tablesize);

// The counters are references to the caller's, so each accepted line shows there at once. names
// starts empty and knows only the labels added through this reader.
struct reader {
    readersink sink;
    void* context;
    std::uint32_t lineno;  // of the piece being read
    std::int16_t& org;
    std::int16_t& numlab;
    std::int16_t& numdata;
    std::int16_t& numcomm;
    std::int16_t& numcommline;
    nameset names{};

    // The subject points into a buffer that is reused or goes away after the call, so a sink that
    // keeps it must copy it.
    void say(readerkind kind, std::string_view subject = {}) { sink(context, {kind, lineno, subject}); }
    void unrecognised(const char* text) { say(readunknown, text); }
    void handleline(char* line2, std::size_t len);
    void addlabel(const char* line, const char* fields);
    void addregion(const char* line, const char* fields, directivekind kind);
    void addcomment(const char* line, const char* fields, directivekind kind);
};

void reader::handleline(char* line2, std::size_t len) {
    // A zero byte inside the piece ends the line; what follows it is ignored.
    len = strnlen(line2, len);
    while (len > 0 && !isprintable(line2[len - 1])) --len;
    line2[len] = '\0';
    if (len == 0) return;

    const char* line = line2;
    while (*line != '\0' && *line != ';' && !isletter(*line)) ++line;
    if (*line == '\0') {
        // A line with neither a letter nor a semicolon passes silently only when it is all blanks
        // and tabs; "1234" is reported.
        if (std::strspn(line2, " \t") != len) unrecognised(line2);
        return;
    }

    const char* fields;
    const directivekind kind = matchkeyword(line, &fields);
    switch (kind) {
    case dirorg: {
        // -1 stands for no start address yet, so the caller must pass org as -1 for an ORG line to
        // be taken.
        if (org != -1) {
            say(readorgtwice);
            return;
        }
        const hexfield f = readhex(fields);
        if (!f.found) return;
        if (!isaddress(f)) return unrecognised(line);
        org = static_cast<std::int16_t>(f.value);  // FFFF reads back as -1: still unset
        return;
    }
    case dirlabel: return addlabel(line, fields);
    case dirdata: case dirascii: return addregion(line, fields, kind);
    case dircomment: case dircommentline: return addcomment(line, fields, kind);
    case dirnone:
        if (*line != ';') unrecognised(line);
        return;
    }
}

void reader::addlabel(const char* line, const char* fields) {
    // The full table is tested first, so once 999 labels are in, even a malformed or duplicate
    // line gets this message.
    if (numlab == tablesize) {
        say(readlabelsfull);
        return;
    }
    const hexfield f = readhex(fields);
    if (!isaddress(f)) return unrecognised(line);
    char name[sizeof labarray->label];
    // The name is cut before the lookup so that it compares equal to what labarray holds; two
    // names that share their first 39 characters are duplicates.
    copycut(name, sizeof name, findtail(fields));
    std::int16_t& slot = names.find(name);
    if (slot >= 0) {
        say(readduplicate, name);
        return;
    }
    // The slot takes the index before putlabel advances numlab; afterwards it would name the next
    // entry.
    slot = numlab;
    putlabel(numlab, f.value, name);
}

void reader::addregion(const char* line, const char* fields, directivekind kind) {
    if (numdata == tablesize) {
        say(readregionsfull);
        return;
    }
    const rangefields r = kind == dirdata ? readdatafields(fields) : readasciifields(fields);
    if (!r.ok) return unrecognised(line);
    // DATA and ASCII share one table, so starts must rise strictly across both kinds. Only the
    // starts are compared, not the previous end.
    if (numdata > 0 && dataarray[numdata - 1].start >= r.start) {
        say(kind == dirdata ? readdataorder : readasciiorder, line);
        return;
    }
    dataarray[numdata++] = {r.start, r.end, r.count, static_cast<std::int16_t>(kind == dirdata ? 0 : 1)};
}

void reader::addcomment(const char* line, const char* fields, directivekind kind) {
    const bool isline = kind == dircommentline;
    castruct* table = isline ? commlinearray : commarray;
    std::int16_t& num = isline ? numcommline : numcomm;
    if (num == tablesize) {
        say(isline ? readcommentlinesfull : readcommentsfull);
        return;
    }
    const hexfield f = readhex(fields);
    if (!isaddress(f)) return unrecognised(line);
    // Equal addresses are accepted and keep their file order, as several comments may share one
    // address. Falling ones are refused because docomment and docommline walk the tables with a
    // cursor that only moves forward.
    if (num > 0 && table[num - 1].comline > f.value) {
        say(isline ? readcommentlineorder : readcommentorder, line);
        return;
    }
    castruct& e = table[num++];
    e.comline = f.value;
    copycut(e.comment, sizeof e.comment, findtail(fields));
}

}  // namespace

namespace {
std::string hex4(std::uint16_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 12], digits[value >> 8 & 15], digits[value >> 4 & 15], digits[value & 15]};
}
std::string field(std::string_view text) {
    // For a text of blanks only the search gives npos; std::min turns that into the size, so
    // substr returns an empty text instead of throwing.
    return std::string(text.substr(std::min(text.find_first_not_of(' '), text.size())));
}
}  // namespace

std::string orgline(std::uint16_t address) { return "ORG " + hex4(address) + "\n"; }

std::string labelline(std::uint16_t address, std::string_view name) {
    return "LABEL " + hex4(address) + " " + field(name) + "\n";
}

std::string regionline(bool ascii, std::uint16_t start, std::uint16_t end, std::uint16_t count) {
    // The end is written even when it equals the start, since readasciifields reads a count only
    // after an end.
    std::string l = (ascii ? "ASCII " : "DATA ") + hex4(start) + "-" + hex4(end);
    if (count > 0) l += " " + std::to_string(count);
    return l + "\n";
}

std::string commentline(bool isline, std::uint16_t address, std::string_view text) {
    return (isline ? "COMMENTLINE " : "COMMENT ") + hex4(address) + " " + field(text) + "\n";
}

std::string remarkline(std::string_view text) { return "; " + std::string(text) + "\n"; }

std::string listingtext(const readermessage& message, std::string_view filename) {
    // The kind serves directly as the index, which the static_assert on inkindorder allows.
    const readerform& form = readerforms[message.kind];
    std::string text;
    if (form.quoted) text.append("`").append(message.subject).append("'\n");
    text += form.listing;
    if (message.kind == readunknown) text.append(" `").append(filename).append("'");
    if (message.kind == readduplicate) text.append(": ").append(message.subject);
    text += form.quoted ? "\n\n" : "\n";
    return text;
}

readresult readdatafile(const char* filename, std::int16_t& org, std::int16_t& numlab, std::int16_t& numdata,
                        std::int16_t& numcomm, std::int16_t& numcommline, readersink sink, void* context,
                        const std::string_view* text) {
    // Being static, the reader is shared by all calls, so two calls must not overlap.
    static instream in;  // its buffer is too big for the stack
    if (text) {
        openmemory(in, *text);
    } else if (!openfile(in, filename)) {
        return {readcantopen, in.error};
    }
    reader r{sink, context, 1, org, numlab, numdata, numcomm, numcommline};
    char line2[piecesize + 1];
    std::size_t len;
    while (readpiece(in, line2, len)) {
        const bool ends = line2[len - 1] == '\n';
        r.handleline(line2, len);
        // A line of 300 characters arrives as pieces of 254 and 46, each handled as a line of its
        // own; counting only at the line feed gives both the same number.
        if (ends) ++r.lineno;
    }
    const bool failed = in.failed;
    const int error = in.error;
    closefile(in);
    // A read error ends the loop just as the end of the input does, and only this flag tells them
    // apart. Entries stored before the error stay in the tables.
    if (failed) return {readfailed, error};
    return {readok, 0};
}

}  // namespace d6502
