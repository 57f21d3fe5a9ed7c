/* A CRC and checksum job for a bare machine: tables in RAM built at run
   time, results written to a fixed mailbox, nothing from a library's I/O. */
#include <string.h>

#define MAILBOX ((volatile unsigned char *)0x9F00)

static unsigned crctab[256];
static unsigned char work[96];

static const char *const blocks[] = {
    "123456789",
    "The quick brown fox jumps over the lazy dog",
    "\x00\x01\x02\x03\xFF\xFE",
};
static const unsigned char lengths[] = { 9, 43, 6 };

static void maketable(void)
{
    unsigned i, c;
    unsigned char k;
    for (i = 0; i < 256; ++i) {
        c = i << 8;
        for (k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        crctab[i] = c;
    }
}

static unsigned crc16(const unsigned char *p, unsigned char n)
{
    unsigned c = 0xFFFF;
    while (n--) c = (c << 8) ^ crctab[(c >> 8) ^ *p++];
    return c;
}

static unsigned char sum8(const unsigned char *p, unsigned char n)
{
    unsigned char s = 0;
    while (n--) s += *p++;
    return s;
}

void main(void)
{
    unsigned char i;
    unsigned c;
    maketable();
    for (i = 0; i < sizeof lengths; ++i) {
        memcpy(work, blocks[i], lengths[i]);
        c = crc16(work, lengths[i]);
        MAILBOX[i * 3] = c & 0xFF;
        MAILBOX[i * 3 + 1] = c >> 8;
        MAILBOX[i * 3 + 2] = sum8(work, lengths[i]);
    }
    MAILBOX[0xFF] = 0x55;
    for (;;) ;
}
