#include <sys/stat.h>
#include <unistd.h>

#include "d6502/annot.h"
#include "d6502/datafile.h"
#include "d6502/driver.h"
#include "d6502/isa.h"
#include "d6502/listing.h"
#include "d6502/records.h"

namespace d6502 {

std::int16_t stricmp(const char* s1, const char* s2) {
    for (;; ++s1, ++s2) {
        const unsigned char c1 = *s1 >= 'a' && *s1 <= 'z' ? *s1 - 'a' + 'A' : *s1;
        const unsigned char c2 = *s2 >= 'a' && *s2 <= 'z' ? *s2 - 'a' + 'A' : *s2;
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (c1 == '\0') return 0;
    }
}

void resetrun() {
    resetrecords();
    resetlisting();
}

namespace {

// One pass per listing line; a data region is dumped whole in one pass. The program's hot path: kept
// out of main, which compilers optimise as code that runs once, and flattened, so that the small
// functions of the other parts that it calls are inlined (14 instructions per input byte, 23%). When the tables are all empty every
// annotation point does nothing, and the plain instance leaves them out, since the compiler cannot
// see the counts.
template <bool annotated>
[[gnu::noinline, gnu::hot, gnu::flatten]] void listingloop(std::int16_t numdata, std::int16_t numcomm,
                                                            std::int16_t numcommline) {
    instream& fp = input;
    if (!annotated) numcomm = numcommline = 0;
    std::int16_t curdata = 0, curcomm = 0, curcommline = 0;
    UBYTE operand[4] = {};
    std::int16_t opcode;
    while ((opcode = getbyte(fp)) != -1) {
        const auto lineaddr = static_cast<std::uint16_t>(count - 1);
        docommline(count, curcommline, numcommline);
        if (annotated) printtext(checklabs(lineaddr, true, false, false));
        startline(lineaddr);
        while (annotated && curdata < numdata && lineaddr > dataarray[curdata].end) {
            printmsg("Error: missed a data line, start=%X, end=%X\n", unsigned{dataarray[curdata].start},
                     unsigned{dataarray[curdata].end});
            ++curdata;
        }
        std::int32_t numoperands;
        if (annotated && curdata < numdata && dataarray[curdata].start <= lineaddr &&
            lineaddr <= dataarray[curdata].end) {
            numoperands = dumpdata(opcode, curdata, numdata, fp, curcomm, numcomm, curcommline, numcommline);
        } else {
            const lineinfo& li = lineinfos[static_cast<UBYTE>(opcode)];
            appendfield(li.field, li.fieldlen);
            numoperands = li.numoperands;
            getoperands(fp, li.numoperands, operand);
            puthex2(li.operandcol[0], operand[0]);  // "AAAA OP:" then "XX " for each operand byte
            puthex2(li.operandcol[1], operand[1]);
            printoperands(opcode, li.numoperands, operand, li.mode);
        }
        docomment(static_cast<std::uint16_t>(count - 1 - numoperands), curcomm, numcomm, numoperands + 1);
        if (annotated && diddata && outlen > 0 && out[outlen - 1] != '\n') appendchar('\n');
        const bool printed = printline();
        if (annotated) diddata = 0;
        if (!printed) break;  // nothing more can reach the user
    }
}

// What standard output is when the run begins. Taken before any file is opened: with standard
// output closed, the next file opened gets its descriptor and would look like the output.
struct outputfile {
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
};
outputfile outputnow() {
    struct stat st;
    if (fstat(stdoutstream.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, st.st_dev, st.st_ino};
}

// True when the open input is the regular file that standard output writes to: listing it would
// read its own lines back without end.
bool isoutput(const instream& fp, const outputfile& output) {
    struct stat in;
    return output.regular && fstat(fp.fd, &in) == 0 && S_ISREG(in.st_mode) && in.st_dev == output.dev &&
           in.st_ino == output.ino;
}

// The reader's messages go into the listing, ahead of the header.
void intolisting(void* filename, const readermessage& message) {
    printtext(listingtext(message, *static_cast<const char**>(filename)));
}

int disassemble(const char* filename, const char* datafilename, const runio& io) {
    std::int16_t org = -1, numdata = 0, numcomm = 0, numcommline = 0;
    if (!mallocarrays()) {
        printmsg("Can't get memory for arrays\n");
        return 20;
    }
    const outputfile output = outputnow();
    int status = 0;
    if (datafilename) {
        const readresult r = readdatafile(datafilename, org, numlab, numdata, numcomm, numcommline, intolisting,
                                          &datafilename, io.datatext);
        if (r.status == readcantopen) printerr("Can't open data file `%s'\n", datafilename);
        if (r.status == readfailed) printerr("Error reading data file `%s'\n", datafilename);
        if (r.status != readok) status = 1;
    }
    if (numlab > 0) indexlabels(numlab);
    count = static_cast<std::uint16_t>(org != -1 ? org : 0);
    for (std::int16_t i = 0; i < numlab; ++i) {
        printtext(labarray[i].label);
        printmsg(" EQU $%04X\n", unsigned{labarray[i].lab});
    }
    if (numlab != 0) printtext("\n");
    printmsg("ORG $%04X\n", unsigned{count});

    instream& fp = input;
    if (io.image) {
        openmemory(fp, *io.image);
    } else if (!openfile(fp, filename)) {
        printerr("Can't open file `%s'\n", filename);
        freearrays();
        return 1;
    } else if (!io.stdouttext && isoutput(fp, output)) {
        closefile(fp);
        printerr("Input file `%s' is the output\n", filename);
        freearrays();
        return 1;
    }
    if (numlab == 0 && numdata == 0 && numcomm == 0 && numcommline == 0) {
        listingloop<false>(numdata, numcomm, numcommline);
    } else {
        listingloop<true>(numdata, numcomm, numcommline);
    }
    const bool readfailed = fp.failed;
    closefile(fp);
    freearrays();
    if (readfailed) {
        printerr("Error reading file `%s'\n", filename);
        status = 1;
    }
    return status;
}

void help(const char* name) {
    printmsg("Usage: `%s <file> [<datafile>]'\n", name);
    printtext("\n"
              "  d6502 FILE             list FILE from address 0000\n"
              "  d6502 FILE DATAFILE    list FILE with the directives of DATAFILE\n"
              "  d6502 list             print the opcode table (the word in any case)\n"
              "  d6502 --help           print this help\n"
              "  d6502 --version        print the version\n"
              "\n"
              "A file named list, --help or --version is given with a path, as in ./list.\n"
              "The manual: man d6502\n");
}

}  // namespace

int run(int argc, const char* const* argv, const runio& io) {
    resetrun();
    stdoutstream.text = io.stdouttext;
    stderrstream.text = io.stderrtext;
    const char* name = argc >= 1 && argv[0] ? argv[0] : "d6502";
    int status = 0;
    if (argc <= 1) {
        printmsg("Usage: `%s <file> [<datafile>]'\n", name);
        status = 1;
    } else if (std::string_view(argv[1]) == "--help") {
        help(name);
    } else if (std::string_view(argv[1]) == "--version") {
        printtext("d6502 " D6502_VERSION "\n");
    } else if (stricmp(argv[1], "list") == 0) {
        listreport();
    } else {
        status = disassemble(argv[1], argc > 2 ? argv[2] : nullptr, io);
    }
    if (!flushstream(stdoutstream)) {
        printerr("Error writing output\n");
        status = 1;
    }
    flushstream(stderrstream);
    return status;
}

}  // namespace d6502
