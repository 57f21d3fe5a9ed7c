/* A little stack calculator: a table of operator functions, a switch over
   token kinds, and 16-bit constants that are counts, not addresses. */
#include <stdio.h>

/* Evaluates short postfix programs held as text and prints each result, then a checksum of them.
   eval reads one token at a time: digits and d, s, n work on the shared stack directly, while any
   other character is looked up by opindex and run through the function table. The stack persists
   between calls, so eval empties it first. */
typedef int (*binop)(int a, int b);

static int op_add(int a, int b) { return a + b; }
static int op_sub(int a, int b) { return a - b; }
static int op_mul(int a, int b) { return a * b; }
static int op_div(int a, int b) { return b ? a / b : 0; }
static int op_mod(int a, int b) { return b ? a % b : 0; }
static int op_max(int a, int b) { return a > b ? a : b; }

static const binop ops[] = { op_add, op_sub, op_mul, op_div, op_mod, op_max };
/* Same order as ops, since opindex returns a position that indexes both: '^' is at 5 and so means
   op_max. */
static const char opchars[] = "+-*/%^";

static int stack[16];
static unsigned char depth;

static void push(int v)
{
    /* A value pushed on a full stack is dropped; pop likewise gives 0 on an empty one, so no
       program can leave the array. */
    if (depth < sizeof stack / sizeof stack[0]) stack[depth++] = v;
}

static int pop(void)
{
    return depth ? stack[--depth] : 0;
}

static int opindex(char c)
{
    const char *p;
    for (p = opchars; *p; ++p) {
        if (*p == c) return p - opchars;
    }
    return -1;
}

static int eval(const char *s)
{
    int n, k, a, b;
    depth = 0;
    for (;;) {
        switch (*s) {
        case 0:
            return pop();
        case ' ':
            ++s;
            break;
        case 'd':               /* dup */
            a = pop(); push(a); push(a); ++s;
            break;
        case 's':               /* swap */
            /* "2 9 s -" pops 9 then 2 and pushes them back in that order, leaving 2 on top, so the
               minus computes 9 - 2 = 7. */
            a = pop(); b = pop(); push(a); push(b); ++s;
            break;
        case 'n':               /* negate */
            push(-pop()); ++s;
            break;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            n = 0;
            while (*s >= '0' && *s <= '9') n = n * 10 + (*s++ - '0');
            push(n);
            break;
        default:
            k = opindex(*s++);
            if (k < 0) {
                printf("bad token '%c'\n", s[-1]);
                return -1;
            }
            /* The right operand was pushed last and comes off first: "10 2 -" gives b = 2, a = 10. */
            b = pop();
            a = pop();
            push(ops[k](a, b));
            break;
        }
    }
}

static const char *const programs[] = {
    "3 4 +",
    "10 2 - 7 *",
    "1000 7 /",
    "1000 7 %",
    "5 d * d *",
    "2 9 s -",
    "12 n 30 ^",
    "4 4 ?",
    "600 600 * 1000 /",
};

int main(void)
{
    unsigned char i;
    int r;
    unsigned sum = 0;
    unsigned long big = 0;
    unsigned count = 1000;      /* a count that happens to look like a page */

    for (i = 0; i < sizeof programs / sizeof programs[0]; ++i) {
        r = eval(programs[i]);
        printf("%-20s = %d\n", programs[i], r);
        /* The -1 of a bad token wraps in unsigned arithmetic and so simply takes one off the sum. */
        sum += r;
    }
    while (count--) big += count;
    printf("sum %u, big %lu\n", sum, big);
    return sum % 100;
}
