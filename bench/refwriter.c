/* The yardstick for the plain listing: the same text as `d6502 FILE` without a data file, written as
 * fast as plain C allows. Each opcode's line is a template built once at start-up; a line is one
 * fixed-size copy of its template with the hex digits patched in. Input and output go through big
 * buffers with read() and write(); nothing in the loop calls printf.
 *
 * Usage: refwriter [FILE]   (no FILE or "-" reads standard input) */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Disassembles a flat 6502 image into text, one line per instruction, with addresses counted from
   0000 and wrapping at FFFF. buildtables fills the hex-digit and line tables before anything is
   read. The loop in main then looks up each opcode, copies its line, patches in address and
   operands, and steps by the instruction's size. refill keeps whole instructions available in the
   input buffer, and writeall drains the output buffer when it passes its mark and once more at the
   end. The column numbers patched in main must match the layout that buildtables produces. */
enum { maccum, mimm, mabs, mzp, mzpx, mzpy, mabsx, mabsy, mimp, mrel, mindx, mindy, mind, millegal };

/* Indexed by the mode constants, so the order must follow the enum. millegal is 13, one past the
   end of this table and of modebytes, and must not be used as an index. */
static const char modenames[13][6] = {"accum", "imm", "abs",   "zp",    "zp,x",  "zp,y", "abs,x",
                                      "abs,y", "imp", "rel",   "ind,x", "ind,y", "ind"};
/* Operand bytes after the opcode, by mode. The pos and addr steps in main's switch are these
   counts plus one and have to agree with them. */
static const int modebytes[13] = {0, 1, 2, 1, 1, 1, 2, 2, 0, 1, 1, 1, 2};

struct opdef {
    unsigned char op;
    /* Three letters and the terminating NUL that the %s in buildtables relies on. */
    char name[4];
    unsigned char mode;
};

