#include "trace/cli/stages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "d6502/datafile.h"
#include "trace/cli/why.h"
#include "trace/formats/filemap.h"
#include "trace/map/map.h"
#include "trace/names/names.h"
#include "trace/source/check.h"

namespace d6502 {
namespace {

// A message about a file: "d6502trace: FILE[:LINE]: text", with text already shown.
std::string filemessage(std::string_view file, std::uint32_t line, std::string_view text) {
    std::string m = "d6502trace: " + shown(file);
    if (line > 0) m += ":" + std::to_string(line);
    return m.append(": ").append(text) += '\n';
}

// Reads at most limit bytes of path (or of the in-memory file); sets toobig when there are more.
bool readfile(filesource files, const std::string& path, std::size_t limit, std::string& data, bool& toobig,
              std::string& err) {
    toobig = false;
    if (files) {
        auto it = files->find(path);
        if (it == files->end()) {
            err += "d6502trace: " + shown(path) + ": " + std::strerror(ENOENT) + "\n";
            return false;
        }
        data = it->second.substr(0, limit);
        toobig = it->second.size() > limit;
        return true;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0) {
        err += "d6502trace: " + shown(path) + ": " + std::strerror(errno) + "\n";
        return false;
    }
    data.clear();
    static char buf[1 << 16];  // kept out of the stack
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err += "d6502trace: " + shown(path) + ": " + std::strerror(errno) + "\n";
            close(fd);
            return false;
        }
        if (n == 0) break;
        std::size_t take = std::min(static_cast<std::size_t>(n), limit + 1 - data.size());
        data.append(buf, take);
        if (data.size() > limit) {
            data.resize(limit);
            toobig = true;
            break;
        }
    }
    close(fd);
    return true;
}

// Hints and symbol files are read whole, up to a size no real one reaches: text files past it are
// not what they claim to be (as /dev/zero), and would fill the memory.
outcome readtext(filesource files, const std::string& file, std::string& text) {
    outcome o;
    bool big = false;
    if (!readfile(files, file, maxtextfile, text, big, o.err)) {
        o.stop = 1;
    } else if (big) {
        o.err += "d6502trace: " + shown(file) + ": more than " + std::to_string(maxtextfile >> 20) +
                 " MiB; not a file of names or hints\n";
        o.stop = 1;
    }
    return o;
}

// What the map draws: the classes of the data file, the entries, the named extents of the layout.
mapinput mapof(const image& img, const layoutresult& lay, const std::vector<namedaddress>& entries,
               const std::string& title) {
    mapinput m;
    m.classes.assign(65536, byteclass::outside);
    for (std::uint32_t off = 0; off < img.size(); ++off) m.classes[img.address(off)] = lay.classes[off];
    m.routines = lay.routines;
    for (const namedaddress& e : entries) m.entries.push_back(e.address);
    m.regions = lay.extents;
    m.title = title;
    return m;
}

// Writes text to path whole, or removes what it began and says why in err.
bool writefile(const std::string& path, const std::string& text, std::string& err) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int error = errno;
    struct stat st;
    // Only a regular file is removed when the write fails: never a device such as /dev/full.
    bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            error = n < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (fd >= 0 && close(fd) != 0 && ok) { ok = false; error = errno; }
    if (ok) return true;
    if (regular) unlink(path.c_str());
    err += "d6502trace: " + shown(path) + ": " + std::strerror(error) + "; no data file written\n";
    return false;
}

// Where a path leads: the file it names, or for one that does not exist yet the path it would be
// made at. In memory (the tests, the fuzzer) a file is its name.
struct fileat {
    bool exists = false;
    struct stat st {};
    std::string where;
};

fileat locate(const std::string& path, bool inmemory) {
    fileat f;
    if (inmemory) {
        f.where = path;
        return f;
    }
    f.exists = stat(path.c_str(), &f.st) == 0;
    if (f.exists) return f;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    f.where = (real ? real : dir) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(real);
    return f;
}

// One file, whose writing would lose or mix into the other. A device (a terminal, /dev/null) may
// well be shared.
bool samefile(const fileat& a, const fileat& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return !a.where.empty() && a.where == b.where;
    return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino && !S_ISCHR(a.st.st_mode);
}

