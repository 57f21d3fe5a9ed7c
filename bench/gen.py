#!/usr/bin/env python3
"""Deterministic inputs for bench/run.sh.

  gen.py bytes SEED SIZE          SIZE pseudo-random bytes (K/M/G suffixes) on standard output
  gen.py datafile LISTING         a data file that fills all four tables, on standard output

The data file is derived from the plain listing of the input it is meant for (as written by
refwriter or d6502 without a data file), so that its annotations land where the listing has
something: regions cover whole plain lines (decoding after a region stays in step with the plain
listing), comment lines sit on instruction starts, and labels sit on addresses that operands and
branches really name, or on instruction starts so that label lines appear.
"""
import random
import sys

TABLE = 999
SPACE = 0x10000
CHUNK = 1 << 20


def parsesize(text):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text[-1:].upper() in mult:
        return int(text[:-1]) * mult[text[-1].upper()]
    return int(text)


def writebytes(seed, size):
    rng = random.Random(seed)
    out = sys.stdout.buffer
    try:
        while size > 0:
            n = min(size, CHUNK)
            out.write(rng.randbytes(n))
            size -= n
        out.flush()
    except BrokenPipeError:
        # head -c or a reader that stops early is fine; keep the interpreter quiet on exit.
        sys.stdout = None


def readlisting(path):
    """Instruction lines of the first pass over the address space: (address, length, target)."""
    lines = []
    last = -1
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("latin-1").rstrip("\n")
            if len(line) < 16 or line[4] != " " or line[7] != ":":
                continue  # the ORG line
            addr = int(line[0:4], 16)
            if addr <= last:
                break  # wrapped: the tables only act on the first pass
            last = addr
            length = 1 + len(line[8:16].split())
            target = None
            mode = line[16:27].strip().partition(":")[2]
            field = line[27:]
            if mode in ("abs", "abs,x", "abs,y", "ind"):
                target = int(field[1:5], 16)
            elif mode == "rel":
                target = int(field[9:13], 16)
            lines.append((addr, length, target))
    return lines


def spread(items, n):
    """n items picked evenly from items, in order."""
    if len(items) < n:
        sys.exit(f"gen.py: need {n} candidates, have {len(items)}")
    return [items[i * len(items) // n] for i in range(n)]


def writedatafile(path):
    lines = readlisting(path)
    if len(lines) < 4 * TABLE:
        sys.exit(f"gen.py: listing has only {len(lines)} lines in its first pass")
    starts = [a for a, _, _ in lines]

    # Regions: one per 1/999 of the address space, 8 to 24 bytes of whole plain lines each.
    regions = []
    inregion = set()
    j = 0
    for i in range(TABLE):
        want = 16 + i * SPACE // TABLE
        while j < len(lines) and starts[j] < want:
            j += 1
        k = j
        size = 8 + (i % 3) * 8
        while k < len(lines) and starts[k] - starts[j] < size:
            k += 1
        if k >= len(lines):
            sys.exit("gen.py: ran out of lines for regions")
        regions.append((starts[j], starts[k] - 1, i))
        inregion.update(range(j, k))
        j = k
    codelines = [n for n in range(len(lines)) if n not in inregion]

    out = []
    out.append("; every table full: 999 labels, regions, comments and comment lines")
    out.append("ORG 0000")

    # Labels: two of three on operand and branch targets, one on an instruction start.
    targets = []
    seen = set()
    for n in codelines:
        t = lines[n][2]
        if t is not None and t not in seen:
            seen.add(t)
            targets.append(t)
    nline = TABLE // 3
    labelstarts = spread([starts[n] for n in codelines if starts[n] not in seen], nline)
    labeltargets = spread(targets, TABLE - nline)
    addrs = []
    it, il = iter(labeltargets), iter(labelstarts)
    for i in range(TABLE):
        addrs.append(next(il) if i % 3 == 2 else next(it))
    for i, a in enumerate(addrs):
        name = f"L{i:03d}_{a:04X}"
        if i % 5 == 0:
            name = (name + "_a_rather_long_label_name_here")[:39]
        out.append(f"LABEL {a:04X} {name}")

    for start, end, i in regions:
        if i % 4 == 3:
            out.append(f"ASCII {start:04X}-{end:04X} {(0, 8, 12)[i % 3]}")
        else:
            out.append(f"DATA {start:04X}-{end:04X} {(0, 8, 4)[i % 3]}")

    for i in range(TABLE):
        a = 5 + i * SPACE // TABLE
        text = f"note {i:03d} at {a:04X}"
        if i % 4 == 0:
            text = (text + " " + "-" * 79)[:79]
        out.append(f"COMMENT {a:04X} {text}")

    for i, n in enumerate(spread(codelines, TABLE)):
        out.append(f"COMMENTLINE {starts[n]:04X} block {i:03d}")

    sys.stdout.write("\n".join(out) + "\n")


def main(argv):
    if len(argv) == 4 and argv[1] == "bytes":
        writebytes(int(argv[2]), parsesize(argv[3]))
    elif len(argv) == 3 and argv[1] == "datafile":
        writedatafile(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
