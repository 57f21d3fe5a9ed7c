#!/usr/bin/env python3
"""Deterministic inputs for bench/run.sh.

  gen.py bytes SEED SIZE          SIZE pseudo-random bytes (K/M/G suffixes) on standard output
  gen.py datafile LISTING         a data file that fills all four tables, on standard output
  gen.py memory CORPUS SIZE OUT   a memory image of SIZE bytes at 0000 made of the programs that
                                  tests/corpus/build.sh built into CORPUS, written to OUT; the
                                  tracer's options (-e for each program's start) on standard output
  gen.py worst KIND OUT           an input built to strain one of the tracer's bounds, written to
                                  OUT: ff (64 KiB of FF, an erased ROM), indexed (64 KiB at 0000:
                                  indexed loads whose bases lie in zeros), inline (64 KiB at 0000:
                                  calls to routines that take inline text, half of them slow),
                                  symbols (a symbol file just under the tracer's 4 MiB bound),
                                  codes (;@CODE 0000-FFFF again and again, just under 4 MiB),
                                  entries (300,000 ;@ENTRY lines), tables (full ;@TABLE SPLIT
                                  lines, one for each high address, just under 4 MiB), t64dir (a
                                  .t64 of 65,535 entries, each a program of nearly 64 KiB over
                                  the same bytes), d64dir (a .d64 whose directory runs through the
                                  sectors of one program of 64 KiB, eight entries a sector, each
                                  that program)

The data file is derived from the plain listing of the input it is meant for (as written by
refwriter or d6502 without a data file), so that its annotations land where the listing has
something: regions cover whole plain lines (decoding after a region stays in step with the plain
listing), comment lines sit on instruction starts, and labels sit on addresses that operands and
branches really name, or on instruction starts so that label lines appear.
"""
import random
import subprocess
import sys
import tempfile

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


# Zero page and stack stay RAM, as in a memory dump.
LOWEST = 0x200
# Programs of the corpus linked for no particular machine (cc65's none target), so that their objects
# can be linked again at any address to fill the space the others leave.
RELINKED = ("cvm", "csort")


def sysaddress(prg):
    """The number after the SYS token of a BASIC stub's first line, or None."""
    at = prg.find(b"\x9e", 6, 40)
    if at < 0:
        return None
    text = prg[at + 1:at + 8].lstrip(b" (")
    n = len(text) - len(text.lstrip(b"0123456789"))
    return int(text[:n]) if n else None


def linkat(corpus, name, start, scratch):
    out = f"{scratch}/{name}-{start:04X}.bin"
    subprocess.run(["ld65", "-t", "none", "-S", str(start), "-D", "__STACKSIZE__=0", "-D", "__STACKSTART__=65536",
                    "-o", out, f"{corpus}/{name}.o", "none.lib"], check=True)
    with open(out, "rb") as f:
        return f.read()


def writememory(corpus, size, path):
    """Each program at its own load address where that is free, then copies of the relinkable ones
    in what is left; gaps too small for any of them stay zero."""
    memory, used, starts = bytearray(size), bytearray(size), []

    def place(at, data, entry):
        memory[at:at + len(data)] = data
        used[at:at + len(data)] = b"\1" * len(data)
        starts.append(entry)

    with open(f"{corpus}/manifest.txt") as f:
        manifest = [line.split() for line in f]
    for name, image, _, *options in manifest:
        with open(f"{corpus}/{image}", "rb") as f:
            data = f.read()
        if options[0] == "--prg":
            at, entry = data[0] | data[1] << 8, sysaddress(data)
            data = data[2:]
            entry = entry if entry is not None else at
        else:
            at = entry = int(options[options.index("-o") + 1], 16)
        if at >= LOWEST and at + len(data) <= size and not any(used[at:at + len(data)]):
            place(at, data, entry)
            starts += [int(e, 16) for o, e in zip(options, options[1:]) if o == "-e"]
    with tempfile.TemporaryDirectory() as scratch:
        lengths = {name: len(linkat(corpus, name, 0x1000, scratch)) for name in RELINKED}
        at, turn = LOWEST, 0
        while at < size:
            if used[at]:
                at += 1
                continue
            free = at
            while free < size and not used[free]:
                free += 1
            fits = [n for n in RELINKED[turn:] + RELINKED[:turn] if lengths[n] <= free - at]
            if not fits:
                at = free
                continue
            data = linkat(corpus, fits[0], at, scratch)
            place(at, data, at)
            turn = (RELINKED.index(fits[0]) + 1) % len(RELINKED)
            at += len(data)
    with open(path, "wb") as f:
        f.write(memory)
    print(" ".join(f"-e {e:04X}" for e in sorted(set(starts))))


def worstff():
    return b"\xff" * SPACE