// A file the run reads that one of its outputs would be written over, or two outputs that are one
// file; the message, or empty. platformfile is the machine's symbol file, read too.
std::string overwrites(const options& opt, const std::string& platformfile, bool inmemory) {
    std::vector<std::string> inputs{opt.imagefile};
    if (!opt.hintfile.empty()) inputs.push_back(opt.hintfile);
    if (!opt.logfile.empty()) inputs.push_back(opt.logfile);
    inputs.insert(inputs.end(), opt.symbolfiles.begin(), opt.symbolfiles.end());
    if (!platformfile.empty()) inputs.push_back(platformfile);
    struct output {
        const std::string& path;
        const char* what;    // what would be written over an input
        const char* option;
    };
    std::vector<output> outputs;
    for (const output& o : {output{opt.mapfile, "map", "--map"}, output{opt.labelfile, "labels", "--labels"},
                            output{opt.carvefile, "carved image", "--carve"}})
        if (!o.path.empty()) outputs.push_back(o);
    std::vector<fileat> at;
    for (const output& o : outputs) at.push_back(locate(o.path, inmemory));
    // In memory the data file goes to no file.
    const std::string product = opt.source ? "the source" : "the data file";
    fileat out;
    out.exists = !inmemory && fstat(STDOUT_FILENO, &out.st) == 0;
    for (const std::string& in : inputs) {
        const fileat file = locate(in, inmemory);
        if (samefile(file, out)) return "d6502trace: " + shown(in) + ": is also standard output, which " + product + " would overwrite\n";
        for (std::size_t k = 0; k < outputs.size(); ++k)
            if (samefile(at[k], file))
                return "d6502trace: " + shown(outputs[k].path) + ": is the file " + shown(in) + ", which the " +
                       outputs[k].what + " would overwrite\n";
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (samefile(at[k], out)) return "d6502trace: " + shown(outputs[k].path) + ": is also standard output, where " + product + " goes\n";
        for (std::size_t j = 0; j < k; ++j)
            if (samefile(at[k], at[j])) return "d6502trace: " + shown(outputs[k].path) + ": is also the " + outputs[j].option + " file\n";
    }
    return {};
}

// Hint names are held to the rules of imported ones, so that d6502 keeps each as written and an
// assembler takes it; the ones that cannot be made so are left out.
void cleanhintnames(hints& hint, const std::string& path, std::string& err) {
    std::vector<lastruct> kept;
    std::set<std::string> used;
    const std::string prefix = "d6502trace: " + shown(path) + ": LABEL ";
    for (const lastruct& l : hint.labels) {
        const std::string raw(l.label);
        const std::string name = cleanname(raw);
        const std::string where = prefix + hex4(l.lab) + ": ";
        if (name.empty()) {
            err += where + "the name `" + shown(raw) + "' has no letter or digit; left out\n";
            continue;
        }
        if (used.count(name)) {
            err += where + "the name `" + shown(name) + "' is given before; left out\n";
            continue;
        }
        if (name != raw) err += where + "the name `" + shown(raw) + "' is not an assembler name; used as `" + name + "'\n";
        used.insert(name);
        lastruct c = l;
        std::snprintf(c.label, sizeof c.label, "%s", name.c_str());
        kept.push_back(c);
    }
    hint.labels = std::move(kept);
}

// The reader drops the bytes other than 20-7E at a line's end, so a hint's comment that the reader
// cut to its length may end in ones it kept; as written again they would be lost, and the listing
// would not show the comment as the file says it.
void trimhintcomments(hints& hint) {
    for (std::vector<castruct>* list : {&hint.comments, &hint.commentlines})
        for (castruct& c : *list) {
            std::size_t len = std::strlen(c.comment);
            while (len > 0 && (static_cast<unsigned char>(c.comment[len - 1]) < 0x20 ||
                               static_cast<unsigned char>(c.comment[len - 1]) > 0x7E))
                c.comment[--len] = '\0';
        }
}

// The image's addresses, for a message: " (0801-0FFF)", or "" for an empty image.
std::string extentof(const image& img) {
    return img.size() ? " (" + hex4(img.org) + "-" + hex4(static_cast<unsigned>(img.org + img.size() - 1)) + ")" : "";
}

// The first k from 0 at which from + k is outside img (the image is one run of addresses, which
// may wrap past FFFF).
std::uint32_t firstoutside(const image& img, std::uint16_t from) { return img.inside(from) ? img.size() - img.offset(from) : 0; }