/* The 151 documented NMOS opcodes. */
static const struct opdef opdefs[] = {
    {0x69, "ADC", mimm}, {0x65, "ADC", mzp},  {0x75, "ADC", mzpx}, {0x6D, "ADC", mabs},
    {0x7D, "ADC", mabsx}, {0x79, "ADC", mabsy}, {0x61, "ADC", mindx}, {0x71, "ADC", mindy},
    {0x29, "AND", mimm}, {0x25, "AND", mzp},  {0x35, "AND", mzpx}, {0x2D, "AND", mabs},
    {0x3D, "AND", mabsx}, {0x39, "AND", mabsy}, {0x21, "AND", mindx}, {0x31, "AND", mindy},
    {0x0A, "ASL", maccum}, {0x06, "ASL", mzp}, {0x16, "ASL", mzpx}, {0x0E, "ASL", mabs},
    {0x1E, "ASL", mabsx},
    {0x24, "BIT", mzp}, {0x2C, "BIT", mabs},
    {0xC9, "CMP", mimm}, {0xC5, "CMP", mzp},  {0xD5, "CMP", mzpx}, {0xCD, "CMP", mabs},
    {0xDD, "CMP", mabsx}, {0xD9, "CMP", mabsy}, {0xC1, "CMP", mindx}, {0xD1, "CMP", mindy},
    {0xE0, "CPX", mimm}, {0xE4, "CPX", mzp}, {0xEC, "CPX", mabs},
    {0xC0, "CPY", mimm}, {0xC4, "CPY", mzp}, {0xCC, "CPY", mabs},
    {0xC6, "DEC", mzp}, {0xD6, "DEC", mzpx}, {0xCE, "DEC", mabs}, {0xDE, "DEC", mabsx},
    {0x49, "EOR", mimm}, {0x45, "EOR", mzp},  {0x55, "EOR", mzpx}, {0x4D, "EOR", mabs},
    {0x5D, "EOR", mabsx}, {0x59, "EOR", mabsy}, {0x41, "EOR", mindx}, {0x51, "EOR", mindy},
    {0xE6, "INC", mzp}, {0xF6, "INC", mzpx}, {0xEE, "INC", mabs}, {0xFE, "INC", mabsx},
    {0x4C, "JMP", mabs}, {0x6C, "JMP", mind},
    {0x20, "JSR", mabs},
    {0xA9, "LDA", mimm}, {0xA5, "LDA", mzp},  {0xB5, "LDA", mzpx}, {0xAD, "LDA", mabs},
    {0xBD, "LDA", mabsx}, {0xB9, "LDA", mabsy}, {0xA1, "LDA", mindx}, {0xB1, "LDA", mindy},
    {0xA2, "LDX", mimm}, {0xA6, "LDX", mzp}, {0xB6, "LDX", mzpy}, {0xAE, "LDX", mabs},
    {0xBE, "LDX", mabsy},
    {0xA0, "LDY", mimm}, {0xA4, "LDY", mzp}, {0xB4, "LDY", mzpx}, {0xAC, "LDY", mabs},
    {0xBC, "LDY", mabsx},
    {0x4A, "LSR", maccum}, {0x46, "LSR", mzp}, {0x56, "LSR", mzpx}, {0x4E, "LSR", mabs},
    {0x5E, "LSR", mabsx},
    {0x09, "ORA", mimm}, {0x05, "ORA", mzp},  {0x15, "ORA", mzpx}, {0x0D, "ORA", mabs},
    {0x1D, "ORA", mabsx}, {0x19, "ORA", mabsy}, {0x01, "ORA", mindx}, {0x11, "ORA", mindy},
    {0x2A, "ROL", maccum}, {0x26, "ROL", mzp}, {0x36, "ROL", mzpx}, {0x2E, "ROL", mabs},
    {0x3E, "ROL", mabsx},
    {0x6A, "ROR", maccum}, {0x66, "ROR", mzp}, {0x76, "ROR", mzpx}, {0x6E, "ROR", mabs},
    {0x7E, "ROR", mabsx},
    {0xE9, "SBC", mimm}, {0xE5, "SBC", mzp},  {0xF5, "SBC", mzpx}, {0xED, "SBC", mabs},
    {0xFD, "SBC", mabsx}, {0xF9, "SBC", mabsy}, {0xE1, "SBC", mindx}, {0xF1, "SBC", mindy},
    {0x85, "STA", mzp}, {0x95, "STA", mzpx}, {0x8D, "STA", mabs}, {0x9D, "STA", mabsx},
    {0x99, "STA", mabsy}, {0x81, "STA", mindx}, {0x91, "STA", mindy},
    {0x86, "STX", mzp}, {0x96, "STX", mzpy}, {0x8E, "STX", mabs},
    {0x84, "STY", mzp}, {0x94, "STY", mzpx}, {0x8C, "STY", mabs},
    {0x00, "BRK", mimp}, {0x08, "PHP", mimp}, {0x18, "CLC", mimp}, {0x28, "PLP", mimp},
    {0x38, "SEC", mimp}, {0x40, "RTI", mimp}, {0x48, "PHA", mimp}, {0x58, "CLI", mimp},
    {0x60, "RTS", mimp}, {0x68, "PLA", mimp}, {0x78, "SEI", mimp}, {0x88, "DEY", mimp},
    {0x8A, "TXA", mimp}, {0x98, "TYA", mimp}, {0x9A, "TXS", mimp}, {0xA8, "TAY", mimp},
    {0xAA, "TAX", mimp}, {0xB8, "CLV", mimp}, {0xBA, "TSX", mimp}, {0xC8, "INY", mimp},
    {0xCA, "DEX", mimp}, {0xD8, "CLD", mimp}, {0xE8, "INX", mimp}, {0xEA, "NOP", mimp},
    {0xF8, "SED", mimp},
    {0x10, "BPL", mrel}, {0x30, "BMI", mrel}, {0x50, "BVC", mrel}, {0x70, "BVS", mrel},
    {0x90, "BCC", mrel}, {0xB0, "BCS", mrel}, {0xD0, "BNE", mrel}, {0xF0, "BEQ", mrel},
};

struct remark {
    unsigned char op;
    const char* text;
};

/* End-of-line texts for the mimp opcodes; one without an entry here would get an empty last
   column. The longest text, "Clear Overflow", sets the longest line: 27 + 14 characters + newline
   = 42. */
static const struct remark remarks[] = {
    {0x00, "BREAK"},        {0x08, "Push P"},      {0x18, "Clear Carry"},    {0x28, "Pull P"},
    {0x38, "Set Carry"},    {0x40, "Ret from Int"}, {0x48, "Push Accum"},    {0x58, "Enable IRQ"},
    {0x60, "Ret from Sub"}, {0x68, "Pull Accum"},  {0x78, "Disable IRQ"},    {0x88, "Y=Y-1"},
    {0x8A, "X-->A"},        {0x98, "Y-->A"},       {0x9A, "X-->Stack"},      {0xA8, "A-->Y"},
    {0xAA, "A-->X"},        {0xB8, "Clear Overflow"}, {0xBA, "Stack-->X"},   {0xC8, "Y=Y+1"},
    {0xCA, "X=X-1"},        {0xD8, "Unset Decimal"}, {0xE8, "X=X+1"},         {0xEA, "No Operation"},
    {0xF8, "Set Decimal"},
};

