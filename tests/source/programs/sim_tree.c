/* Structures that point at each other: a statically linked list built by
   the compiler's initialisers, a binary search tree from malloc, and a
   walk of both by recursion. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Walks a constant linked list of cities, adding each to a binary search tree ordered by name,
   then prints, counts and frees that tree. Nodes only point at the cities, so release frees nodes
   alone. walk also records the greatest depth, which main prints and returns, so it has to run
   before either. */
struct city {
    const char *name;
    unsigned people;            /* thousands */
    const struct city *next;
};

static const struct city c5 = { "Ulm", 126, 0 };
static const struct city c4 = { "Bonn", 330, &c5 };
static const struct city c3 = { "Kiel", 246, &c4 };
static const struct city c2 = { "Essen", 582, &c3 };
static const struct city c1 = { "Hamburg", 1841, &c2 };
static const struct city *const first = &c1;

struct node {
    const struct city *city;
    struct node *left, *right;
};

static struct node *root;
static unsigned char depthmax;

static struct node *insert(struct node *t, const struct city *c)
{
    if (t == 0) {
        t = malloc(sizeof *t);
        /* The link that the caller overwrites was already 0, so after a failed malloc the tree
           stays valid and just lacks this city. */
        if (t == 0) return 0;
        t->city = c;
        t->left = t->right = 0;
        return t;
    }
    if (strcmp(c->name, t->city->name) < 0) t->left = insert(t->left, c);
    else t->right = insert(t->right, c);
    return t;
}

static void walk(const struct node *t, unsigned char depth)
{
    if (t == 0) return;
    if (depth > depthmax) depthmax = depth;
    walk(t->left, depth + 1);
    /* Printing between the two subtrees gives the names in alphabetical order; the empty string
       padded to depth * 2 makes the indent. */
    printf("%*s%s (%u)\n", depth * 2, "", t->city->name, t->city->people);
    walk(t->right, depth + 1);
}

static unsigned count(const struct node *t)
{
    return t ? 1 + count(t->left) + count(t->right) : 0;
}

static void release(struct node *t)
{
    if (t == 0) return;
    /* The children go first, as their pointers cannot be read once t is freed. */
    release(t->left);
    release(t->right);
    free(t);
}

int main(void)
{
    const struct city *c;
    unsigned long people = 0;
    unsigned n;

    for (c = first; c; c = c->next) {
        printf("%-8s %5u\n", c->name, c->people);
        people += c->people;
        root = insert(root, c);
    }
    walk(root, 0);
    n = count(root);
    printf("%u cities, %lu thousand people, depth %u\n", n, people, depthmax);
    release(root);
    /* Five cities and depth 2 (Hamburg, Essen, Bonn) give 52. */
    return n * 10 + depthmax;
}