// Why a code range of the directives cannot take effect in img, whole or in part, or "".
std::string codeoutside(const image& img, const coderange& r) {
    const std::uint32_t length = static_cast<std::uint32_t>(r.end - r.start) + 1, inside = firstoutside(img, r.start);
    const std::string range = ";@CODE " + hex4(r.start) + "-" + hex4(r.end) + ": ";
    if (inside >= length) return "";
    if (inside > 0 || (r.start <= img.org && img.org <= r.end && img.size() > 0))
        return range + "runs past the image" + extentof(img) + "; its bytes outside it are left out";
    return range + "outside the image" + extentof(img) + "; not used";
}

// Why a table of the directives cannot be read whole in img, or "": the analysis reads its entries
// up to the first whose bytes are not all in the image.
std::string tableoutside(const image& img, const tablehint& t) {
    const bool split = t.shape == tableshape::split || t.shape == tableshape::splitminus1;
    const std::uint32_t n = static_cast<std::uint32_t>(t.end - t.start);
    const std::uint32_t low = firstoutside(img, t.start), high = split ? firstoutside(img, t.high) : low;
    // The first entry cut off; a word needs both its bytes, and words step by 2.
    const std::uint32_t k = split ? std::min(low, high) : low / 2 * 2;
    if (k > n) return "";
    const bool byhigh = split && high < low;
    std::string why = ";@TABLE " + hex4(t.start) + "-" + hex4(t.end) + ": ";
    if (byhigh) why += k ? "its high bytes from " + hex4(t.high) + " run past the image" : "its high bytes at " + hex4(t.high) + " are outside the image";
    else why += k ? "runs past the image" : "outside the image";
    return why + extentof(img) + (k ? "; the entries from " + hex4(static_cast<unsigned>(t.start + k)) + " on are not read" : "; not used");
}

// The instruction that covers addr from before it, or -1 when addr starts one or is not code.
std::int32_t coveredby(const traceresult& found, std::uint16_t addr) {
    if (found.cells[addr] != cell::operand) return -1;
    for (std::uint16_t back = 1; back <= 2; ++back) {
        std::uint16_t a = static_cast<std::uint16_t>(addr - back);
        if (found.cells[a] == cell::code) return a;
    }
    return -1;
}

// The symbol file at path, its names added to symbols after those before; its text for the directives.
outcome readnames(filesource files, const std::string& path, std::vector<symbol>& symbols, std::string& text) {
    outcome o = readtext(files, path, text);
    if (o.stop >= 0) return o;
    std::string said;
    // The reasons come as "FILE:LINE: reason", their outside text shown already.
    parsesymbols(text, shown(path), symbols, said);
    eachline(said, [&](std::string_view l) { o.err.append("d6502trace: ").append(l) += '\n'; });
    return o;
}

// The log of --log, for the image that ld loaded.
outcome readlogfile(const options& opt, filesource files, const loaded& ld, runlog& log) {
    outcome o;
    std::string bytes;
    bool big = false;
    if (!readfile(files, opt.logfile, maxfile, bytes, big, o.err)) {
        o.stop = 1;
        return o;
    }
    const std::string why = big ? "more than " + std::to_string(maxfile >> 20) + " MiB; not a log of this image"
                                : readlog(opt.logfile, bytes, ld, log);
    for (const lognote& n : log.notes) o.err += filemessage(opt.logfile, n.line, n.text);
    if (!why.empty()) {
        o.err += filemessage(opt.logfile, 0, why);
        o.stop = 1;
    }
    return o;
}

// Entries, each address once with the first name it is given, in the order given.
struct entrylist {
    std::vector<namedaddress> list;
    std::vector<bool> isentry = std::vector<bool>(65536, false);
    void add(std::uint16_t a, const std::string& name) {
        if (isentry[a]) return;
        isentry[a] = true;
        list.push_back({a, name});
    }
};

// The 6502's reset, NMI and IRQ vectors, when the image holds them whole and each points into the
// image before them.
void vectorentries(const image& img, entrylist& entries) {
    if (!img.inside(0xFFFA) || !img.inside(0xFFFF) || img.offset(0xFFFF) <= img.offset(0xFFFA)) return;
    static const struct { std::uint16_t at; const char* name; } vectors[] = {{0xFFFC, "reset"}, {0xFFFA, "nmi"}, {0xFFFE, "irq"}};
    for (const auto& v : vectors) {
        std::uint16_t t = static_cast<std::uint16_t>(img.at(v.at) | img.at(static_cast<std::uint16_t>(v.at + 1)) << 8);
        if (img.inside(t) && img.offset(t) < img.offset(0xFFFA)) entries.add(t, v.name);
    }
}

