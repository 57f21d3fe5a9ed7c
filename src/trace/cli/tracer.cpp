#include "trace/cli/tracer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "d6502/datafile.h"
#include "trace/cli/stages.h"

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

// An address as the data file writes it: one to four hex digits (more only as leading zeros).
bool parseaddress(const std::string& text, std::uint16_t& value) { return readaddress(text, value) == numstatus::ok; }

// Says why the command line cannot be followed; the exit status for it.
int usage(std::string& err, const std::string& what) {
    err += "d6502trace: " + what + "\nTry `d6502trace --help' for more information.\n";
    return 2;
}

// The options that name a file: 0, or the exit status of one given twice. value is not empty.
int takefile(const std::string& key, const std::string& value, options& opt, std::string& err) {
    if (key == "--symbols") {
        opt.symbolfiles.push_back(value);
        return 0;
    }
    if (key == "--carve") {
        opt.carvefile = value;
        return 0;
    }
    std::string& file = key == "--log" ? opt.logfile : key == "--labels" ? opt.labelfile : key == "--data" ? opt.hintfile : opt.mapfile;
    if (!file.empty()) return usage(err, "only one " + key + " file can be given");
    file = value;
    return 0;
}

// The options that name a choice (a format, a machine, a CPU, an encoding, a dialect, a program of
// a container): 0, or the exit status of a name that is none of them.
int takechoice(const std::string& key, const std::string& value, options& opt, std::string& err) {
    if (key == "--format") {
        fileformat f;
        if (!formatnamed(value, f)) return usage(err, "--format: `" + shown(value) + "' is none of raw, prg, apple, xex, nes, t64, d64");
        opt.format = f;
    } else if (key == "--take") {
        if (value.empty()) return usage(err, "--take needs a name or a number");
        opt.choice.take = value;
    } else if (key == "--platform") {
        if (value == "list") opt.platformlist = true;
        else if (!(opt.machine = findplatform(value)))
            return usage(err, "--platform: no machine `" + shown(value) + "'; --platform list names them");
    } else if (key == "--cpu") {
        if (value == "list") opt.cpulist = true;
        else if (!(opt.cpu = findcpu(value))) return usage(err, "--cpu: no CPU `" + shown(value) + "'; --cpu list names them");
    } else if (key == "--text") {
        encoding e;
        if (!encodingnamed(value, e)) return usage(err, "--text: `" + shown(value) + "' is none of ascii, petscii, screen, highbit");
        opt.text = e;
    } else {
        dialect d;
        if (!finddialect(value, d)) return usage(err, "--source: `" + shown(value) + "' is not ca65, acme or 64tass");
        opt.source = d;
    }
    return 0;
}

// The options that take a number (an address, a bank): 0, or the exit status of one that is not.
int takenumber(const std::string& key, const std::string& value, options& opt, std::string& err) {
    if (key == "--bank") {
        if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos)
            return usage(err, "--bank: `" + shown(value) + "' is not a bank number from 0 to 9999");
        opt.choice.bank = std::stoi(value);
        return 0;
    }
    std::uint16_t addr;
    if (!parseaddress(value, addr)) return usage(err, key + ": `" + shown(value) + "' is not a hex address from 0000 to FFFF");
    if (key == "--org") opt.org = addr;
    else if (key == "--why") opt.why.push_back(addr);
    else opt.entries.push_back(addr);
    return 0;
}

// The options that take a value, by their short and long names, and what reads the value.
struct valuedoption {
    const char* shortname;
    const char* name;
    int (*take)(const std::string& key, const std::string& value, options& opt, std::string& err);
};
const valuedoption valuedoptions[] = {
    {"-o", "--org", takenumber},      {"-e", "--entry", takenumber},    {"-s", "--symbols", takefile},
    {"-d", "--data", takefile},       {"", "--map", takefile},          {"", "--format", takechoice},
    {"", "--take", takechoice},       {"", "--bank", takenumber},       {"", "--carve", takefile},
    {"", "--platform", takechoice},   {"", "--text", takechoice},       {"", "--why", takenumber},
    {"", "--source", takechoice},     {"", "--labels", takefile},       {"", "--cpu", takechoice},
    {"", "--log", takefile}};

// A flag, given as arg; 0, or the exit status of an option that is none.
int takeflag(const std::string& arg, options& opt, std::string& err) {
    if (arg == "--prg") opt.format = fileformat::prg;
    else if (arg == "--raw") opt.format = fileformat::raw;
    else if (arg == "--list") opt.list = true;
    else if (arg == "--stats") opt.stats = true;
    else if (arg == "--check") opt.check = true;
    else if (arg == "--help") opt.help = true;
    else if (arg == "--version") opt.version = true;
    else return usage(err, "unknown option `" + shown(arg) + "'");
    return 0;
}

// An option as given: --name=value, -xvalue, or a name alone whose value (if it takes one) follows.
struct argument {
    std::string name, value;
    bool hasvalue = false;
};
argument splitargument(const std::string& arg) {
    argument a{arg, "", false};
    if (arg.compare(0, 2, "--") == 0) {
        std::size_t eq = arg.find('=');
        if (eq != std::string::npos) a = {arg.substr(0, eq), arg.substr(eq + 1), true};
    } else if (arg.size() > 2) {
        a = {arg.substr(0, 2), arg.substr(2), true};
    }
    return a;
}

