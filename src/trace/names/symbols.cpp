#include "trace/names/symbols.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "trace/names/names.h"

namespace d6502 {
namespace {

// Decimal digits only, at least one; past FFFF the value stops growing, so any number of digits is
// safe.
numstatus readdecimal(std::string_view text, std::uint16_t& value) {
    if (text.empty()) return numstatus::bad;
    std::uint32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return numstatus::bad;
        v = std::min<std::uint32_t>(v * 10 + static_cast<unsigned>(c - '0'), 0x10000);
    }
    if (v > 0xFFFF) return numstatus::big;
    value = static_cast<std::uint16_t>(v);
    return numstatus::ok;
}

// $C000, 0xC000 or 49152.
numstatus readvalue(std::string_view text, std::uint16_t& value) {
    if (text.starts_with('$')) return readaddress(text.substr(1), value);
    if (text.starts_with("0x") || text.starts_with("0X")) return readaddress(text.substr(2), value);
    return readdecimal(text, value);
}

// What one line says: nothing, a name for an address, or why it is not read.
struct parsedline {
    enum { none, entry, bad } kind = none;
    std::uint16_t address = 0;
    std::string_view name;  // as the file writes it
    std::string reason;
};

parsedline badline(std::string reason) { return {parsedline::bad, 0, {}, std::move(reason)}; }

parsedline valueline(std::string_view text, std::string_view name) {
    std::uint16_t value = 0;
    switch (readvalue(text, value)) {
    case numstatus::ok: return {parsedline::entry, value, name, {}};
    case numstatus::bad: return badline("value " + quote(text) + " is not a number");
    case numstatus::big: return badline("value " + quote(text) + " is beyond FFFF");
    }
    return {};
}

// "al C:C000 .name", "al 00C000 .name" or "al C000 .name", rest being what follows "al".
parsedline labelline(std::string_view line, std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !blankchar(rest[end])) ++end;
    std::string_view address = rest.substr(0, end);
    std::string_view name = trim(rest.substr(end));
    if (address.empty() || name.empty() || name == ".") return badline("not a label or equate: " + quote(line));
    for (const char c : name)
        if (blankchar(c)) return badline("not a label or equate: " + quote(line));
    if (const auto colon = address.find(':'); colon != std::string_view::npos) {
        // Other memory spaces are those of the disk drives, not of the program.
        if (!sameword(address.substr(0, colon), "C"))
            return badline("label of memory space " + quote(address.substr(0, colon + 1)) + "; only C: is read");
        address.remove_prefix(colon + 1);
    }
    if (name.starts_with('.')) name.remove_prefix(1);
    std::uint16_t value = 0;
    switch (readaddress(address, value)) {
    case numstatus::ok: return {parsedline::entry, value, name, {}};
    case numstatus::bad: return badline("address " + quote(address) + " is not a number");
    case numstatus::big: return badline("address " + quote(address) + " is beyond FFFF");
    }
    return {};
}

parsedline readline(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.starts_with(';') || line.starts_with('#')) return {};
    const std::string_view whole = line;
    // No name or value holds a ';', so the first one starts the comment.
    line = trim(line.substr(0, line.find(';')));

    std::size_t end = 0;
    while (end < line.size() && !blankchar(line[end]) && line[end] != '=' && line.substr(end, 2) != ":=") ++end;
    const std::string_view name = line.substr(0, end);
    const std::string_view rest = trim(line.substr(end));
    std::string_view value;
    if (rest.starts_with('=')) value = trim(rest.substr(1));
    else if (rest.starts_with(":=")) value = trim(rest.substr(2));
    else if (rest.size() > 3 && sameword(rest.substr(0, 3), "EQU") && blankchar(rest[3])) value = trim(rest.substr(4));
    else if (!name.empty() && sameword(name, "al")) return labelline(whole, rest);
    if (name.empty() || value.empty()) return badline("not a label or equate: " + quote(whole));
    return valueline(value, name);
}

