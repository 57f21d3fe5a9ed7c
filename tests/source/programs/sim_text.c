/* Text work on a fixed buffer: counting words and lines in text that holds
   CR, LF and tabs, a table of character classes, and a rotating cipher. */
#include <stdio.h>
#include <string.h>
#include <ctype.h>

/* Counts words, lines, white space and letters in a fixed text, then rotates a copy of it by 13
   twice and checks that the original comes back. The counting loop is a small state machine driven
   by klass: inword remembers whether the previous character belonged to a word, so a word is
   counted at its first character only. */
static const char poem[] =
    "The quick brown fox\r\n"
    "\tjumps over\tthe lazy dog.\r\n"
    "Pack my box with\n"
    "five dozen liquor jugs!\n";

/* 0 = other, 1 = letter, 2 = digit, 3 = space: the first 32 codes are all 0 */
static const unsigned char classes[64] = {
    0,0,0,0,0,0,0,0, 0,3,3,0,0,3,0,0, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,
    3,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0, 2,2,2,2,2,2,2,2, 2,2,0,0,0,0,0,0,
};

static unsigned char klass(char c)
{
    /* The cast matters where char is signed: a code above 127 would otherwise be negative, pass
       the test and index before the table. */
    if ((unsigned char)c < sizeof classes) return classes[(unsigned char)c];
    return isalpha((unsigned char)c) ? 1 : 0;
}

static char buffer[128];
static unsigned letters[26];

static void rot(char *s, unsigned char k)
{
    for (; *s; ++s) {
        /* The shift is done on the letter's number from 0 to 25, so it wraps: 'z' by 13 is (25 +
           13) % 26 = 12, 'm'. */
        if (*s >= 'a' && *s <= 'z') *s = 'a' + (*s - 'a' + k) % 26;
        else if (*s >= 'A' && *s <= 'Z') *s = 'A' + (*s - 'A' + k) % 26;
    }
}

static void show(const char *s)
{
    putchar('[');
    for (; *s; ++s) {
        switch (*s) {
        case '\r': fputs("\\r", stdout); break;
        case '\n': fputs("\\n", stdout); break;
        case '\t': fputs("\\t", stdout); break;
        default: putchar(*s); break;
        }
    }
    puts("]");
}

int main(void)
{
    unsigned words = 0, lines = 0, spaces = 0;
    unsigned char inword = 0, i, best = 0;
    const char *p;

    for (p = poem; *p; ++p) {
        switch (klass(*p)) {
        case 1:
            letters[tolower((unsigned char)*p) - 'a']++;
            /* fall through */
        case 2:
            if (!inword) ++words;
            inword = 1;
            break;
        case 3:
            ++spaces;
            /* fall through */
        default:
            inword = 0;
            break;
        }
        if (*p == '\n') ++lines;
    }
    printf("%u words, %u lines, %u spaces\n", words, lines, spaces);
    for (i = 0; i < 26; ++i) {
        /* A strict comparison lets the earlier letter keep a tie. */
        if (letters[i] > letters[best]) best = i;
        if (letters[i] == 0) printf("no '%c'\n", 'a' + i);
    }
    printf("most: '%c' %u times\n", 'a' + best, letters[best]);

    memset(buffer, 0, sizeof buffer);
    /* Copies one byte less than the buffer holds, so the last zero from memset always ends the
       string. The text must fit whole or the comparison below fails. */
    strncpy(buffer, poem, sizeof buffer - 1);
    rot(buffer, 13);
    show(buffer);
    rot(buffer, 13);
    printf("round trip %s\n", strcmp(buffer, poem) == 0 ? "ok" : "broken");
    return words;
}
