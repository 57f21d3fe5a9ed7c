/* Shapes on the C64 text screen: each kind of shape is a struct of handler pointers, the shapes
   to draw are a constant table, and a sine table and bitmaps of characters are constant data. */
#include <cbm.h>
#include <string.h>

/* Draws a fixed scene straight into the C64's text screen and colour memory. main clears both,
   writes the title, then uses the kind of each scene entry to pick a row of kinds and calls that
   row's draw and area through pointers. The drawing functions and putnum reach the screen through
   plot, which does the clipping. The areas add up in total, shown on the last row beside the
   glyphs' bit counts. */
#define SCREEN ((unsigned char *)0x0400)
#define COLORS ((unsigned char *)0xD800)
#define WIDTH 40
#define HEIGHT 25

struct shape;
struct shapeops {
    char const *name;
    void (*draw)(struct shape const *s);
    unsigned int (*area)(struct shape const *s);
};
struct shape {
    /* Index into kinds, so the rows there and the numbers in scene must stay in step. */
    unsigned char kind;
    unsigned char x, y, w, h;
    unsigned char color, fill;
};

static signed char const sine[64] = {
    0, 12, 24, 36, 48, 59, 70, 80, 89, 98, 105, 112, 117, 121, 124, 126,
    127, 126, 124, 121, 117, 112, 105, 98, 89, 80, 70, 59, 48, 36, 24, 12,
    0, -12, -24, -36, -48, -59, -70, -80, -89, -98, -105, -112, -117, -121, -124, -126,
    -127, -126, -124, -121, -117, -112, -105, -98, -89, -80, -70, -59, -48, -36, -24, -12,
};

static unsigned char const glyphs[4][8] = {
    { 0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18 },
    { 0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF },
    { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 },
    { 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF },
};

static unsigned int const rowstart[HEIGHT] = {
    0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480,
    520, 560, 600, 640, 680, 720, 760, 800, 840, 880, 920, 960,
};

static void plot(unsigned char x, unsigned char y, unsigned char c, unsigned char color) {
    unsigned int at;
    /* Coordinates are unsigned, so one that wrapped below zero is large and is dropped here too.
       The last cell let through is 960 + 39 = 999. */
    if (x >= WIDTH || y >= HEIGHT) return;
    at = rowstart[y] + x;
    SCREEN[at] = c;
    COLORS[at] = color;
}

static void drawbox(struct shape const *s) {
    unsigned char i, j;
    for (j = 0; j < s->h; ++j)
        for (i = 0; i < s->w; ++i) {
            unsigned char edge = i == 0 || j == 0 || i == s->w - 1 || j == s->h - 1;
            plot(s->x + i, s->y + j, edge ? 160 : s->fill, s->color);
        }
}
static unsigned int boxarea(struct shape const *s) { return (unsigned int)s->w * s->h; }

static void drawline(struct shape const *s) {
    unsigned char i;
    /* Spreads h rows over w columns: with w 20 and h 5, columns 0 to 3 stay on row 0 and column 19
       gets 95 / 20 = 4. */
    for (i = 0; i < s->w; ++i) plot(s->x + i, s->y + (unsigned char)((unsigned)i * s->h / s->w), s->fill, s->color);
}
static unsigned int linearea(struct shape const *s) { (void)s; return 0; }

static void drawwave(struct shape const *s) {
    unsigned char i;
    signed char v;
    for (i = 0; i < s->w; ++i) {
        /* Four table steps a column give a period of 16 columns; the mask wraps the index at the
           table's 64 entries. */
        v = sine[(i * 4) & 63];
        /* The division rounds towards zero, so 127 gives 3 and -127 gives -3: a wave at y 12 keeps
           to rows 9 to 15. */
        plot(s->x + i, (unsigned char)(s->y + (v / 32)), s->fill, s->color);
    }
}
static unsigned int wavearea(struct shape const *s) { return s->w; }

static void drawtriangle(struct shape const *s) {
    unsigned char i, j;
    for (j = 0; j < s->h; ++j)
        for (i = 0; i <= j && i < s->w; ++i) plot(s->x + i, s->y + j, s->fill, s->color);
}
static unsigned int trianglearea(struct shape const *s) { return (unsigned int)s->w * s->h / 2; }

static struct shapeops const kinds[] = {
    { "box", drawbox, boxarea },
    { "line", drawline, linearea },
    { "wave", drawwave, wavearea },
    { "triangle", drawtriangle, trianglearea },
};

static struct shape const scene[] = {
    { 0, 1, 1, 10, 6, 2, 102 },
    { 1, 12, 2, 20, 5, 5, 42 },
    { 2, 2, 12, 36, 4, 7, 81 },
    { 3, 28, 14, 8, 8, 14, 160 },
    { 0, 20, 18, 6, 4, 3, 32 },
};

static char const title[] = "SHAPES";
static unsigned int total;
static unsigned char report[WIDTH];

static unsigned char countbits(unsigned char const *g) {
    unsigned char n = 0, i, b;
    for (i = 0; i < 8; ++i)
        for (b = g[i]; b; b >>= 1) n += b & 1;
    return n;
}

static void putnum(unsigned int v, unsigned char x, unsigned char y) {
    char digits[6];
    unsigned char n = 0;
    /* Digits come lowest first, hence the second loop runs backwards; testing v at the end lets 0
       print one digit. */
    do { digits[n++] = (char)('0' + v % 10); v /= 10; } while (v);
    while (n) plot(x++, y, (unsigned char)digits[--n], 1);
}

static void clear(void) {
    memset(SCREEN, 32, WIDTH * HEIGHT);
    memset(COLORS, 14, WIDTH * HEIGHT);
}

int main(void) {
    unsigned char i, x;
    struct shapeops const *k;
    clear();
    /* The mask turns a letter into its screen code: S is 0x53 or 0xD3, and both give 0x13, or 19. */
    for (i = 0; title[i]; ++i) plot(17 + i, 0, (unsigned char)(title[i] & 0x3F), 1);
    total = 0;
    for (i = 0; i < sizeof scene / sizeof scene[0]; ++i) {
        k = &kinds[scene[i].kind];
        k->draw(&scene[i]);
        total += k->area(&scene[i]);
        report[i] = (unsigned char)strlen(k->name);
    }
    putnum(total, 0, 24);
    for (i = 0, x = 10; i < 4; ++i, x += 4) putnum(countbits(glyphs[i]), x, 24);
    while (cbm_k_getin() == 0) {}
    return 0;
}
