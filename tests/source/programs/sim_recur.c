/* Recursion: towers of Hanoi, a recursive-descent expression parser and
   permutations, with the moves kept in a buffer after the program. */
#include <stdio.h>

/* Exercises recursion four ways and folds the results into the exit status. hanoi counts its moves
   and logs them as text, expr, term and factor evaluate an expression by advancing one shared
   cursor, permute builds arrangements in place, and fib calls itself twice. The counters and
   buffers are globals that start at zero and are never reset. */
static unsigned moves;
static char log[64];
static unsigned char loglen;

static void hanoi(unsigned char n, char from, char to, char via)
{
    if (n == 0) return;
    hanoi(n - 1, from, via, to);
    ++moves;
    /* Each move takes three characters and one byte is kept for main's closing zero: the last
       start allowed is 60, which fills up to 62. Later moves are still counted. */
    if (loglen < sizeof log - 3) {
        log[loglen++] = from;
        log[loglen++] = to;
        log[loglen++] = ' ';
    }
    hanoi(n - 1, via, to, from);
}

static const char *pos;

static int expr(void);

static int factor(void)
{
    int v = 0;
    if (*pos == '(') {
        ++pos;
        v = expr();
        if (*pos == ')') ++pos;
        return v;
    }
    if (*pos == '-') {
        ++pos;
        /* The minus applies to one factor only, so "-(4-10)*(2+3)" is 6 * 5 = 30. */
        return -factor();
    }
    while (*pos >= '0' && *pos <= '9') v = v * 10 + (*pos++ - '0');
    return v;
}

static int term(void)
{
    int v = factor();
    /* Looping rather than recursing on the right makes equal operators group from the left:
       "100/7/2" is 14 / 2 = 7. */
    while (*pos == '*' || *pos == '/') {
        if (*pos++ == '*') v *= factor();
        else v /= factor();
    }
    return v;
}

static int expr(void)
{
    int v = term();
    while (*pos == '+' || *pos == '-') {
        if (*pos++ == '+') v += term();
        else v -= term();
    }
    return v;
}

static char perm[5];
static unsigned char used[5];
static unsigned nperms;

static void permute(unsigned char k, unsigned char n)
{
    unsigned char i;
    if (k == n) {
        ++nperms;
        /* Letters are tried in ascending order, so this prints abcd, abdc, acbd, acdb and the last
           one, dcba. */
        if (nperms <= 4 || nperms == 24) {
            perm[n] = 0;
            printf("  %s\n", perm);
        }
        return;
    }
    for (i = 0; i < n; ++i) {
        if (!used[i]) {
            used[i] = 1;
            perm[k] = 'a' + i;
            permute(k + 1, n);
            /* Frees the letter again for the other positions; perm[k] needs no undoing, as the
               next choice overwrites it. */
            used[i] = 0;
        }
    }
}

static unsigned fib(unsigned char n)
{
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

static const char *const exprs[] = {
    "1+2*3", "(1+2)*3", "-(4-10)*(2+3)", "100/7/2", "2*(3*(4*(5+1)))",
};

int main(void)
{
    unsigned char i;
    int r, sum = 0;

    hanoi(4, 'A', 'C', 'B');
    log[loglen] = 0;
    printf("hanoi(4): %u moves\n%s\n", moves, log);
    for (i = 0; i < sizeof exprs / sizeof exprs[0]; ++i) {
        pos = exprs[i];
        r = expr();
        sum += r;
        printf("%s = %d\n", exprs[i], r);
    }
    puts("permutations of abcd:");
    permute(0, 4);
    printf("%u in all\n", nperms);
    for (i = 0; i <= 12; i += 4) printf("fib(%u) = %u\n", i, fib(i));
    return (sum + moves + nperms) & 0x7F;
}