// A .prg's SYS line as its start; the message when it points outside the program.
std::string sysentry(const options& opt, const image& img, entrylist& entries) {
    const std::uint32_t sys = static_cast<std::uint32_t>(img.sys);
    if (sys <= 0xFFFF && img.inside(static_cast<std::uint16_t>(sys)) && img.offset(static_cast<std::uint16_t>(sys)) >= 2) {
        entries.add(static_cast<std::uint16_t>(sys), "start");
        return "";
    }
    // The BASIC line is not code; what the SYS meant is for the user to say with -e.
    return imageprefix(opt) + "the SYS line's target " +
           (sys > 0xFFFF ? std::string("is beyond FFFF") : std::to_string(sys) + " (" + hex4(sys) + ")") +
           ", outside the image (" + hex4(static_cast<unsigned>(img.org + 2)) + "-" +
           hex4(static_cast<unsigned>(img.org + img.size() - 1)) + "); no entry taken from it\n";
}

// A header's entries and the vectors are where a carved program starts; a SYS line says where a .prg
// starts; without either, the image's first byte (a .prg's after its load address) is where code may
// start (softstart): evidence that its bytes must bear out, as an image may begin with a table or
// text. headed: the header or the machine gave entries.
std::string startentry(const options& opt, const imagemade& im, bool headed, entrylist& entries,
                       std::optional<std::uint16_t>& softstart) {
    const image& img = im.ld.img;
    if ((im.carved && !img.prg) || (im.format == fileformat::raw && headed)) return "";
    if (img.prg && img.sys >= 0) return sysentry(opt, img, entries);
    softstart = static_cast<std::uint16_t>(img.org + (img.prg ? 2 : 0));
    return "";
}

// Each address of the lists once, in the order first given: the directives may repeat one many times.
std::vector<std::uint16_t> onceeach(const std::vector<std::uint16_t>& first, const std::vector<std::uint16_t>& then) {
    std::vector<std::uint16_t> out;
    std::vector<bool> given(65536, false);
    for (const std::vector<std::uint16_t>* list : {&first, &then})
        for (std::uint16_t e : *list)
            if (!given[e]) {
                given[e] = true;
                out.push_back(e);
            }
    return out;
}

// Puts the image at its address: a .prg's load address, plain bytes at -o or the machine's start.
// Returns why it cannot be placed, or "".
std::string place(const options& opt, fileformat format, image& img) {
    img.prg = format == fileformat::prg || img.prg;
    if (format == fileformat::prg) {
        if (img.size() < 2)
            return "a .prg file starts with two bytes of load address; this one has " + std::to_string(img.size());
        img.org = static_cast<std::uint16_t>((img.bytes[0] | img.bytes[1] << 8) - 2);
    } else if (format == fileformat::raw) {
        std::int32_t start = opt.machine ? rawstart(*opt.machine, img.bytes) : -1;
        img.org = opt.org.value_or(start >= 0 ? static_cast<std::uint16_t>(start) : 0);
    }
    if (img.org == 0xFFFF)
        return std::string("starts at FFFF") + (img.prg ? " (loaded at 0001)" : "") +
               ", which a data file cannot say: d6502 takes ORG FFFF for no ORG";
    return "";
}

}  // namespace

std::string shown(std::string_view text) { return escaped(text.substr(0, 200)); }

std::string imagename(const options& opt) { return shown(opt.imagefile); }

std::string imageprefix(const options& opt) { return "d6502trace: " + imagename(opt) + ": "; }

inputread readinputs(const options& opt, filesource files) {
    inputread in;
    const std::string prefix = imageprefix(opt);
    // The machine's file is read from the disk even when the run's own files come from memory: it is ours.
    const std::string platformfiles = opt.machine ? platformdir() : std::string();
    in.platformfile = platformfiles.empty() ? "" : platformfiles + "/" + opt.machine->name + ".sym";
    if (std::string clash = overwrites(opt, in.platformfile, files != nullptr); !clash.empty()) {
        in.err += clash;
        in.stop = 1;
        return in;
    }
    std::string data;
    bool toobig = false;
    if (!readfile(files, opt.imagefile, maxfile, data, toobig, in.err)) {
        in.stop = 1;
        return in;
    }
    if (toobig) {
        in.err += prefix + "more than 8 MiB; neither an image nor a container this program reads is that large\n";
        in.stop = 1;
        return in;
    }
    in.file.assign(data.begin(), data.end());
    return in;
}

