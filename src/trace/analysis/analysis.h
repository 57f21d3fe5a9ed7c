// The analysis of d6502trace: which bytes of an image are instructions and which are data.
//
// Every offset is a possible instruction. The code reached from the entries is certain (the
// backbone); everything else is a candidate that earns its place by evidence (a table of addresses
// that the code reads, an address built from two immediates, a code field, code right after a
// routine's end) and loses it by what its bytes are (undocumented opcodes, BRK, text, operands that
// name nothing sensible, bytes that the code reads as data). Candidates are tried strongest first;
// a candidate is a set of straight paths, and a path that cannot be code costs its own bytes only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace/cpu/cpu.h"
#include "trace/formats/image.h"
#include "trace/text/text.h"

namespace d6502 {

enum class cell : std::uint8_t { unknown, code, operand, data, text, header };

// What the code does with an address, one bit each.
enum refbits : std::uint8_t {
    refentry = 1,    // an entry point
    refjsr = 2,      // target of a JSR
    refjmp = 4,      // target of a JMP
    refbranch = 8,   // target of a branch
    refdata = 16,    // read or written by an instruction
    refpointer = 32, // the value of an address in a table or of an immediate pair
    refread = 64,    // read by an instruction (not only written)
};

// A region the user's hints fix as data (or text).
struct fixedregion {
    std::uint16_t start, end;  // inclusive
    bool text;
};

// The bytes after a JSR to a routine that reads them and returns past them.
enum class inlinekind : std::uint8_t { asciiz, count, length, hibit };
struct inlinerule {
    std::uint16_t routine;
    inlinekind kind;
    std::uint16_t count;  // for count
};

// The shape of an address table.
enum class tableshape : std::uint8_t { word, wordminus1, split, splitminus1 };
struct tablehint {
    std::uint16_t start, end;  // inclusive; for split tables the low bytes
    tableshape shape;
    std::uint16_t high;        // split tables: the first high byte
};

struct coderange {
    std::uint16_t start, end;  // inclusive
};

// What an emulator's log says of a byte, one bit each.
enum logbits : std::uint8_t {
    logran = 1,   // run: fetched as an opcode or an operand
    logread = 2,  // read as data
};

struct analysisinput {
    std::vector<std::uint16_t> entries;  // inside the image
    std::vector<std::uint16_t> softentries;  // where code may start: taken when its bytes look like code
    std::vector<fixedregion> fixed;      // data whatever the code does
    std::vector<coderange> code;         // code whatever the evidence says
    std::vector<tablehint> tables;
    std::vector<inlinerule> inlines;
    std::vector<std::uint16_t> noreturn;  // routines that never come back to their caller
    encoding text = encoding::ascii;      // the machine's text, tried first
    const cpuset* cpu = &nmos6502();      // the instructions the program's CPU runs
    bool explain = true;                  // keep the reasons of every address (traceresult::why)
    // An emulator's log of a run: its instruction starts, and by address the logbits of the bytes it
    // marks (empty when it marks none). What it saw is certain, but the hints win.
    std::vector<std::uint16_t> logstarts;
    std::vector<std::uint8_t> logged;
};

struct callsite {
    std::uint16_t target, site;
};

// Why an address is what it is, for --why.
enum class reason : std::uint8_t {
    none,
    entry,        // reached from an entry point
    hintcode,     // a code range of the hints
    hintdata,     // a region of the hints
    hinttable,    // an entry of a table the hints give
    table,        // an entry of an address table the code reads
    wordrun,      // an entry of a run of addresses that the code does not read
    splittable,   // an entry of a split table of low and high bytes
    lowtable,     // an entry of a table of low bytes under a constant high byte
    immpair,      // an address loaded as two immediates
    codefield,    // a word that points at the byte after it
    afterend,     // plausible code right after the end of a routine
    inlinedata,   // bytes after a JSR that the routine reads and skips
    header,       // a name header of threaded code
    tabledata,    // the bytes of an address table
    fallthrough,  // the fall-through of a branch that is always taken
    bitskip,      // a BIT opcode whose operand is an instruction that a jump reaches
    basicline,    // a BASIC line whose SYS starts the program
    logcode,      // run, by the emulator's log
    logdata,      // read and never run, by the emulator's log
};

// What a candidate was judged by.
enum class verdict : std::uint8_t {
    none,
    taken,
    invalid,     // runs into a byte that is no instruction, or out of the image
    brk,         // runs into BRK
    overlap,     // runs into known code off its instruction starts, or into data
    istext,      // reads as text
    readbycode,  // the code reads these bytes as data
    odd,         // too many operands that name nothing sensible, runs of one byte
    short_,      // too little code for evidence this weak
    failures,    // too many of its branches and calls lead nowhere
};

struct whyrecord {
    reason why = reason::none;
    std::uint16_t from = 0;  // the entry, table, pair or routine that gave it
    verdict last = verdict::none;  // the last judgement of a candidate that starts here
    reason lastwhy = reason::none;  // the evidence of that candidate
    std::uint16_t lastfrom = 0;
    std::uint16_t lastat = 0;  // where its first path failed, for the verdicts that say a place
};

struct traceresult {
    std::vector<cell> cells;          // by address; the bytes outside the image stay unknown
    std::vector<std::uint8_t> refs;   // by address, refbits
    std::vector<callsite> calls;      // every JSR into the image, in no particular order
    std::vector<whyrecord> why;       // by address, when the input asked to explain; else empty
    std::vector<std::string> warnings;  // hints that cut certain code, and the like
    const cpuset* cpu = &nmos6502();    // the CPU it was read for
};

traceresult analyse(const image& img, const analysisinput& in);

const char* reasonname(reason r);
const char* verdictname(verdict v);

}  // namespace d6502
