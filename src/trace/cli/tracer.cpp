#include "trace/cli/tracer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <set>

#include "d6502/datafile.h"
#include "d6502/opcodes.h"
#include "trace/analysis/analysis.h"
#include "trace/source/check.h"
#include "trace/directives/directives.h"
#include "trace/formats/filemap.h"
#include "trace/directives/hints.h"
#include "trace/formats/image.h"
#include "trace/layout/layout.h"
#include "trace/log/log.h"
#include "trace/map/map.h"
#include "trace/names/names.h"
#include "trace/platforms/platforms.h"
#include "trace/source/source.h"
#include "trace/names/symbols.h"
#include "trace/cli/why.h"

#ifndef D6502_VERSION
#define D6502_VERSION "0"
#endif

namespace d6502 {
namespace {

const char* const helptext =
    "Usage: d6502trace [OPTIONS] IMAGE\n"
    "Writes a d6502 data file for the 6502 image IMAGE to standard output: which bytes are code,\n"
    "data and text, names for routines and data, and the callers of each routine.\n"
    "\n"
    "  -o, --org ADDR       address of the image's first byte (hex; default 0000)\n"
    "  -e, --entry ADDR     a code entry point (repeatable); added to the start address,\n"
    "                       the 6502 vectors when the image holds FFFA-FFFF, and a .prg's SYS line\n"
    "      --prg, --raw     the image is a C64 program file / plain bytes (default: by the name)\n"
    "      --format NAME    the file is raw, prg, apple (DOS 3.3 binary), xex (Atari), nes (iNES),\n"
    "                       t64 or d64 (default: by its content and name)\n"
    "      --take WHAT      the program of a .t64 or .d64 to take, by name or number (default: the first)\n"
    "      --list           list the programs of a .t64 or .d64 and stop\n"
    "      --bank N         the 16 KiB bank of an iNES ROM to put at 8000 beside the last one at C000\n"
    "      --carve FILE     write the image taken out of the file, which d6502 lists with the data file\n"
    "      --platform NAME  the machine: its names, its text and how its programs load; `list' names them\n"
    "      --text ENC       the text encoding tried first: ascii, petscii, screen or highbit\n"
    "      --cpu NAME       6502 (the default), 6502x, 65c02, r65c02 or w65c02; `list' names them\n"
    "  -s, --symbols FILE   names to use: VICE or ld65 label files, assembler equates (repeatable)\n"
    "  -d, --data FILE      hints: a d6502 data file whose directives win over the analysis\n"
    "      --log FILE       what an emulator saw run: a code/data log (.cdl) or a list of addresses\n"
    "      --map FILE.svg   also draw the image as an SVG picture\n"
    "      --source DIALECT source for ca65, acme or 64tass that rebuilds the image,\n"
    "                       written in place of the data file\n"
    "      --check          with --source: assemble the source and compare it with the input\n"
    "      --labels FILE    also write the names as a VICE label file (al C:0810 .name)\n"
    "      --stats          a summary line on standard error, with the entries used\n"
    "      --why ADDR       say on standard error what the analysis decided at ADDR and why\n"
    "      --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Then: d6502 IMAGE DATAFILE. The manual: man d6502trace.\n";

struct options {
    std::optional<std::uint16_t> org;
    std::vector<std::uint16_t> entries, why;
    std::optional<fileformat> format;  // none: by the content and the name
    std::vector<std::string> symbolfiles;
    std::string hintfile, mapfile, imagefile, carvefile, labelfile, logfile;
    loadchoice choice;
    const platform* machine = nullptr;
    std::optional<encoding> text;
    std::optional<dialect> source;
    const cpuset* cpu = nullptr;  // none: the platform's, else the 6502
    bool stats = false, check = false, help = false, version = false, list = false, platformlist = false, cpulist = false;
};

// An address as the data file writes it: one to four hex digits (more only as leading zeros).
bool parseaddress(const std::string& text, std::uint16_t& value) { return readaddress(text, value) == numstatus::ok; }

// Shows text in a message without letting control bytes reach the terminal.
std::string shown(std::string_view text) { return escaped(text.substr(0, 200)); }

// A message about a file: "d6502trace: FILE[:LINE]: text", with text already shown.
std::string filemessage(std::string_view file, std::uint32_t line, std::string_view text) {
    std::string m = "d6502trace: " + shown(file);
    if (line > 0) m += ":" + std::to_string(line);
    return m.append(": ").append(text) += '\n';
}

// Returns 0 when the command line was read, else the exit status, with the message in err.
int parseargs(const std::vector<std::string>& args, options& opt, std::string& err) {
    auto usage = [&](const std::string& what) {
        err += "d6502trace: " + what + "\nTry `d6502trace --help' for more information.\n";
        return 2;
    };
    std::vector<std::string> images;
    bool endofoptions = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (endofoptions || arg.size() < 2 || arg[0] != '-') { images.push_back(arg); continue; }
        if (arg == "--") { endofoptions = true; continue; }
        std::string name = arg, value;
        bool hasvalue = false;
        if (arg.compare(0, 2, "--") == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) { name = arg.substr(0, eq); value = arg.substr(eq + 1); hasvalue = true; }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            value = arg.substr(2);
            hasvalue = true;
        }
        static const char* const withvalue[][2] = {{"-o", "--org"},     {"-e", "--entry"}, {"-s", "--symbols"},
                                                   {"-d", "--data"},    {"", "--map"},     {"", "--format"},
                                                   {"", "--take"},      {"", "--bank"},    {"", "--carve"},
                                                   {"", "--platform"},  {"", "--text"},    {"", "--why"},
                                                   {"", "--source"},    {"", "--labels"},  {"", "--cpu"},
                                                   {"", "--log"}};
        std::string key;
        for (const auto& w : withvalue)
            if (name == w[0] || name == w[1]) key = w[1];
        if (!key.empty()) {
            if (!hasvalue) {
                if (i + 1 >= args.size()) return usage("option `" + shown(name) + "' needs a value");
                value = args[++i];
            }
            // An empty name would read as no file given, and the run would quietly do less.
            if (value.empty() && (key == "--symbols" || key == "--data" || key == "--map" || key == "--carve" ||
                                    key == "--labels" || key == "--log"))
                return usage(key + " needs a file name");
            if (key == "--format") {
                fileformat f;
                if (!formatnamed(value, f))
                    return usage("--format: `" + shown(value) + "' is none of raw, prg, apple, xex, nes, t64, d64");
                opt.format = f;
            } else if (key == "--take") {
                if (value.empty()) return usage("--take needs a name or a number");
                opt.choice.take = value;
            } else if (key == "--bank") {
                if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos)
                    return usage("--bank: `" + shown(value) + "' is not a bank number from 0 to 9999");
                opt.choice.bank = std::stoi(value);
            } else if (key == "--carve") {
                opt.carvefile = value;
            } else if (key == "--log") {
                if (!opt.logfile.empty()) return usage("only one --log file can be given");
                opt.logfile = value;
            } else if (key == "--labels") {
                if (!opt.labelfile.empty()) return usage("only one --labels file can be given");
                opt.labelfile = value;
            } else if (key == "--platform") {
                if (value == "list") opt.platformlist = true;
                else if (!(opt.machine = findplatform(value)))
                    return usage("--platform: no machine `" + shown(value) + "'; --platform list names them");
            } else if (key == "--cpu") {
                if (value == "list") opt.cpulist = true;
                else if (!(opt.cpu = findcpu(value)))
                    return usage("--cpu: no CPU `" + shown(value) + "'; --cpu list names them");
            } else if (key == "--text") {
                encoding e;
                if (!encodingnamed(value, e))
                    return usage("--text: `" + shown(value) + "' is none of ascii, petscii, screen, highbit");
                opt.text = e;
            } else if (key == "--org" || key == "--entry" || key == "--why") {
                std::uint16_t addr;
                if (!parseaddress(value, addr))
                    return usage(key + ": `" + shown(value) + "' is not a hex address from 0000 to FFFF");
                if (key == "--org") opt.org = addr;
                else if (key == "--why") opt.why.push_back(addr);
                else opt.entries.push_back(addr);
            } else if (key == "--symbols") {
                opt.symbolfiles.push_back(value);
            } else if (key == "--source") {
                dialect d;
                if (!finddialect(value, d)) return usage("--source: `" + shown(value) + "' is not ca65, acme or 64tass");
                opt.source = d;
            } else if (key == "--data") {
                if (!opt.hintfile.empty()) return usage("only one --data file can be given");
                opt.hintfile = value;
            } else {
                if (!opt.mapfile.empty()) return usage("only one --map file can be given");
                opt.mapfile = value;
            }
            continue;
        }
        static const char* const flags[] = {"--prg", "--raw", "--list", "--stats", "--check", "--help", "--version"};
        bool known = false;
        for (const char* f : flags) known = known || name == f;
        if (hasvalue && arg.compare(0, 2, "--") == 0)
            return usage(known ? "option `" + shown(name) + "' takes no value" : "unknown option `" + shown(name) + "'");
        if (arg == "--prg") opt.format = fileformat::prg;
        else if (arg == "--raw") opt.format = fileformat::raw;
        else if (arg == "--list") opt.list = true;
        else if (arg == "--stats") opt.stats = true;
        else if (arg == "--check") opt.check = true;
        else if (arg == "--help") opt.help = true;
        else if (arg == "--version") opt.version = true;
        else return usage("unknown option `" + shown(arg) + "'");
    }
    if (opt.help || opt.version || opt.platformlist || opt.cpulist) return 0;
    if (opt.check && !opt.source) return usage("--check needs --source DIALECT");
    if (images.empty()) return usage("no image given");
    if (images.size() > 1) return usage("one image at a time; `" + shown(images[1]) + "' is a second");
    opt.imagefile = images[0];
    return 0;
}