fileformat formatof(const options& opt, const std::vector<std::uint8_t>& file) {
    const platform* machine = opt.machine;
    // An address for the first byte says the file is plain bytes: its content is no argument against
    // that, though a name that claims a format still is.
    fileformat format = opt.format ? *opt.format
                        : opt.org  ? formatbyname(opt.imagefile)
                                   : detectformat(opt.imagefile, file, machine && machine->format == fileformat::apple);
    // A Commodore's programs come as .prg files whatever their names; its cartridges say what they are.
    if (!opt.format && !opt.org && format == fileformat::raw && machine && machine->format == fileformat::prg &&
        rawstart(*machine, file) < 0)
        format = fileformat::prg;
    return format;
}

listed listing(const options& opt, fileformat format, const std::vector<std::uint8_t>& file) {
    listed l;
    const std::string prefix = imageprefix(opt);
    std::string why, bad;
    l.out = listprograms(format, file, why, bad);
    eachline(bad, [&](std::string_view line) { l.err.append(prefix).append(formatname(format)).append(": ").append(line) += '\n'; });
    l.stop = 0;
    if (why.empty()) return l;
    l.err += prefix + why + "\n";
    l.stop = 1;
    return l;
}

imagemade makeimage(const options& opt, fileformat format, const std::vector<std::uint8_t>& file) {
    imagemade im;
    im.format = format;
    im.carved = format != fileformat::raw && format != fileformat::prg;
    const std::string prefix = imageprefix(opt);
    if (opt.org && format != fileformat::raw) {
        im.err += std::string("d6502trace: --org does not go with a ") + (format == fileformat::prg ? ".prg" : formatname(format) + std::string(" file")) +
                  ", whose " + (format == fileformat::prg ? "load address" : "header") + " sets the addresses; use --raw\n";
        im.stop = 2;
        return im;
    }
    if (std::string why = loadformat(format, file, opt.choice, im.ld); !why.empty()) {
        im.err += prefix + (im.carved ? std::string(formatname(format)) + ": " : "") + why + "\n";
        im.stop = 1;
        return im;
    }
    image& img = im.ld.img;
    if (std::string why = place(opt, format, img); !why.empty()) {
        im.err += prefix + why + "\n";
        im.stop = 1;
        return im;
    }
    if (img.prg) {
        std::string note;
        img.sys = findsys(img, note);
        if (!note.empty()) im.err += prefix + note + "\n";
    }
    eachline(im.ld.notes, [&](std::string_view l) { im.err.append(prefix).append(formatname(format)).append(": ").append(l) += '\n'; });
    if (im.carved && opt.carvefile.empty() && img.size() > 0 && !opt.source)
        im.err += prefix + formatname(format) + ": the data file is for the image taken out of it (" + hex4(img.org) + "-" +
                  hex4(static_cast<unsigned>(img.org + img.size() - 1)) + (img.prg ? ", a .prg" : "") +
                  "): --carve FILE writes it for d6502\n";
    if (opt.source && img.org + img.size() > 0x10000) {
        im.err += prefix + "runs past FFFF (" + std::to_string(img.size()) + " bytes from " + hex4(img.org) +
                  "); assembler source cannot hold it: give a slice that ends at FFFF\n";
        im.stop = 1;
    }
    return im;
}