def worstindexed():
    # LDA base,X and LDA base+256,Y pairs over the low half, each base its own, all in the zeros above.
    code = bytearray()
    base = 0x8000
    while len(code) + 7 <= 0x8000:
        code += bytes([0xBD, base & 0xFF, base >> 8, 0xB9, (base + 0x100) & 0xFF, (base + 0x100) >> 8])
        base = 0x8000 + (base - 0x8000 + 3) % 0x7E00
    code.append(0x60)
    return bytes(code) + bytes(SPACE - len(code))


def worstinline():
    # Routines that pull the return address and step past a zero-terminated text; the slow ones
    # wait in a loop first, close to the step limit of one run.
    pull = bytes.fromhex("6885FB6885FC")
    skip = bytes.fromhex("A000E6FBD002E6FCB1FBD0F6A5FC48A5FB4860")
    wait = bytes.fromhex("A025A200CAD0FD88D0F8")
    memory = bytearray(SPACE)
    routines, at = [], 0x8000
    for i in range(512):
        body = pull + (wait if i % 2 else b"") + skip
        memory[at:at + len(body)] = body
        routines.append(at)
        at += len(body)
    site, i = 0, 0
    while site + 7 <= 0x8000:
        r = routines[i % len(routines)]
        memory[site:site + 6] = bytes([0x20, r & 0xFF, r >> 8]) + b"HI\x00"
        site += 6
        i += 1
    memory[site] = 0x60
    return bytes(memory)


def worstsymbols():
    lines, size, i = [], 0, 0
    while True:
        line = f"name_{i:06d} = ${(i * 7919) & 0xFFFF:04X}\n"
        if size + len(line) > (4 << 20) - 64:
            break
        lines.append(line)
        size += len(line)
        i += 1
    return "".join(lines).encode()


def underbound(lines):
    out, size = [], 0
    for line in lines:
        if size + len(line) > (4 << 20) - 64:
            break
        out.append(line)
        size += len(line)
    return "".join(out).encode()


def worstcodes():
    return underbound(";@CODE 0000-FFFF\n" for _ in range(1 << 20))


def worstentries():
    return "".join(f";@ENTRY {(i * 7919) & 0xFFFF:04X}\n" for i in range(300000)).encode()


def worsttables():
    return underbound(f";@TABLE 0000-FFFF SPLIT {i & 0xFFFF:04X}\n" for i in range(1 << 20))


def worstt64dir():
    entries = 0xFFFF
    header = bytearray(64)
    header[0:19] = b"C64 tape image file"
    header[0x20:0x22] = b"\x01\x01"
    header[0x22:0x24] = entries.to_bytes(2, "little")
    header[0x24:0x26] = entries.to_bytes(2, "little")
    start, end = 0x0801, 0xFF00
    entry = bytearray(32)
    entry[0], entry[1] = 1, 0x82
    entry[2:4] = start.to_bytes(2, "little")
    entry[4:6] = end.to_bytes(2, "little")
    entry[8:12] = (64).to_bytes(4, "little")  # the bytes of every program: the directory itself
    entry[16:32] = b"PROGRAM".ljust(16, b" ")
    return bytes(header) + bytes(entry) * entries


def worstd64dir():
    # A 35-track disk: one chain of 258 sectors (64 KiB) from track 1 on, which is also the
    # directory; every slot of it a PRG file of that chain.
    sectors = [21] * 17 + [19] * 7 + [18] * 6 + [17] * 5
    where = [(t + 1, s) for t, n in enumerate(sectors) for s in range(n)]
    disk = bytearray(174848)
    chain = 258
    for i in range(chain):
        sec = i * 256
        if i + 1 < chain:
            disk[sec], disk[sec + 1] = where[i + 1]
        else:
            disk[sec], disk[sec + 1] = 0, 0xFF
        for k in range(8):
            e = sec + 32 * k
            disk[e + 2], disk[e + 3], disk[e + 4] = 0x82, 1, 0
            disk[e + 5:e + 21] = b"PROGRAM".ljust(16, b"\xa0")
    bam = sum(sectors[:17]) * 256
    disk[bam], disk[bam + 1], disk[bam + 2] = 1, 0, 0x41
    return bytes(disk)


def writeworst(kind, path):
    makers = {"ff": worstff, "indexed": worstindexed, "inline": worstinline, "symbols": worstsymbols,
              "codes": worstcodes, "entries": worstentries, "tables": worsttables, "t64dir": worstt64dir,
              "d64dir": worstd64dir}
    if kind not in makers:
        sys.exit(__doc__)
    with open(path, "wb") as f:
        f.write(makers[kind]())


def main(argv):
    if len(argv) == 4 and argv[1] == "bytes":
        writebytes(int(argv[2]), parsesize(argv[3]))
    elif len(argv) == 3 and argv[1] == "datafile":
        writedatafile(argv[2])
    elif len(argv) == 5 and argv[1] == "memory":
        writememory(argv[2], parsesize(argv[3]), argv[4])
    elif len(argv) == 4 and argv[1] == "worst":
        writeworst(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