// Reads at most limit bytes of path (or of the in-memory file); sets toobig when there are more.
bool readfile(const traceio& io, const std::string& path, std::size_t limit, std::string& data, bool& toobig,
              std::string& err) {
    toobig = false;
    if (io.files) {
        auto it = io.files->find(path);
        if (it == io.files->end()) {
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

// The names as a label file for an emulator's monitor, in rising order of address.
std::string vicelabels(std::vector<namedaddress> labels) {
    std::stable_sort(labels.begin(), labels.end(), [](const namedaddress& x, const namedaddress& y) { return x.address < y.address; });
    std::string text;
    for (const namedaddress& l : labels) text += "al C:" + hex4(l.address) + " ." + l.name + "\n";
    return text;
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

int runonce(const std::vector<std::string>& args, traceio& io) {
    options opt;
    if (int status = parseargs(args, opt, io.err)) return status;
    if (opt.help) { io.out = helptext; return 0; }
    if (opt.version) { io.out = std::string("d6502trace ") + D6502_VERSION + "\n"; return 0; }
    if (opt.cpulist) {
        for (const cpuset* c : allcpus()) io.out += std::string(c->name) + std::string(8 - c->name.size(), ' ') + std::string(c->description) + "\n";
        return 0;
    }
    if (opt.platformlist) {
        for (const platform& p : platforms()) io.out += std::string(p.name) + std::string(12 - std::strlen(p.name), ' ') + p.title + "\n";
        return 0;
    }
    const std::string name = shown(opt.imagefile);
    const std::string prefix = "d6502trace: " + name + ": ";
    // The machine's file is read from the disk even when the run's own files come from memory: it is ours.
    const std::string platformfiles = opt.machine ? platformdir() : std::string();
    const std::string platformfile = platformfiles.empty() ? "" : platformfiles + "/" + opt.machine->name + ".sym";
    if (std::string clash = overwrites(opt, platformfile, io.files != nullptr); !clash.empty()) {
        io.err += clash;
        return 1;
    }

    std::string data;
    bool toobig = false;
    if (!readfile(io, opt.imagefile, maxfile, data, toobig, io.err)) return 1;
    if (toobig) {
        io.err += prefix + "more than 8 MiB; neither an image nor a container this program reads is that large\n";
        return 1;
    }
    const std::vector<std::uint8_t> file(data.begin(), data.end());
    data.clear();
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
    const bool carved = format != fileformat::raw && format != fileformat::prg;
    if (opt.list) {
        std::string why, bad;
        io.out = listprograms(format, file, why, bad);
        eachline(bad, [&](std::string_view l) { io.err.append(prefix).append(formatname(format)).append(": ").append(l) += '\n'; });
        if (why.empty()) return 0;
        io.err += prefix + why + "\n";
        return 1;
    }
    if (opt.org && format != fileformat::raw) {
        io.err += std::string("d6502trace: --org does not go with a ") + (format == fileformat::prg ? ".prg" : formatname(format) + std::string(" file")) +
                  ", whose " + (format == fileformat::prg ? "load address" : "header") + " sets the addresses; use --raw\n";
        return 2;
    }
    loaded ld;
    if (std::string why = loadformat(format, file, opt.choice, ld); !why.empty()) {
        io.err += prefix + (carved ? std::string(formatname(format)) + ": " : "") + why + "\n";
        return 1;
    }
    image& img = ld.img;
    img.prg = format == fileformat::prg || img.prg;
    if (format == fileformat::prg) {
        if (img.size() < 2) {
            io.err += prefix + "a .prg file starts with two bytes of load address; this one has " +
                      std::to_string(img.size()) + "\n";
            return 1;
        }
        img.org = static_cast<std::uint16_t>((img.bytes[0] | img.bytes[1] << 8) - 2);
    } else if (format == fileformat::raw) {
        std::int32_t start = machine ? rawstart(*machine, img.bytes) : -1;
        img.org = opt.org.value_or(start >= 0 ? static_cast<std::uint16_t>(start) : 0);
    }
    if (img.org == 0xFFFF) {
        io.err += prefix + "starts at FFFF" + (img.prg ? " (loaded at 0001)" : "") +
                  ", which a data file cannot say: d6502 takes ORG FFFF for no ORG\n";
        return 1;
    }
    if (img.prg) {
        std::string note;
        img.sys = findsys(img, note);
        if (!note.empty()) io.err += prefix + note + "\n";
    }
    eachline(ld.notes, [&](std::string_view l) { io.err.append(prefix).append(formatname(format)).append(": ").append(l) += '\n'; });
    if (carved && opt.carvefile.empty() && img.size() > 0 && !opt.source)
        io.err += prefix + formatname(format) + ": the data file is for the image taken out of it (" + hex4(img.org) + "-" +
                  hex4(static_cast<unsigned>(img.org + img.size() - 1)) + (img.prg ? ", a .prg" : "") +
                  "): --carve FILE writes it for d6502\n";

    if (opt.source && img.org + img.size() > 0x10000) {
        io.err += prefix + "runs past FFFF (" + std::to_string(img.size()) + " bytes from " + hex4(img.org) +
                  "); assembler source cannot hold it: give a slice that ends at FFFF\n";
        return 1;
    }

    // The tracer's own directives, from the hints and the symbol files.
    directives said;
    // The user's inline rules, for the routines the analysis finds no code at.
    struct inlinesaid {
        const std::string* file;
        std::size_t line;
        std::uint16_t routine;
    };
    std::vector<inlinesaid> userinlines;
    // Directives of the user's files that cannot take effect are said as problems of those lines; the
    // machine's file names routines of every program, most of them in none.
    auto readdirectives = [&](const std::string& file, const std::string& text, bool users) {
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
                userinlines.push_back({&file, said.inlinelines[i], said.inlines[i].routine});
            for (const auto& o : ours) problems.insert(problems.end(), o.begin(), o.end());
            std::stable_sort(problems.begin(), problems.end(),
                             [](const directiveproblem& x, const directiveproblem& y) { return x.line < y.line; });
        }
        for (std::size_t i = 0; i < problems.size() && i < maxreports; ++i)
            io.err += filemessage(file, static_cast<std::uint32_t>(problems[i].line), shown(problems[i].reason));
        if (problems.size() + more > maxreports)
            io.err += filemessage(file, 0, std::to_string(problems.size() + more - maxreports) + " more lines with problems not shown");
    };
    // Text files past this are not what they claim to be (as /dev/zero), and would fill the memory.
    auto toolarge = [&](const std::string& file) {
        io.err += "d6502trace: " + shown(file) + ": more than " + std::to_string(maxtextfile >> 20) +
                  " MiB; not a file of names or hints\n";
        return 1;
    };
    // Hints and symbol files are read whole, up to a size no real one reaches.
    auto readtext = [&](const std::string& file, std::string& text) {
        bool big = false;
        if (!readfile(io, file, maxtextfile, text, big, io.err)) return false;
        if (big) {
            toolarge(file);
            return false;
        }
        return true;
    };

    hints hint;
    if (!opt.hintfile.empty()) {
        std::string text;
        if (!readtext(opt.hintfile, text)) return 1;
        std::vector<hintnote> notes;
        std::string failure;
        if (!readhints(opt.hintfile, hint, notes, failure, &text)) {
            io.err += filemessage(opt.hintfile, 0, failure);
            return 1;
        }
        for (std::size_t i = 0; i < notes.size() && i < maxreports; ++i)
            io.err += filemessage(opt.hintfile, notes[i].line, shown(notes[i].text));
        if (notes.size() > maxreports)
            io.err += filemessage(opt.hintfile, 0, std::to_string(notes.size() - maxreports) + " more lines with problems not shown");
        cleanhintnames(hint, opt.hintfile, io.err);
        trimhintcomments(hint);
        if (hint.org >= 0 && hint.org != img.org) {
            io.err += "d6502trace: " + shown(opt.hintfile) + ": its ORG " + hex4(static_cast<unsigned>(hint.org)) +
                      " is not the image's start " + hex4(img.org) + (img.prg ? " (from the load address)" : " (give -o)") + "\n";
            return 1;
        }
        readdirectives(opt.hintfile, text, true);
    }

    std::vector<symbol> symbols;
    for (const std::string& file : opt.symbolfiles) {
        std::string text, said;
        if (!readtext(file, text)) return 1;
        // The reasons come as "FILE:LINE: reason", their outside text shown already.
        parsesymbols(text, shown(file), symbols, said);
        eachline(said, [&](std::string_view l) { io.err.append("d6502trace: ").append(l) += '\n'; });
        readdirectives(file, text, true);
    }
    // The machine's names after the user's, which win.
    if (machine) {
        if (platformfile.empty()) {
            io.err += "d6502trace: no directory of platform files (share/d6502/platforms); set D6502_PLATFORMS\n";
            return 1;
        }
        const std::string& file = platformfile;
        std::string text, said;
        traceio disk;
        bool big = false;
        if (!readfile(disk, file, maxtextfile, text, big, io.err)) return 1;
        if (big) return toolarge(file);
        parsesymbols(text, shown(file), symbols, said);
        eachline(said, [&](std::string_view l) { io.err.append("d6502trace: ").append(l) += '\n'; });
        readdirectives(file, text, false);
    }

    // The entries: the 6502's vectors, the start, the user's.
    std::vector<namedaddress> entries;
    std::optional<std::uint16_t> softstart;
    std::vector<bool> isentry(65536, false);
    auto entry = [&](std::uint16_t a, const std::string& n) {
        if (isentry[a]) return;
        isentry[a] = true;
        entries.push_back({a, n});
    };
    if (machine && format == fileformat::raw)
        for (const imageentry& e : platformentries(*machine, img)) ld.entries.push_back(e);
    for (const imageentry& e : ld.entries) {
        if (img.inside(e.address)) entry(e.address, e.name);
        else io.err += prefix + formatname(format) + ": its " + e.name + " address " + hex4(e.address) + " is outside the image; ignored\n";
    }
    if (img.size() > (img.prg ? 2u : 0u)) {
        if (img.inside(0xFFFA) && img.inside(0xFFFF) && img.offset(0xFFFF) > img.offset(0xFFFA)) {
            static const struct { std::uint16_t at; const char* name; } vectors[] = {
                {0xFFFC, "reset"}, {0xFFFA, "nmi"}, {0xFFFE, "irq"}};
            for (const auto& v : vectors) {
                std::uint16_t t = static_cast<std::uint16_t>(img.at(v.at) | img.at(static_cast<std::uint16_t>(v.at + 1)) << 8);
                if (img.inside(t) && img.offset(t) < img.offset(0xFFFA)) entry(t, v.name);
            }
        }
        // A header's entries and the vectors are where a carved program starts; a SYS line says where
        // a .prg starts; without either, the image's first byte (a .prg's after its load address) is
        // where code may start: evidence that its bytes must bear out, as an image may begin with a
        // table or text.
        const std::uint32_t sys = static_cast<std::uint32_t>(img.sys);
        if ((carved && !img.prg) || (format == fileformat::raw && !ld.entries.empty())) {
        } else if (img.prg && img.sys >= 0) {
            if (sys <= 0xFFFF && img.inside(static_cast<std::uint16_t>(sys)) && img.offset(static_cast<std::uint16_t>(sys)) >= 2)
                entry(static_cast<std::uint16_t>(sys), "start");
            else  // the BASIC line is not code; what the SYS meant is for the user to say with -e
                io.err += prefix + "the SYS line's target " +
                          (sys > 0xFFFF ? std::string("is beyond FFFF") : std::to_string(sys) + " (" + hex4(sys) + ")") +
                          ", outside the image (" + hex4(static_cast<unsigned>(img.org + 2)) + "-" +
                          hex4(static_cast<unsigned>(img.org + img.size() - 1)) + "); no entry taken from it\n";
        } else {
            softstart = static_cast<std::uint16_t>(img.org + (img.prg ? 2 : 0));
        }
    }
    // Each address once, in the order first given: the directives may repeat one many times.
    std::vector<std::uint16_t> userentries;
    std::vector<bool> given(65536, false);
    for (const std::vector<std::uint16_t>* list : {&opt.entries, &said.entries})
        for (std::uint16_t e : *list)
            if (!given[e]) {
                given[e] = true;
                userentries.push_back(e);
            }
    for (std::uint16_t e : userentries) {
        if (!img.inside(e) || (img.prg && img.offset(e) < 2)) {
            io.err += "d6502trace: entry " + hex4(e) + " is outside the image" +
                      (img.size() ? " (" + hex4(img.org) + "-" + hex4(static_cast<unsigned>(img.org + img.size() - 1)) + ")" : "") +
                      "; ignored\n";
            continue;
        }
        entry(e, "entry_" + hex4(e));
    }
    if (img.size() <= (img.prg ? 2u : 0u)) io.err += prefix + "the image holds no bytes to analyse\n";

    runlog log;
    if (!opt.logfile.empty()) {
        std::string bytes;
        bool big = false;
        if (!readfile(io, opt.logfile, maxfile, bytes, big, io.err)) return 1;
        const std::string why = big ? "more than " + std::to_string(maxfile >> 20) + " MiB; not a log of this image"
                                    : readlog(opt.logfile, bytes, ld, log);
        for (const lognote& n : log.notes) io.err += filemessage(opt.logfile, n.line, n.text);
        if (!why.empty()) {
            io.err += filemessage(opt.logfile, 0, why);
            return 1;
        }
    }

    analysisinput input;
    input.logstarts = log.starts;
    input.logged = log.marks;
    for (const dastruct& r : hint.regions) input.fixed.push_back({r.start, r.end, r.type != 0});
    for (const namedaddress& e : entries) input.entries.push_back(e.address);
    if (softstart) input.softentries.push_back(*softstart);
    input.code = said.code;
    input.tables = said.tables;
    input.inlines = said.inlines;
    input.noreturn = said.noreturn;
    input.text = opt.text ? *opt.text : machine ? machine->text : encoding::ascii;
    input.cpu = opt.cpu ? opt.cpu : said.cpu ? said.cpu : &nmos6502();
    input.explain = !opt.why.empty();
    traceresult found = analyse(img, input);
    {
        std::vector<bool> called(65536, false);
        for (const callsite& c : found.calls) called[c.target] = true;
        std::size_t idle = 0;
        for (const inlinesaid& u : userinlines) {
            if (!img.inside(u.routine) || called[u.routine] || found.cells[u.routine] == cell::code) continue;
            if (++idle <= maxreports)
                io.err += filemessage(*u.file, static_cast<std::uint32_t>(u.line),
                                      ";@INLINE " + hex4(u.routine) +
                                          ": no routine is there (nothing calls it, and its bytes are not code); the rule takes no effect");
        }
        if (idle > maxreports) io.err += "d6502trace: " + std::to_string(idle - maxreports) + " more ;@INLINE rules that take no effect\n";
    }
    if (softstart && found.cells[*softstart] == cell::code) {
        bool named = false;
        for (const namedaddress& e : entries) named = named || e.address == *softstart;
        if (!named) entries.insert(entries.begin(), {*softstart, "start"});
    }
    std::vector<bool> covered(65536, false);
    for (std::uint16_t e : userentries) {
        std::int32_t at = img.inside(e) ? coveredby(found, e) : -1;
        if (at < 0) continue;
        io.err += "d6502trace: entry " + hex4(e) + " is inside the instruction at " + hex4(static_cast<unsigned>(at)) +
                  ", which the other entries reach; ignored\n";
        covered[e] = true;
    }
    std::erase_if(entries, [&](const namedaddress& n) { return covered[n.address]; });

    const std::vector<namedaddress>& imported = symbols;
    const encoding text = opt.text ? *opt.text : machine ? machine->text : encoding::ascii;
    layoutresult lay = makelayout({img, found, hint, entries, imported, text});
    eachline(lay.warnings, [&](std::string_view l) { io.err += prefix + escaped(l) + "\n"; });
    std::string summary = std::to_string(img.size()) + " bytes: code " + std::to_string(lay.codebytes) + ", data " +
                          std::to_string(lay.databytes) + ", ASCII " + std::to_string(lay.asciibytes) + "; " +
                          std::to_string(lay.regions.size()) + " regions, " + std::to_string(lay.labels.size()) +
                          " labels, " + std::to_string(lay.commentlines) + " comment lines; " +
                          (lay.cut.empty() ? "nothing cut" : "cut to fit d6502's tables: " + lay.cut) + "; cpu " +
                          std::string(found.cpu->name);
    if (!lay.cut.empty() && !opt.source) io.err += prefix + "more than d6502's tables take (999 entries each): cut " + lay.cut + "\n";
    for (const std::string& w : found.warnings) io.err += prefix + w + "\n";
    if (opt.stats) {
        io.err += prefix + summary + "\n";
        std::string used;
        for (const namedaddress& e : entries) used += (used.empty() ? "" : ", ") + hex4(e.address) + " " + e.name;
        io.err += prefix + "entries: " + (used.empty() ? "none" : used) + "\n";
        if (!opt.logfile.empty()) io.err += prefix + logsummary(log, img, found) + "\n";
    }
    for (std::uint16_t a : opt.why) {
        eachline(explain(img, found, lay, a), [&](std::string_view l) { io.err.append(prefix).append(l) += '\n'; });
    }

    if (!opt.mapfile.empty()) {
        std::string svg = writemap(mapof(img, lay, entries, name + ": " + summary));
        if (io.written) (*io.written)[opt.mapfile] = svg;
        else if (!writefile(opt.mapfile, svg, io.err)) return 1;
    }
    if (!opt.labelfile.empty()) {
        std::string text = vicelabels(lay.labels);
        if (io.written) (*io.written)[opt.labelfile] = text;
        else if (!writefile(opt.labelfile, text, io.err)) return 1;
    }
    if (!opt.carvefile.empty()) {
        std::string bytes(img.bytes.begin(), img.bytes.end());
        if (io.written) (*io.written)[opt.carvefile] = bytes;
        else if (!writefile(opt.carvefile, bytes, io.err)) return 1;
    }
    if (opt.source) {
        // The source rebuilds what was read: a container around its image where its layout can be
        // told, the program taken out of a .t64 or .d64; its first line never writes over the input.
        const std::string base = name.substr(name.find_last_of('/') + 1);
        const std::size_t dot = base.find_last_of('.');
        const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
        const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
        std::vector<filechunk> chunks = carved && file.size() <= 0x10000 ? filechunks(format, file, img) : std::vector<filechunk>{};
        const bool container = !chunks.empty();
        std::string title = name, output = stem + ".rebuilt" + ext;
        if (format == fileformat::t64 || format == fileformat::d64) {
            title = "the program taken out of " + name;
            output = stem + ".prg";
        } else if (carved && chunks.empty()) {
            title = "the image carved out of " + name;
            output = stem + ".bin";
        }
        sourceresult src = writesource(*opt.source, {img, found, lay, hint, imported, title.substr(0, 240), output.substr(0, 200), std::move(chunks)});
        eachline(src.warnings, [&](std::string_view l) { io.err.append(prefix).append(l) += '\n'; });
        io.out = std::move(src.text);
        if (opt.check) {
            std::string said;
            const bool same = checksource(*opt.source, io.out, container ? file : img.bytes,
                                          carved && !container ? "the program taken out of it" : "the input", said);
            io.err += prefix + said + "\n";
            return same ? 0 : 1;
        }
        return 0;
    }
    io.out = remarkline("d6502trace: " + name.substr(0, 200)) + lay.text;
    return 0;
}

}  // namespace

int tracerun(const std::vector<std::string>& args, traceio& io) {
    // Any storage that cannot be had, however deep, ends the run the same way, with nothing written.
    try {
        return runonce(args, io);
    } catch (const std::bad_alloc&) {
        std::string().swap(io.out);
        std::string().swap(io.err);
        io.err = nomemory;
        return 1;
    }
}

}  // namespace d6502