// ld65's own symbols: __NAME__.
bool linkersymbol(std::string_view name) { return name.size() > 4 && name.starts_with("__") && name.ends_with("__"); }

// The linker's sizes, counts and file offsets are numbers, not addresses: a name for them would put
// __STACKSIZE__ on whatever code sits at 0800.
bool linkernumber(std::string_view name) {
    if (!linkersymbol(name)) return false;
    name.remove_suffix(2);
    return name.ends_with("SIZE") || name.ends_with("COUNT") || name.ends_with("FILEOFFS");
}

// The name of a label or equate as the names are held ("" when it is left out), and in reason why
// it is left out or how it had to change. seen: the names read so far, with their addresses.
std::string usablename(const parsedline& info, const std::unordered_map<std::string, std::uint16_t>& seen, std::string& reason) {
    // ca65 keeps these to the scope they are written in; one name for all of them would mislead.
    if (info.name.starts_with('@')) {
        reason = "name " + quote(info.name) + " is a local label; skipped";
        return "";
    }
    if (linkernumber(info.name)) return "";
    std::string name = cleanname(info.name);
    if (name.empty()) {
        reason = "name " + quote(info.name) + " has no letter or digit; skipped";
        return "";
    }
    if (const auto it = seen.find(name); it != seen.end()) {
        // ld65 lists a symbol once for each way it knows it, at the same address: nothing new.
        if (it->second != info.address) reason = "name " + quote(name) + " already read as " + hex4(it->second) + "; skipped";
        return "";
    }
    if (name == info.name) return name;
    if (info.name.size() > maxname && info.name.substr(0, maxname) == name)
        reason = "name " + quote(info.name) + " is longer than " + std::to_string(maxname) + " characters; cut to " + quote(name);
    else
        reason = "name " + quote(info.name) + " is not an assembler name; used as " + quote(name);
    return name;
}

}  // namespace

void parsesymbols(std::string_view text, std::string_view path, std::vector<symbol>& out,
                  std::string& messages) {
    // Each name read so far, with its address.
    std::unordered_map<std::string, std::uint16_t> seen;
    for (const symbol& s : out) seen.emplace(s.name, s.address);

    std::size_t lineno = 0, shown = 0, unshown = 0;
    const auto report = [&](const std::string& reason) {
        if (shown == maxreports) {
            ++unshown;
            return;
        }
        ++shown;
        messages.append(path).append(":").append(std::to_string(lineno)).append(": ").append(reason) += '\n';
    };

    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineno;

        parsedline info = readline(line);
        if (info.kind == parsedline::none) continue;
        if (info.kind == parsedline::bad) {
            report(info.reason);
            continue;
        }
        std::string reason;
        std::string name = usablename(info, seen, reason);
        if (!reason.empty()) report(reason);
        if (name.empty()) continue;
        seen.emplace(name, info.address);
        out.push_back({info.address, std::move(name)});
    }
    // The first name of an address is the one shown: a routine's own before a segment's bounds.
    std::stable_partition(out.begin(), out.end(), [](const symbol& s) { return !linkersymbol(s.name); });
    if (unshown > 0) messages.append(path).append(": ").append(std::to_string(unshown)) += " more lines with problems not shown\n";
}

bool readsymbols(const std::string& path, std::vector<symbol>& out, std::string& messages) {
    const auto fail = [&] {
        messages.append("d6502trace: ").append(path).append(": ").append(std::strerror(errno)) += '\n';
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail();
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return fail();
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > maxtextfile) {
            ::close(fd);
            messages.append("d6502trace: ").append(path).append(": more than ").append(std::to_string(maxtextfile >> 20)) +=
                " MiB; not a file of names or hints\n";
            return false;
        }
    }
    ::close(fd);
    parsesymbols(text, path, out, messages);
    return true;
}

}  // namespace d6502