/* A line never exceeds 42 characters with its newline, so a fixed 48-byte copy covers every template. */
enum { tmplsize = 48 };

/* text is not NUL-terminated; len alone says where the line ends. What follows the newline is
   filler that the fixed-size copy carries along. */
struct tmpl {
    char text[tmplsize];
    unsigned char len;   /* characters of the line, newline included */
    unsigned char mode;  /* millegal for a byte that is not an instruction */
};

static struct tmpl tmpls[256];
/* Digit pairs without a NUL, so they are copied with a length of 2 and not as strings. */
static char hex2[256][2];

/* Pads with blanks up to column col, then appends text without its NUL. If the line is already
   past col, the text simply follows. There is no bounds check: callers must stay within tmplsize. */
static void settext(char* line, size_t* len, size_t col, const char* text) {
    while (*len < col) line[(*len)++] = ' ';
    size_t n = strlen(text);
    memcpy(line + *len, text, n);
    *len += n;
}

static void buildtables(void) {
    static const char digits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        hex2[b][0] = digits[b >> 4];
        hex2[b][1] = digits[b & 15];
    }
    /* Runs after the loop above because the opcode's own digits are taken from hex2. */
    for (int op = 0; op < 256; ++op) {
        struct tmpl* t = &tmpls[op];
        char* s = t->text;
        size_t len = 0;
        /* The blanks show through in the operand columns, which are skipped below by raising len
           without writing. */
        memset(s, ' ', tmplsize);
        memcpy(s, "0000 ", 5);
        s[5] = hex2[op][0];
        s[6] = hex2[op][1];
        s[7] = ':';
        len = 8;
        const struct opdef* d = NULL;
        /* Scans the whole table without stopping, so a duplicate opcode would take its last entry.
           d stays NULL for an undocumented byte. */
        for (size_t i = 0; i < sizeof opdefs / sizeof opdefs[0]; ++i)
            if (opdefs[i].op == op) d = &opdefs[i];
        if (!d) {
            t->mode = millegal;
            settext(s, &len, 16, "Illegal Opcode");
        } else {
            t->mode = d->mode;
            /* Two operand bytes give len 8 + 6 = 14, still short of column 16, so the mnemonic
               lines up in every mode. */
            len += 3 * (size_t)modebytes[d->mode];  /* "XX " per operand byte, patched per line */
            char mn[16];
            snprintf(mn, sizeof mn, "%s:%s", d->name, modenames[d->mode]);
            settext(s, &len, 16, mn);
            while (len < 27) s[len++] = ' ';
            /* The X's are placeholders. With the text starting at column 27, the digits fall at 28
               after "#" or "$", at 36 after "Zp RAM 00" or "Branch->$", and at 27 for mindx and
               mindy. Changing a text here means changing the offsets in main. */
            switch (d->mode) {
            case maccum: break;
            case mimm: settext(s, &len, 27, "#XX"); break;
            case mabs: case mind: settext(s, &len, 27, "$XXXX"); break;
            case mzp: case mzpx: case mzpy: settext(s, &len, 27, "Zp RAM 00XX"); break;
            case mabsx: settext(s, &len, 27, "$XXXX,X"); break;
            case mabsy: settext(s, &len, 27, "$XXXX,Y"); break;
            case mrel: settext(s, &len, 27, "Branch->$XXXX"); break;
            case mindx: case mindy: settext(s, &len, 27, "XX"); break;
            case mimp:
                for (size_t i = 0; i < sizeof remarks / sizeof remarks[0]; ++i)
                    if (remarks[i].op == op) settext(s, &len, 27, remarks[i].text);
                break;
            }
        }
        s[len++] = '\n';
        t->len = (unsigned char)len;
    }
}

/* 1 MiB each way: big enough that system calls do not show in the profile. */
enum { inchunk = 1 << 20, outchunk = 1 << 20 };
/* The 8 spare bytes leave room for the FF padding when the input ends exactly at the chunk limit. */
static unsigned char inbuf[inchunk + 8];
/* A line may start at the last byte before outchunk and still copies tmplsize bytes, so the slack
   keeps that copy inside the array. */
static char outbuf[outchunk + 2 * tmplsize];

/* Repeats until all n bytes are out, since write() may accept only part of them. Returns -1 with
   errno still set for the caller's perror. */
