#include <cstdlib>

#include "d6502/annot.h"
#include "d6502/datafile.h"
#include "d6502/driver.h"
#include "d6502/isa.h"
#include "d6502/line.h"

namespace d6502 {

std::uint16_t count = 0;
int diddata = 0;
lastruct* labarray = nullptr;
dastruct* dataarray = nullptr;
castruct* commarray = nullptr;
castruct* commlinearray = nullptr;
std::int16_t numlab = 0;

void* (*tableallocator)(std::size_t) = std::malloc;

std::int16_t stricmp(const char* s1, const char* s2) {
    for (;; ++s1, ++s2) {
        const unsigned char c1 = *s1 >= 'a' && *s1 <= 'z' ? *s1 - 'a' + 'A' : *s1;
        const unsigned char c2 = *s2 >= 'a' && *s2 <= 'z' ? *s2 - 'a' + 'A' : *s2;
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (c1 == '\0') return 0;
    }
}

bool mallocarrays() {
    if ((labarray = static_cast<lastruct*>(tableallocator(tablesize * sizeof(lastruct)))) &&
        (dataarray = static_cast<dastruct*>(tableallocator(tablesize * sizeof(dastruct)))) &&
        (commarray = static_cast<castruct*>(tableallocator(tablesize * sizeof(castruct)))) &&
        (commlinearray = static_cast<castruct*>(tableallocator(tablesize * sizeof(castruct))))) {
        return true;
    }
    freearrays();
    return false;
}

void freearrays() {
    std::free(labarray);
    std::free(dataarray);
    std::free(commarray);
    std::free(commlinearray);
    labarray = nullptr;
    dataarray = nullptr;
    commarray = nullptr;
    commlinearray = nullptr;
}

void resetrun() {
    freearrays();
    count = 0;
    diddata = 0;
    numlab = 0;
    outlen = 0;
    for (outstream* s : {&stdoutstream, &stderrstream}) {
        s->text = nullptr;
        s->failed = false;
        s->len = 0;
    }
}

namespace {

// One pass per listing line; a data region is dumped whole in one pass. The program's hot path: kept
// out of main, which compilers optimise as code that runs once. When the tables are all empty every
// annotation point does nothing, and the plain instance leaves them out, since the compiler cannot
// see the counts.
template <bool annotated>
[[gnu::noinline, gnu::hot]] void listingloop(instream& fp, std::int16_t numdata, std::int16_t numcomm,
                                             std::int16_t numcommline) {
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
            const lineinfo& li = lineinfos[opcode];
            appendshort(li.field);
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

int disassemble(const char* filename, const char* datafilename, const runio& io) {
    std::int16_t org = -1, numdata = 0, numcomm = 0, numcommline = 0;
    if (!mallocarrays()) {
        printmsg("Can't get memory for arrays\n");
        return 20;
    }
    int status = 0;
    if (datafilename && !readdatafile(datafilename, org, numlab, numdata, numcomm, numcommline, io.datatext)) {
        status = 1;
    }
    indexlabels();
    count = static_cast<std::uint16_t>(org != -1 ? org : 0);
    for (std::int16_t i = 0; i < numlab; ++i) {
        printtext(labarray[i].label);
        printmsg(" EQU $%04X\n", unsigned{labarray[i].lab});
    }
    if (numlab != 0) printtext("\n");
    printmsg("ORG $%04X\n", unsigned{count});

    static instream fp;
    closefile(fp);  // in case a run before this one was cut short
    if (io.image) {
        openmemory(fp, *io.image);
    } else if (!openfile(fp, filename)) {
        printerr("Can't open file `%s'\n", filename);
        freearrays();
        return 1;
    }
    if (numlab == 0 && numdata == 0 && numcomm == 0 && numcommline == 0) {
        listingloop<false>(fp, numdata, numcomm, numcommline);
    } else {
        listingloop<true>(fp, numdata, numcomm, numcommline);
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

}  // namespace

int run(int argc, const char* const* argv, const runio& io) {
    resetrun();
    stdoutstream.text = io.stdouttext;
    stderrstream.text = io.stderrtext;
    int status;
    if (argc <= 1) {
        printmsg("Usage: `%s <file> [<datafile>]'\n", argc == 1 && argv[0] ? argv[0] : "d6502");
        status = 1;
    } else if (stricmp(argv[1], "list") == 0) {
        listreport();
        status = 0;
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