std::string directivesread::read(const std::string& file, const std::string& text, bool users, const image& img) {
    std::string err;
    std::vector<directiveproblem> problems;
    const std::size_t code = said.code.size(), tables = said.tables.size(), inlines = said.inlines.size();
    parsedirectives(text, said, problems);
    std::size_t more = 0;  // of ours past the ones that can be shown, which each kind finds in line order
    if (users) {
        std::vector<directiveproblem> ours[2];
        auto add = [&](std::vector<directiveproblem>& to, std::size_t line, std::string why) {
            if (why.empty()) return;
            if (to.size() < maxreports) to.push_back({line, std::move(why)});
            else ++more;
        };
        for (std::size_t i = code; i < said.code.size(); ++i) add(ours[0], said.codelines[i], codeoutside(img, said.code[i]));
        for (std::size_t i = tables; i < said.tables.size(); ++i) add(ours[1], said.tablelines[i], tableoutside(img, said.tables[i]));
        for (std::size_t i = inlines; i < said.inlines.size(); ++i)
            userinlines.push_back({file, said.inlinelines[i], said.inlines[i].routine});
        for (const auto& o : ours) problems.insert(problems.end(), o.begin(), o.end());
        std::stable_sort(problems.begin(), problems.end(),
                         [](const directiveproblem& x, const directiveproblem& y) { return x.line < y.line; });
    }
    for (std::size_t i = 0; i < problems.size() && i < maxreports; ++i)
        err += filemessage(file, static_cast<std::uint32_t>(problems[i].line), shown(problems[i].reason));
    if (problems.size() + more > maxreports)
        err += filemessage(file, 0, std::to_string(problems.size() + more - maxreports) + " more lines with problems not shown");
    return err;
}

hintsread readhintfile(const options& opt, filesource files, const image& img) {
    hintsread h;
    static_cast<outcome&>(h) = readtext(files, opt.hintfile, h.text);
    if (h.stop >= 0) return h;
    std::vector<hintnote> notes;
    std::string failure;
    if (!readhints(opt.hintfile, h.hint, notes, failure, &h.text)) {
        h.err += filemessage(opt.hintfile, 0, failure);
        h.stop = 1;
        return h;
    }
    for (std::size_t i = 0; i < notes.size() && i < maxreports; ++i)
        h.err += filemessage(opt.hintfile, notes[i].line, shown(notes[i].text));
    if (notes.size() > maxreports)
        h.err += filemessage(opt.hintfile, 0, std::to_string(notes.size() - maxreports) + " more lines with problems not shown");
    cleanhintnames(h.hint, opt.hintfile, h.err);
    trimhintcomments(h.hint);
    if (h.hint.org >= 0 && h.hint.org != img.org) {
        h.err += "d6502trace: " + shown(opt.hintfile) + ": its ORG " + hex4(static_cast<unsigned>(h.hint.org)) +
                 " is not the image's start " + hex4(img.org) + (img.prg ? " (from the load address)" : " (give -o)") + "\n";
        h.stop = 1;
    }
    return h;
}

entriesfound findentries(const options& opt, const imagemade& im, const std::vector<std::uint16_t>& saidentries) {
    entriesfound f;
    const image& img = im.ld.img;
    const std::string prefix = imageprefix(opt);
    entrylist entries;
    std::vector<imageentry> header = im.ld.entries;
    if (opt.machine && im.format == fileformat::raw)
        for (const imageentry& e : platformentries(*opt.machine, img)) header.push_back(e);
    for (const imageentry& e : header) {
        if (img.inside(e.address)) entries.add(e.address, e.name);
        else f.err += prefix + formatname(im.format) + ": its " + e.name + " address " + hex4(e.address) + " is outside the image; ignored\n";
    }
    if (img.size() > (img.prg ? 2u : 0u)) {
        vectorentries(img, entries);
        f.err += startentry(opt, im, !header.empty(), entries, f.softstart);
    }
    f.userentries = onceeach(opt.entries, saidentries);
    for (std::uint16_t e : f.userentries) {
        if (!img.inside(e) || (img.prg && img.offset(e) < 2)) {
            f.err += "d6502trace: entry " + hex4(e) + " is outside the image" + extentof(img) + "; ignored\n";
            continue;
        }
        entries.add(e, "entry_" + hex4(e));
    }
    if (img.size() <= (img.prg ? 2u : 0u)) f.err += prefix + "the image holds no bytes to analyse\n";
    f.entries = std::move(entries.list);
    return f;
}

encoding textof(const options& opt) { return opt.text ? *opt.text : opt.machine ? opt.machine->text : encoding::ascii; }