static int writeall(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

/* Moves the unread tail to the front and fills the rest; returns the new end, sets *ateof at the end. */
static unsigned char* refill(int fd, unsigned char* pos, unsigned char* end, int* ateof) {
    size_t keep = (size_t)(end - pos);
    memmove(inbuf, pos, keep);
    end = inbuf + keep;
    /* Keeps reading until the buffer is full or read() returns 0, so a short read from a pipe is
       not mistaken for the end. */
    while (!*ateof && end < inbuf + inchunk) {
        ssize_t got = read(fd, end, (size_t)(inbuf + inchunk - end));
        if (got < 0) {
            if (errno == EINTR) continue;
            perror("refwriter: read");
            exit(1);
        }
        if (got == 0) *ateof = 1;
        end += got;
    }
    if (*ateof) memset(end, 0xFF, 4);  /* missing operand bytes read as FF */
    return end;
}

/* v must be at most FFFF, as its high part indexes hex2 directly. */
static inline void puthex4(char* d, unsigned v) {
    memcpy(d, hex2[v >> 8], 2);
    memcpy(d + 2, hex2[v & 0xFF], 2);
}

int main(int argc, char** argv) {
    int fd = 0;
    if (argc > 1 && strcmp(argv[1], "-") != 0) {
        fd = open(argv[1], O_RDONLY);
        if (fd < 0) {
            perror(argv[1]);
            return 1;
        }
    }
    buildtables();

    char* o = outbuf;
    memcpy(o, "ORG $0000\n", 10);
    o += 10;

    unsigned addr = 0;
    int ateof = 0;
    unsigned char* pos = inbuf;
    unsigned char* end = refill(fd, pos, pos, &ateof);
    for (;;) {
        /* An instruction takes at most 3 bytes; refill while fewer remain and more may come. */
        if (end - pos < 3 && !ateof) {
            end = refill(fd, pos, end, &ateof);
            pos = inbuf;
        }
        /* pos can lie beyond end, not just at it: a three-byte opcode in the image's last byte
           moves it two past. Empty input stops here with only the ORG line. */
        if (pos >= end) break;
        const unsigned op = pos[0];
        const struct tmpl* t = &tmpls[op];
        /* Copies all 48 bytes whatever the line's length; the next line overwrites the excess
           because o advances by len only. */
        memcpy(o, t->text, tmplsize);
        puthex4(o, addr);
        /* Read for every opcode, even one-byte ones. At the last image byte these two reads land
           in the FF padding. */
        const unsigned b0 = pos[1], b1 = pos[2];
        switch (t->mode) {
        case millegal: case mimp: case maccum:
            pos += 1;
            addr += 1;
            break;
        case mimm:
            memcpy(o + 8, hex2[b0], 2);
            memcpy(o + 28, hex2[b0], 2);
            pos += 2;
            addr += 2;
            break;
        case mzp: case mzpx: case mzpy:
            memcpy(o + 8, hex2[b0], 2);
            memcpy(o + 36, hex2[b0], 2);
            pos += 2;
            addr += 2;
            break;
        case mindx: case mindy:
            memcpy(o + 8, hex2[b0], 2);
            memcpy(o + 27, hex2[b0], 2);
            pos += 2;
            addr += 2;
            break;
        case mrel:
            memcpy(o + 8, hex2[b0], 2);
            /* The branch offset counts from the following instruction, so addr moves on first. At
               0010 with operand FE (-2), the target is 0012 - 2 = 0010. The mask wraps targets
               beyond either end of the address space. */
            addr += 2;
            puthex4(o + 36, (addr + (unsigned)(int8_t)b0) & 0xFFFF);
            pos += 2;
            break;
        default: /* abs, abs,x, abs,y, ind */
            /* The byte columns keep file order, while the operand puts the high byte first: 4C 34
               12 shows "34 12" and then "$1234". */
            memcpy(o + 8, hex2[b0], 2);
            memcpy(o + 11, hex2[b1], 2);
            memcpy(o + 28, hex2[b1], 2);
            memcpy(o + 30, hex2[b0], 2);
            pos += 3;
            addr += 3;
            break;
        }
        /* Wraps the address for images over 64 KiB and keeps it in puthex4's range. */
        addr &= 0xFFFF;
        o += t->len;
        /* Tested after the line is added, so each pass starts with o below outchunk. */
        if (o >= outbuf + outchunk) {
            if (writeall(1, outbuf, (size_t)(o - outbuf)) != 0) {
                perror("refwriter: write");
                return 1;
            }
            o = outbuf;
        }
    }
    /* Writes what the loop left in the buffer. */
    if (writeall(1, outbuf, (size_t)(o - outbuf)) != 0) {
        perror("refwriter: write");
        return 1;
    }
    return 0;
}
