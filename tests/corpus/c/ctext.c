/* A tiny text adventure for the C64: rooms are structs of constant data, verbs are a table of names
   and handler pointers, and the script of commands it plays is a table of strings. */
#include <cbm.h>
#include <string.h>

/* Plays a fixed script of commands through a small text adventure. main hands each line to
   perform, which splits off the first word, looks it up in verbs and calls the handler with the
   rest. The handlers share the current room, the items carried and the move count, and print
   through putstr and putnum. NOWHERE marks both a closed exit and a word not found, so it can be
   neither a room number nor a direction. */
#define NOWHERE 255

struct room {
    char const *name;
    char const *text;
    /* Positions in rooms, in the order of dirnames: the hall's north is 1, the library, whose
       south is 0 again. */
    unsigned char exits[4];   /* north, south, east, west */
    /* Position in items; 0 means the room holds nothing. */
    unsigned char item;
};

struct verb {
    char const *word;
    /* Returns 0 when the command was refused, 1 when it was carried out and 2 to end the game. */
    unsigned char (*act)(char const *arg);
};

static char const *const items[] = { "nothing", "a lamp", "a key", "a coin", "a map" };

static struct room const rooms[] = {
    { "hall",    "a long hall with a dusty floor.",        { 1, NOWHERE, 2, NOWHERE }, 1 },
    { "library", "shelves of books reach the ceiling.",    { NOWHERE, 0, 3, NOWHERE }, 4 },
    { "kitchen", "pots hang above a cold stove.",          { 3, NOWHERE, NOWHERE, 0 }, 3 },
    { "study",   "a desk stands by the window.",           { NOWHERE, 2, NOWHERE, 1 }, 2 },
};

static char const *const dirnames[] = { "north", "south", "east", "west" };

static unsigned char here, carrying[8], ncarry, moves;
/* Indexed by room, not by item, which works because a room holds at most one. */
static unsigned char taken[4];

static void putstr(char const *s) {
    while (*s) cbm_k_bsout(*s++);
}
static void newline(void) { cbm_k_bsout(13); }
static void putnum(unsigned char n) {
    if (n >= 100) cbm_k_bsout('0' + n / 100);
    /* Without the % 10, a number from 100 up would give a tens value above 9: 205 gives 20, then
       0. */
    if (n >= 10) cbm_k_bsout('0' + n / 10 % 10);
    cbm_k_bsout('0' + n % 10);
}

static void describe(void) {
    struct room const *r = &rooms[here];
    unsigned char d;
    putstr("you are in the ");
    putstr(r->name);
    putstr(". ");
    putstr(r->text);
    newline();
    if (r->item != 0 && !taken[here]) {
        putstr("you see ");
        putstr(items[r->item]);
        newline();
    }
    putstr("exits:");
    for (d = 0; d < 4; ++d) {
        if (r->exits[d] != NOWHERE) {
            cbm_k_bsout(' ');
            putstr(dirnames[d]);
        }
    }
    newline();
}

static unsigned char findword(char const *const *table, unsigned char n, char const *w) {
    unsigned char i;
    for (i = 0; i < n; ++i)
        if (strcmp(table[i], w) == 0) return i;
    return NOWHERE;
}

static unsigned char go(char const *arg) {
    unsigned char d = findword(dirnames, 4, arg);
    /* The direction is tested first, so that NOWHERE is not used as an index into exits. "go up"
       stops at that test. */
    if (d == NOWHERE || rooms[here].exits[d] == NOWHERE) {
        putstr("you cannot go that way.");
        newline();
        return 0;
    }
    /* Must come before describe, which prints the room that here names. */
    here = rooms[here].exits[d];
    ++moves;
    describe();
    return 1;
}

static unsigned char take(char const *arg) {
    unsigned char item = rooms[here].item;
    (void)arg;
    if (item == 0 || taken[here] || ncarry == sizeof carrying) {
        putstr("there is nothing to take.");
        newline();
        return 0;
    }
    taken[here] = 1;
    carrying[ncarry++] = item;
    putstr("taken: ");
    putstr(items[item]);
    newline();
    return 1;
}

static unsigned char inventory(char const *arg) {
    unsigned char i;
    (void)arg;
    putstr("you carry ");
    /* Entry 0, the mark for an empty room, also serves as the word for empty hands. */
    if (ncarry == 0) putstr(items[0]);
    for (i = 0; i < ncarry; ++i) {
        if (i) putstr(", ");
        putstr(items[carrying[i]]);
    }
    newline();
    return 1;
}

static unsigned char look(char const *arg) {
    (void)arg;
    describe();
    return 1;
}

static unsigned char score(char const *arg) {
    (void)arg;
    putstr("score ");
    putnum(ncarry * 10);
    putstr(" in ");
    putnum(moves);
    putstr(" moves");
    newline();
    return 1;
}

static unsigned char quit(char const *arg) {
    (void)arg;
    putstr("goodbye.");
    newline();
    return 2;
}

static struct verb const verbs[] = {
    { "go", go }, { "take", take }, { "inventory", inventory }, { "look", look },
    { "score", score }, { "quit", quit },
};

/* Visits hall, library, study and kitchen, taking the item in each; "go up" is refused and not
   counted, so the score is 40 in 3 moves. */
static char const *const script[] = {
    "look", "take", "go north", "take", "go east", "take", "go south", "take",
    "go up", "inventory", "score", "quit",
};

static unsigned char perform(char const *line) {
    static char word[16];
    unsigned char i = 0, v;
    /* Copies at most 15 characters, which leaves room for the closing zero. */
    while (line[i] && line[i] != ' ' && i < sizeof word - 1) {
        word[i] = line[i];
        ++i;
    }
    word[i] = 0;
    /* Steps over one blank, so "go north" passes "north"; a lone verb passes an empty string. */
    if (line[i] == ' ') ++i;
    for (v = 0; v < sizeof verbs / sizeof verbs[0]; ++v)
        if (strcmp(verbs[v].word, word) == 0) return verbs[v].act(line + i);
    putstr("i do not know how to ");
    putstr(word);
    newline();
    return 0;
}

int main(void) {
    unsigned char i;
    cbm_k_bsout(147);
    describe();
    for (i = 0; i < sizeof script / sizeof script[0]; ++i) {
        cbm_k_bsout('>');
        putstr(script[i]);
        newline();
        if (perform(script[i]) == 2) break;
    }
    return 0;
}
