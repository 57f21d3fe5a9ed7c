/* qsort over records with a name pointer, printed with printf's widths;
   two comparison functions passed by address. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Sorts one array of records by name and then by score, printing it after each, and then sorts 24
   generated numbers and checks their order. qsort moves the records themselves, so each sort
   replaces the order before it and the end of main sees the score order. */
struct player {
    const char *name;
    unsigned score;
    unsigned char level;
};

static struct player players[] = {
    { "Zelda",   1200, 3 },
    { "Arthur",   450, 1 },
    { "Mia",     9001, 7 },
    { "Bob",      450, 2 },
    { "Quentin",   17, 1 },
    { "Ivy",     3300, 5 },
    { "Dora",    1200, 4 },
};
#define NPLAYERS (sizeof players / sizeof players[0])

static int by_name(const void *a, const void *b)
{
    return strcmp(((const struct player *)a)->name, ((const struct player *)b)->name);
}

static int by_score(const void *a, const void *b)
{
    const struct player *p = a, *q = b;
    /* Highest score first. The scores are compared, not subtracted, because an unsigned difference
       such as 17 - 9001 would wrap. */
    if (p->score != q->score) return p->score < q->score ? 1 : -1;
    /* Equal scores go by rising level, so Arthur (1) precedes Bob (2). qsort promises no order for
       equal elements, so without this the output could vary. */
    return (int)p->level - (int)q->level;
}

static unsigned numbers[24];

static int by_value(const void *a, const void *b)
{
    unsigned x = *(const unsigned *)a, y = *(const unsigned *)b;
    return x < y ? -1 : x > y;
}

static void show(const char *title)
{
    unsigned char i;
    printf("-- %s --\n", title);
    for (i = 0; i < NPLAYERS; ++i) {
        printf("%2u. %-8s %5u L%u\n", i + 1, players[i].name, players[i].score, players[i].level);
    }
}

int main(void)
{
    unsigned char i;
    unsigned seed = 12345, check = 0;

    qsort(players, NPLAYERS, sizeof players[0], by_name);
    show("by name");
    qsort(players, NPLAYERS, sizeof players[0], by_score);
    show("by score");

    for (i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        seed = seed * 25173u + 13849u;
        numbers[i] = seed >> 4;
    }
    qsort(numbers, sizeof numbers / sizeof numbers[0], sizeof numbers[0], by_value);
    for (i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        printf("%04x%c", numbers[i], (i & 7) == 7 ? '\n' : ' ');
        /* The test of i keeps the first round from reading numbers[-1]. */
        if (i && numbers[i - 1] > numbers[i]) ++check;
    }
    printf("first %s, %u out of order\n", players[0].name, check);
    /* Mia leads with 9001 points, so a good run exits with her level, 7. */
    return check ? 1 : players[0].level;
}
