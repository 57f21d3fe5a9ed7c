/* A menu of commands held in tables: text pointers, records that point at
   text and at handlers, and strings with line feeds and tabs in them. */
#include <stdio.h>
#include <string.h>

/* Runs a fixed script of text commands against one running total. For each script line parse
   leaves the command's name in word and its number in arg, find looks the name up in the command
   table, and main calls the handler through the record's pointer. Handlers change total and return
   its new value; unknown names and missing arguments are counted as errors and the script goes on. */
struct command {
    const char *name;
    const char *help;
    int (*run)(int arg);
    unsigned char minarg;
};

static int total;

static int cmd_add(int arg) { total += arg; return total; }
static int cmd_sub(int arg) { total -= arg; return total; }
static int cmd_dbl(int arg) { (void)arg; total <<= 1; return total; }
static int cmd_clr(int arg) { (void)arg; total = 0; return total; }

static const struct command commands[] = {
    { "add",   "add ARG\tto the total\n",      cmd_add, 1 },
    { "sub",   "sub ARG\tfrom the total\n",    cmd_sub, 1 },
    { "dbl",   "double\tthe total\n",          cmd_dbl, 0 },
    { "clear", "clear\tset the total to 0\n",  cmd_clr, 0 },
};
#define NCOMMANDS (sizeof commands / sizeof commands[0])

static const char *const greetings[] = {
    "Good morning.\n",
    "Hello,\tworld.\n",
    "Line one\nline two\n",
    "",
};

static const char *const script[] = {
    "add 5", "add 12", "dbl", "sub 3", "nope", "clear", "add 40", "dbl", "sub 1",
};

static char word[8];

static const struct command *find(const char *name)
{
    unsigned char i;
    for (i = 0; i < NCOMMANDS; ++i) {
        if (strcmp(commands[i].name, name) == 0) {
            return &commands[i];
        }
    }
    return 0;
}

static int parse(const char *line, int *arg)
{
    unsigned char n = 0;
    /* Stops at seven characters to keep room for the closing zero. The rest of a longer name is
       not skipped, so the number after it is not reached and arg stays 0. */
    while (*line && *line != ' ' && n < sizeof word - 1) {
        word[n++] = *line++;
    }
    word[n] = 0;
    *arg = 0;
    while (*line == ' ') ++line;
    while (*line >= '0' && *line <= '9') {
        *arg = *arg * 10 + (*line++ - '0');
    }
    return n;
}

int main(void)
{
    unsigned char i;
    int arg;
    const struct command *c;
    unsigned errors = 0;

    /* The empty string ends the list, so it has to stay last. */
    for (i = 0; greetings[i][0]; ++i) {
        fputs(greetings[i], stdout);
    }
    for (i = 0; i < NCOMMANDS; ++i) {
        printf("%-6s%s", commands[i].name, commands[i].help);
    }
    for (i = 0; i < sizeof script / sizeof script[0]; ++i) {
        parse(script[i], &arg);
        c = find(word);
        if (c == 0) {
            printf("?\t%s\n", word);
            ++errors;
            continue;
        }
        /* A missing number parses as 0, so "add 0" is refused as well; minarg serves only as a yes
           or no. */
        if (c->minarg && arg == 0) {
            puts("missing argument");
            ++errors;
            continue;
        }
        printf("%s %d -> %d\n", c->name, arg, c->run(arg));
    }
    printf("total %d, %u error(s)\n", total, errors);
    /* The script ends at 79 with one error ("nope"), and 79 & 0x3F gives an exit status of 15. */
    return total & 0x3F;
}