// The option at args[i], with its value (moving i past a value given apart); 0, or the exit status
// of an option that cannot be followed.
int takeoption(const std::vector<std::string>& args, std::size_t& i, options& opt, std::string& err) {
    const std::string& arg = args[i];
    argument a = splitargument(arg);
    const valuedoption* option = nullptr;
    for (const valuedoption& w : valuedoptions)
        if (a.name == w.shortname || a.name == w.name) option = &w;
    if (option) {
        if (!a.hasvalue) {
            if (i + 1 >= args.size()) return usage(err, "option `" + shown(a.name) + "' needs a value");
            a.value = args[++i];
        }
        // An empty name would read as no file given, and the run would quietly do less.
        if (a.value.empty() && option->take == takefile) return usage(err, std::string(option->name) + " needs a file name");
        return option->take(option->name, a.value, opt, err);
    }
    if (a.hasvalue && arg.compare(0, 2, "--") == 0) {
        static const char* const flags[] = {"--prg", "--raw", "--list", "--stats", "--check", "--help", "--version"};
        const bool known = std::find(std::begin(flags), std::end(flags), a.name) != std::end(flags);
        return usage(err, known ? "option `" + shown(a.name) + "' takes no value" : "unknown option `" + shown(a.name) + "'");
    }
    return takeflag(arg, opt, err);
}

// Returns 0 when the command line was read, else the exit status, with the message in err.
int parseargs(const std::vector<std::string>& args, options& opt, std::string& err) {
    std::vector<std::string> images;
    bool endofoptions = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (endofoptions || arg.size() < 2 || arg[0] != '-') { images.push_back(arg); continue; }
        if (arg == "--") { endofoptions = true; continue; }
        if (int status = takeoption(args, i, opt, err)) return status;
    }
    if (opt.help || opt.version || opt.platformlist || opt.cpulist) return 0;
    if (opt.check && !opt.source) return usage(err, "--check needs --source DIALECT");
    if (images.empty()) return usage(err, "no image given");
    if (images.size() > 1) return usage(err, "one image at a time; `" + shown(images[1]) + "' is a second");
    opt.imagefile = images[0];
    return 0;
}

// What --help, --version, --cpu list and --platform list print.
std::string infotext(const options& opt) {
    if (opt.help) return helptext;
    if (opt.version) return std::string("d6502trace ") + D6502_VERSION + "\n";
    std::string out;
    if (opt.cpulist) {
        for (const cpuset* c : allcpus()) out += std::string(c->name) + std::string(8 - c->name.size(), ' ') + std::string(c->description) + "\n";
        return out;
    }
    for (const platform& p : platforms()) out += std::string(p.name) + std::string(12 - std::strlen(p.name), ' ') + p.title + "\n";
    return out;
}

// Adds what a stage said to the run's messages; true when the run ends there.
bool ends(const outcome& o, traceio& io) {
    io.err += o.err;
    return o.stop >= 0;
}

// The run, stage by stage: each takes what the ones before it gave.
int runonce(const std::vector<std::string>& args, traceio& io) {
    options opt;
    if (int status = parseargs(args, opt, io.err)) return status;
    if (opt.help || opt.version || opt.cpulist || opt.platformlist) {
        io.out = infotext(opt);
        return 0;
    }
    const inputread in = readinputs(opt, io.files);
    if (ends(in, io)) return in.stop;
    const fileformat format = formatof(opt, in.file);
    if (opt.list) {
        listed l = listing(opt, format, in.file);
        io.out = std::move(l.out);
        ends(l, io);
        return l.stop;
    }
    const imagemade im = makeimage(opt, format, in.file);
    if (ends(im, io)) return im.stop;
    const image& img = im.ld.img;
    const gathered g = gather(opt, io.files, in.platformfile, im);
    if (ends(g, io)) return g.stop;
    const analysed an = analysis(img, g);
    ends(an, io);
    const laidout lo = layout(opt, img, an.found, g.hint, an.entries, g.symbols);
    ends(lo, io);
    io.err += report(opt, img, an.found, lo, an.entries, g.log);

    if (!opt.mapfile.empty() && ends(writeoutput(io.written, opt.mapfile, maptext(opt, img, lo, an.entries)), io)) return 1;
    if (!opt.labelfile.empty() && ends(writeoutput(io.written, opt.labelfile, vicelabels(lo.lay.labels)), io)) return 1;
    if (!opt.carvefile.empty() &&
        ends(writeoutput(io.written, opt.carvefile, std::string(img.bytes.begin(), img.bytes.end())), io))
        return 1;
    if (opt.source) {
        sourcemade src = sourcefile(opt, im, in.file, an.found, lo, g.hint, g.symbols);
        io.out = std::move(src.out);
        ends(src, io);
        return src.stop;
    }
    io.out = datafiletext(opt, lo.lay);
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
