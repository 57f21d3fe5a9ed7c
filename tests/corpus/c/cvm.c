/* A small stack machine: opcodes run through a table of handlers, the program and its strings are
   constant tables, and the result is printed through an output vector. */
#include <string.h>

/* Interprets bytecode from a constant table on a stack machine whose state is held in file-level
   variables. run resets the stacks and pc, then fetches opcodes and dispatches them either by
   index through handlers or through stepswitch; both lead to the same do functions, which read
   operands with fetch and values with pop. Characters leave through the output pointer, and
   emitchar gathers them in outbuf, where outlen marks the end. */
typedef void (*handler)(void);

/* The order is shared with names and handlers, which are indexed by opcode. opCOUNT stays last, as
   it gives their size. */
enum { opPUSH, opADD, opSUB, opMUL, opDUP, opSWAP, opDROP, opJZ, opJMP, opPRINT, opEMIT, opCALL,
       opRET, opHALT, opLT, opNOT, opSTORE, opLOAD, opCOUNT };

static unsigned char const program[] = {
    opPUSH, 10, opSTORE, 0,              /* n = 10 */
    opLOAD, 0, opJZ, 21,                 /* while n */
    opLOAD, 0, opPRINT,
    opPUSH, ' ', opEMIT,
    opLOAD, 0, opPUSH, 1, opSUB, opSTORE, 0,
    opJMP, 4,
    opCALL, 28, opHALT,
    0, 0,
    opPUSH, 'O', opEMIT, opPUSH, 'K', opEMIT, opRET,
};

static char const *const names[opCOUNT] = {
    "push", "add", "sub", "mul", "dup", "swap", "drop", "jz", "jmp", "print", "emit", "call",
    "ret", "halt", "lt", "not", "store", "load",
};

static int stack[32];
/* sp_ and rsp index the next free slot: a push stores and then steps up, a pop steps down and then
   reads. */
static unsigned char sp_, pc, rsp, running;
static unsigned char rstack[8];
static int vars[8];
static char outbuf[128];
static unsigned char outlen;
static unsigned long steps;

static void emitchar(char c) {
    /* Once 127 characters are held, further ones are dropped. No closing zero is written, so
       readers must go by outlen. */
    if (outlen < sizeof outbuf - 1) outbuf[outlen++] = c;
}
static void (*output)(char) = emitchar;

static void push(int v) { stack[sp_++] = v; }
static int pop(void) { return stack[--sp_]; }
static unsigned char fetch(void) { return program[pc++]; }

static void doPUSH(void) { push(fetch()); }
static void doADD(void) { int b = pop(); push(pop() + b); }
/* The right operand is on top and is popped first, in a statement of its own to fix the order: 5
   then 3 gives 2. */
static void doSUB(void) { int b = pop(); push(pop() - b); }
static void doMUL(void) { int b = pop(); push(pop() * b); }
static void doDUP(void) { int a = pop(); push(a); push(a); }
static void doSWAP(void) { int b = pop(); int a = pop(); push(b); push(a); }
static void doDROP(void) { (void)pop(); }
/* The target is fetched even when the jump is not taken; otherwise pc would stay on it and run it
   as an opcode. */
static void doJZ(void) { unsigned char t = fetch(); if (pop() == 0) pc = t; }
static void doJMP(void) { pc = fetch(); }
static void printnum(int v) {
    char digits[7];
    unsigned char n = 0;
    unsigned int u;
    if (v < 0) { output('-'); u = (unsigned int)-v; } else u = (unsigned int)v;
    do { digits[n++] = (char)('0' + u % 10); u /= 10; } while (u != 0);
    while (n > 0) output(digits[--n]);
}
static void doPRINT(void) { printnum(pop()); }
static void doEMIT(void) { output((char)pop()); }
/* The operand is read before pc is saved, so a call at offset 23, with its operand at 24, saves
   25. */
static void doCALL(void) { unsigned char t = fetch(); rstack[rsp++] = pc; pc = t; }
static void doRET(void) { pc = rstack[--rsp]; }
static void doHALT(void) { running = 0; }
static void doLT(void) { int b = pop(); push(pop() < b); }
static void doNOT(void) { push(!pop()); }
/* The mask keeps the index within the eight variables: 9 means slot 1. */
static void doSTORE(void) { vars[fetch() & 7] = pop(); }
static void doLOAD(void) { push(vars[fetch() & 7]); }

static handler const handlers[opCOUNT] = {
    doPUSH, doADD, doSUB, doMUL, doDUP, doSWAP, doDROP, doJZ, doJMP, doPRINT, doEMIT, doCALL,
    doRET, doHALT, doLT, doNOT, doSTORE, doLOAD,
};

/* The same machine once more as a switch, to check the table against it. */
static unsigned char stepswitch(unsigned char op) {
    switch (op) {
    case opPUSH: doPUSH(); break;
    case opADD: doADD(); break;
    case opSUB: doSUB(); break;
    case opMUL: doMUL(); break;
    case opDUP: doDUP(); break;
    case opSWAP: doSWAP(); break;
    case opDROP: doDROP(); break;
    case opJZ: doJZ(); break;
    case opJMP: doJMP(); break;
    case opPRINT: doPRINT(); break;
    case opEMIT: doEMIT(); break;
    case opCALL: doCALL(); break;
    case opRET: doRET(); break;
    case opHALT: doHALT(); break;
    case opLT: doLT(); break;
    case opNOT: doNOT(); break;
    case opSTORE: doSTORE(); break;
    case opLOAD: doLOAD(); break;
    /* Makes run leave its loop, as its opCOUNT test does for the table. */
    default: return 0;
    }
    return 1;
}

static void trace(unsigned char op) {
    char const *n = "?";
    if (op < opCOUNT) n = names[op];
    while (*n) output(*n++);
    output('\n');
}

static void run(unsigned char useswitch, unsigned char tracing) {
    unsigned char op;
    /* vars, outlen and steps are left alone: variables carry over, steps adds up over runs, and
       the caller must clear outlen. */
    sp_ = pc = rsp = 0;
    running = 1;
    while (running) {
        op = fetch();
        ++steps;
        if (tracing) trace(op);
        if (useswitch) {
            if (!stepswitch(op)) break;
        } else if (op < opCOUNT) {
            handlers[op]();
        } else {
            break;
        }
    }
}

static char const banner[] = "stack machine 1.0";
static char const mismatch[] = "table and switch differ";

int main(void) {
    static char first[128];
    unsigned char len;
    output = emitchar;
    run(0, 0);
    len = outlen;
    /* The copy must be taken before outlen is cleared, since new output overwrites outbuf from its
       start. */
    memcpy(first, outbuf, len);
    outlen = 0;
    run(1, 0);
    /* The lengths are compared too, because memcmp over len bytes would miss extra characters
       after an equal beginning. */
    if (len != outlen || memcmp(first, outbuf, len) != 0) {
        outlen = 0;
        for (len = 0; mismatch[len]; ++len) output(mismatch[len]);
        return 1;
    }
    outlen = 0;
    for (len = 0; banner[len]; ++len) output(banner[len]);
    run(0, 1);
    /* The mask keeps the status within 0 to 127: 300 steps would give 44. */
    return (int)(steps & 0x7F);
}