analysisinput analysisinputof(const options& opt, const gathered& g) {
    analysisinput input;
    input.logstarts = g.log.starts;
    input.logged = g.log.marks;
    for (const dastruct& r : g.hint.regions) input.fixed.push_back({r.start, r.end, r.type != 0});
    for (const namedaddress& e : g.entries) input.entries.push_back(e.address);
    if (g.softstart) input.softentries.push_back(*g.softstart);
    const directives& said = g.directives.said;
    input.code = said.code;
    input.tables = said.tables;
    input.inlines = said.inlines;
    input.noreturn = said.noreturn;
    input.text = textof(opt);
    input.cpu = opt.cpu ? opt.cpu : said.cpu ? said.cpu : &nmos6502();
    input.explain = !opt.why.empty();
    return input;
}

gathered gather(const options& opt, filesource files, const std::string& platformfile, const imagemade& im) {
    gathered g;
    const image& img = im.ld.img;
    // Each stage's messages follow the ones before; the first that ends the run ends the gathering.
    auto ended = [&](const outcome& o) {
        g.err += o.err;
        g.stop = o.stop;
        return o.stop >= 0;
    };
    if (!opt.hintfile.empty()) {
        hintsread h = readhintfile(opt, files, img);
        if (ended(h)) return g;
        g.hint = std::move(h.hint);
        g.err += g.directives.read(opt.hintfile, h.text, true, img);
    }
    for (const std::string& file : opt.symbolfiles) {
        std::string text;
        if (ended(readnames(files, file, g.symbols, text))) return g;
        g.err += g.directives.read(file, text, true, img);
    }
    // The machine's names after the user's, which win.
    if (opt.machine) {
        if (platformfile.empty()) {
            g.err += "d6502trace: no directory of platform files (share/d6502/platforms); set D6502_PLATFORMS\n";
            g.stop = 1;
            return g;
        }
        std::string text;
        if (ended(readnames(nullptr, platformfile, g.symbols, text))) return g;
        g.err += g.directives.read(platformfile, text, false, img);
    }
    entriesfound f = findentries(opt, im, g.directives.said.entries);
    g.err += f.err;
    g.entries = std::move(f.entries);
    g.softstart = f.softstart;
    g.userentries = std::move(f.userentries);
    if (!opt.logfile.empty() && ended(readlogfile(opt, files, im.ld, g.log))) return g;
    g.input = analysisinputof(opt, g);
    return g;
}

analysed analysis(const image& img, const gathered& g) {
    analysed a;
    a.found = analyse(img, g.input);
    a.entries = g.entries;
    const traceresult& found = a.found;
    std::vector<bool> called(65536, false);
    for (const callsite& c : found.calls) called[c.target] = true;
    std::size_t idle = 0;
    for (const inlinesaid& u : g.directives.userinlines) {
        if (!img.inside(u.routine) || called[u.routine] || found.cells[u.routine] == cell::code) continue;
        if (++idle <= maxreports)
            a.err += filemessage(u.file, static_cast<std::uint32_t>(u.line),
                                 ";@INLINE " + hex4(u.routine) +
                                     ": no routine is there (nothing calls it, and its bytes are not code); the rule takes no effect");
    }
    if (idle > maxreports) a.err += "d6502trace: " + std::to_string(idle - maxreports) + " more ;@INLINE rules that take no effect\n";
    if (g.softstart && found.cells[*g.softstart] == cell::code) {
        bool named = false;
        for (const namedaddress& e : a.entries) named = named || e.address == *g.softstart;
        if (!named) a.entries.insert(a.entries.begin(), {*g.softstart, "start"});
    }
    std::vector<bool> covered(65536, false);
    for (std::uint16_t e : g.userentries) {
        std::int32_t at = img.inside(e) ? coveredby(found, e) : -1;
        if (at < 0) continue;
        a.err += "d6502trace: entry " + hex4(e) + " is inside the instruction at " + hex4(static_cast<unsigned>(at)) +
                 ", which the other entries reach; ignored\n";
        covered[e] = true;
    }
    std::erase_if(a.entries, [&](const namedaddress& n) { return covered[n.address]; });
    return a;
}

