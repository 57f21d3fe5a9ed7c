/* Sorting and checksums: a shell sort and an insertion sort with comparison functions passed by
   pointer, a CRC-16 over a constant table, a binary search and number formatting. */
#include <string.h>

/* Sorts an array of pointers to records with each pairing of two sort routines and three
   comparison functions, and folds the formatted records, in sorted order, into one CRC per
   pairing. The records in table stay where they are; only index_ is rearranged. main then sorts by
   key once more for the binary search in find, and its exit status tells whether the lookups and
   the two sorts by key came out as expected. */
typedef signed char (*compare)(void const *a, void const *b);

struct record {
    char name[10];
    unsigned int key;
    unsigned char group;
};

static struct record const initial[] = {
    { "delta", 4000, 2 }, { "alpha", 1000, 1 }, { "kilo", 11000, 3 }, { "echo", 5000, 2 },
    { "bravo", 2000, 1 }, { "juliet", 10000, 3 }, { "golf", 7000, 2 }, { "charlie", 3000, 1 },
    { "india", 9000, 3 }, { "hotel", 8000, 2 }, { "foxtrot", 6000, 2 }, { "lima", 12000, 3 },
};
#define NREC (sizeof initial / sizeof initial[0])

static unsigned int const crctable[16] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
};

/* The last gap must be 1: that pass is a full insertion sort, and the wider ones only shorten its
   moves. */
static unsigned char const gaps[] = { 7, 3, 1 };

static struct record table[NREC];
static struct record *index_[NREC];
static char line[40];
static unsigned int results[8];

static signed char bykey(void const *a, void const *b) {
    /* The arguments point at array slots, which hold record pointers, hence the double
       indirection. */
    unsigned int ka = (*(struct record *const *)a)->key, kb = (*(struct record *const *)b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}
static signed char byname(void const *a, void const *b) {
    int c = strcmp((*(struct record *const *)a)->name, (*(struct record *const *)b)->name);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
static signed char bygroupthenkey(void const *a, void const *b) {
    unsigned char ga = (*(struct record *const *)a)->group, gb = (*(struct record *const *)b)->group;
    if (ga != gb) return ga < gb ? -1 : 1;
    return bykey(a, b);
}

static compare const orders[] = { bykey, byname, bygroupthenkey };

static void shellsort(struct record **v, unsigned char n, compare cmp) {
    unsigned char g, i, j, gap;
    struct record *t;
    for (g = 0; g < sizeof gaps; ++g) {
        gap = gaps[g];
        for (i = gap; i < n; ++i) {
            t = v[i];
            /* Testing j >= gap first keeps j - gap from wrapping below zero. Equal records are not
               moved past each other within a pass. */
            for (j = i; j >= gap && cmp(&v[j - gap], &t) > 0; j -= gap) v[j] = v[j - gap];
            v[j] = t;
        }
    }
}

static void insertsort(struct record **v, unsigned char n, compare cmp) {
    unsigned char i, j;
    struct record *t;
    for (i = 1; i < n; ++i) {
        t = v[i];
        for (j = i; j > 0 && cmp(&v[j - 1], &t) > 0; --j) v[j] = v[j - 1];
        v[j] = t;
    }
}

typedef void (*sorter)(struct record **, unsigned char, compare);
static sorter const sorters[] = { shellsort, insertsort };

static unsigned int crc16(unsigned char const *p, unsigned int n, unsigned int crc) {
    while (n--) {
        /* Relies on a 16-bit unsigned int: the shift drops the used top four bits, and crc >> 12
           stays below 16. From 0xFFFF, the byte 0x31 picks entry 12 and gives 0xFFF0 ^ 0xC18C =
           0x3E7C. */
        crc = (crc << 4) ^ crctable[(crc >> 12) ^ (*p >> 4)];
        crc = (crc << 4) ^ crctable[(crc >> 12) ^ (*p & 0x0F)];
        ++p;
    }
    return crc;
}

static struct record *find(unsigned int key) {
    unsigned char lo = 0, hi = NREC, mid;
    /* Needs index_ sorted by key. The range excludes hi, so 7001 narrows it from 0-12 to 7-12,
       7-9, 7-8 and 7-7, which is empty. */
    while (lo < hi) {
        mid = (lo + hi) / 2;
        if (index_[mid]->key == key) return index_[mid];
        if (index_[mid]->key < key) lo = mid + 1; else hi = mid;
    }
    return 0;
}

static char *utoa10(unsigned int v, char *end) {
    *end = 0;
    do { *--end = (char)('0' + v % 10); v /= 10; } while (v);
    return end;
}

static char const hexdigits[] = "0123456789ABCDEF";
static void hex4(unsigned int v, char *to) {
    unsigned char i;
    for (i = 0; i < 4; ++i) { to[3 - i] = hexdigits[v & 15]; v >>= 4; }
    to[4] = 0;
}

static void format(struct record const *r) {
    static char num[8];
    strcpy(line, r->name);
    strcat(line, " = ");
    /* utoa10 writes backwards from the end of num; strcat copies the digits before the next call
       reuses the buffer. */
    strcat(line, utoa10(r->key, num + sizeof num - 1));
    strcat(line, " group ");
    strcat(line, utoa10(r->group, num + sizeof num - 1));
}

int main(void) {
    unsigned char i, s, o, n = 0;
    static char hex[5];
    memcpy(table, initial, sizeof table);
    for (s = 0; s < sizeof sorters / sizeof sorters[0]; ++s) {
        for (o = 0; o < sizeof orders / sizeof orders[0]; ++o) {
            /* Each sort starts from the same reversed order, not from the result of the one
               before. */
            for (i = 0; i < NREC; ++i) index_[i] = &table[NREC - 1 - i];
            sorters[s](index_, NREC, orders[o]);
            results[n] = 0xFFFF;
            for (i = 0; i < NREC; ++i) {
                format(index_[i]);
                /* The CRC carries on from record to record, so it depends on their order. */
                results[n] = crc16((unsigned char const *)line, strlen(line), results[n]);
            }
            ++n;
        }
    }
    for (i = 0; i < NREC; ++i) index_[i] = &table[i];
    shellsort(index_, NREC, bykey);
    if (find(7000) == 0 || find(7001) != 0) return 1;
    hex4(results[0], hex);
    /* Entries 0 and 3 are the shell sort and the insertion sort, both by key. */
    return results[0] == results[3] ? 0 : 2;
}
