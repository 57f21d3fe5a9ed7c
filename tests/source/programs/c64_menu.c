/* A C64 screen menu: option records with text and handler pointers, lower
   case text (PETSCII in the image), colour set through the VIC and SID
   registers by name, and a frame drawn straight into screen memory. */
#include <conio.h>
#include <string.h>
#include <c64.h>

struct option {
    const char *label;
    void (*action)(void);
    unsigned char color;
};

static unsigned char beeps;
static unsigned char screenbuf[40];

static void beep(void)
{
    SID.v1.freq = 0x1CD6;
    SID.v1.ad = 0x09;
    SID.amp = 0x0F;
    ++beeps;
}

static void flash(void)
{
    VIC.bordercolor = COLOR_RED;
    VIC.bordercolor = COLOR_BLACK;
}

static void fill(void)
{
    memset(screenbuf, 0xA0, sizeof screenbuf);
    memcpy((void *)0x0400, screenbuf, sizeof screenbuf);
}

static void quit(void)
{
    cputs("Bye.\r\n");
}

static const struct option options[] = {
    { "Beep the speaker", beep, COLOR_WHITE },
    { "Flash the border", flash, COLOR_YELLOW },
    { "Fill the top row", fill, COLOR_CYAN },
    { "Quit",             quit, COLOR_GREEN },
};
#define NOPTIONS (sizeof options / sizeof options[0])

static void frame(unsigned char x, unsigned char y, unsigned char w, unsigned char h)
{
    unsigned char i;
    unsigned char *row = (unsigned char *)0x0400 + y * 40 + x;
    for (i = 0; i < w; ++i) row[i] = row[(h - 1) * 40 + i] = 0x40;
    for (i = 1; i < h - 1; ++i) row[i * 40] = row[i * 40 + w - 1] = 0x5D;
}

int main(void)
{
    unsigned char i;
    clrscr();
    bordercolor(COLOR_BLUE);
    frame(0, 2, 24, NOPTIONS + 2);
    for (i = 0; i < NOPTIONS; ++i) {
        textcolor(options[i].color);
        gotoxy(2, 3 + i);
        cprintf("%c) %s", 'A' + i, options[i].label);
    }
    for (i = 0; i < NOPTIONS; ++i) options[i].action();
    return beeps;
}