laidout layout(const options& opt, const image& img, const traceresult& found, const hints& hint,
               const std::vector<namedaddress>& entries, const std::vector<symbol>& symbols) {
    laidout lo;
    const std::string prefix = imageprefix(opt);
    lo.lay = makelayout({img, found, hint, entries, symbols, textof(opt)});
    const layoutresult& lay = lo.lay;
    eachline(lay.warnings, [&](std::string_view l) { lo.err += prefix + escaped(l) + "\n"; });
    lo.summary = std::to_string(img.size()) + " bytes: code " + std::to_string(lay.codebytes) + ", data " +
                 std::to_string(lay.databytes) + ", ASCII " + std::to_string(lay.asciibytes) + "; " +
                 std::to_string(lay.regions.size()) + " regions, " + std::to_string(lay.labels.size()) +
                 " labels, " + std::to_string(lay.commentlines) + " comment lines; " +
                 (lay.cut.empty() ? "nothing cut" : "cut to fit d6502's tables: " + lay.cut) + "; cpu " +
                 std::string(found.cpu->name);
    if (!lay.cut.empty() && !opt.source) lo.err += prefix + "more than d6502's tables take (999 entries each): cut " + lay.cut + "\n";
    for (const std::string& w : found.warnings) lo.err += prefix + w + "\n";
    return lo;
}

std::string report(const options& opt, const image& img, const traceresult& found, const laidout& lo,
                   const std::vector<namedaddress>& entries, const runlog& log) {
    std::string err;
    const std::string prefix = imageprefix(opt);
    if (opt.stats) {
        err += prefix + lo.summary + "\n";
        std::string used;
        for (const namedaddress& e : entries) used += (used.empty() ? "" : ", ") + hex4(e.address) + " " + e.name;
        err += prefix + "entries: " + (used.empty() ? "none" : used) + "\n";
        if (!opt.logfile.empty()) err += prefix + logsummary(log, img, found) + "\n";
    }
    for (std::uint16_t a : opt.why) {
        eachline(explain(img, found, lo.lay, a), [&](std::string_view l) { err.append(prefix).append(l) += '\n'; });
    }
    return err;
}

std::string maptext(const options& opt, const image& img, const laidout& lo, const std::vector<namedaddress>& entries) {
    return writemap(mapof(img, lo.lay, entries, imagename(opt) + ": " + lo.summary));
}

std::string vicelabels(std::vector<namedaddress> labels) {
    std::stable_sort(labels.begin(), labels.end(), [](const namedaddress& x, const namedaddress& y) { return x.address < y.address; });
    std::string text;
    for (const namedaddress& l : labels) text += "al C:" + hex4(l.address) + " ." + l.name + "\n";
    return text;
}

std::string datafiletext(const options& opt, const layoutresult& lay) {
    return remarkline("d6502trace: " + imagename(opt).substr(0, 200)) + lay.text;
}

sourcemade sourcefile(const options& opt, const imagemade& im, const std::vector<std::uint8_t>& file,
                      const traceresult& found, const laidout& lo, const hints& hint, const std::vector<symbol>& symbols) {
    sourcemade s;
    const image& img = im.ld.img;
    const std::string name = imagename(opt), prefix = imageprefix(opt);
    // The source rebuilds what was read: a container around its image where its layout can be
    // told, the program taken out of a .t64 or .d64; its first line never writes over the input.
    const std::string base = name.substr(name.find_last_of('/') + 1);
    const std::size_t dot = base.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    std::vector<filechunk> chunks = im.carved && file.size() <= 0x10000 ? filechunks(im.format, file, img) : std::vector<filechunk>{};
    const bool container = !chunks.empty();
    std::string title = name, output = stem + ".rebuilt" + ext;
    if (im.format == fileformat::t64 || im.format == fileformat::d64) {
        title = "the program taken out of " + name;
        output = stem + ".prg";
    } else if (im.carved && chunks.empty()) {
        title = "the image carved out of " + name;
        output = stem + ".bin";
    }
    sourceresult src = writesource(*opt.source, {img, found, lo.lay, hint, symbols, title.substr(0, 240), output.substr(0, 200), std::move(chunks)});
    eachline(src.warnings, [&](std::string_view l) { s.err.append(prefix).append(l) += '\n'; });
    s.out = std::move(src.text);
    s.stop = 0;
    if (opt.check) {
        std::string said;
        const bool same = checksource(*opt.source, s.out, container ? file : img.bytes,
                                      im.carved && !container ? "the program taken out of it" : "the input", said);
        s.err += prefix + said + "\n";
        s.stop = same ? 0 : 1;
    }
    return s;
}

outcome writeoutput(std::map<std::string, std::string>* written, const std::string& path, const std::string& text) {
    outcome o;
    if (written) (*written)[path] = text;
    else if (!writefile(path, text, o.err)) o.stop = 1;
    return o;
}

}  // namespace d6502
