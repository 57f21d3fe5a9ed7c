#!/usr/bin/env python3
"""Writes the data file that the ground truth calls for: what a perfect tracer would write.

Usage: truthdat.py IMAGE TRUTH [LABELS]

Each data range of the truth becomes DATA regions, with ASCII regions for its runs of at least four
bytes 20-7E; the rows take several widths in turn. LABELS (an ld65 label file) adds its names, and
each range gets a comment line where it starts and a comment on its last byte. Every line obeys
d6502's order and limits, so that d6502 takes the file whole: the round trip relies on it.
"""

import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from score import readtruth  # noqa: E402

NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
DATACOUNTS = (16, 8, 24)
ASCIICOUNTS = (32, 70, 10)
TABLESIZE = 999


def usable(name):
    # A, X and Y are registers to ca65, and a three-letter name could be a mnemonic.
    return NAME.fullmatch(name) and len(name) <= 39 and len(name) != 3 and name.upper() not in ("A", "X", "Y")


def pieces(image, start, end):
    """The regions of one data range: (kind, first, last) as offsets into the image."""
    out, run = [], start
    i = start
    while i <= end:
        j = i
        while j <= end and 0x20 <= image[j] <= 0x7E:
            j += 1
        if j - i >= 4:
            if run < i:
                out.append(("DATA", run, i - 1))
            out.append(("ASCII", i, j - 1))
            run = j
        i = j + 1 if j == i else j
    if run <= end:
        out.append(("DATA", run, end))
    return out


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write("usage: truthdat.py IMAGE TRUTH [LABELS]\n")
        return 2
    with open(argv[1], "rb") as f:
        image = f.read()
    fmt, org, kinds = readtruth(argv[2])
    lines = ["; the data file of the ground truth (%s image)" % fmt, "ORG %04X" % org]

    if len(argv) == 4:
        seen, labels = set(), []
        for line in open(argv[3]):
            m = re.fullmatch(r"al ([0-9A-Fa-f]{6}) \.(\S+)", line.strip())
            if m and usable(m.group(2)) and m.group(2) not in seen and len(labels) < TABLESIZE:
                seen.add(m.group(2))
                labels.append("LABEL %04X %s" % (int(m.group(1), 16) & 0xFFFF, m.group(2)))
        lines.extend(labels)

    ranges, first = [], 0
    for n in range(1, len(kinds) + 1):
        if n == len(kinds) or kinds[n] != kinds[first]:
            ranges.append((kinds[first], first, n - 1))
            first = n
    regions, comments, commlines = [], [], []
    for kind, start, end in ranges:
        at = lambda n: (org + n) & 0xFFFF
        commlines.append("COMMENTLINE %04X %s from %04X to %04X" % (at(start), kind, at(start), at(end)))
        comments.append("COMMENT %04X last byte of %s" % (at(end), kind))
        if kind == "data":
            for what, a, b in pieces(image, start, end):
                counts = ASCIICOUNTS if what == "ASCII" else DATACOUNTS
                regions.append("%s %04X-%04X %d" % (what, at(a), at(b), counts[len(regions) % 3]))
    for table in (regions, comments, commlines):
        if len(table) > TABLESIZE:
            sys.stderr.write("truthdat.py: more than %d entries of a table\n" % TABLESIZE)
            return 1
    lines.extend(regions + comments + commlines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
