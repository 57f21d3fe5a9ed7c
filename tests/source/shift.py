#!/usr/bin/env python3
"""The shift test of --source: is every byte that holds an address of the program written as a name?

Each program is built twice from its own source: A at its origin and B with all of its code and data
moved by +d. The bytes where A and B differ are the relocations. d6502trace writes source for A; the
origin line of that source is moved by d and the result assembled; it must equal B byte for byte.
Each byte of the comparison is one of:
    missed  B moved it, ours did not
    false   B kept it, ours moved it
    wrong   B moved it, ours moved it to another value
Left out: the two load-address bytes of a .prg and the decimal digits of its BASIC SYS line, which no
disassembler can tie to an address.

Usage: shift.py --trace D6502TRACE --work DIR [--dialect D ...] [--shift HEX ...] [--manifest FILE ...]
                [--report] [--show N] [NAME ...]
A manifest has one program a line, `NAME KIND SOURCE ORG` ('#' starts a comment), SOURCE relative to
the manifest's folder. KIND: c:none, c:c64, c:sim6502 (cc65 C), ca65 (linked with a config of one
memory area at ORG), ca65cfg=CONFIG (linked with CONFIG, whose start addresses from 0100 on are
moved), acme, 64tass (the origin given as the symbol ORG on the command line).
--limits FILE: lines `NAME MISSED FALSE WRONG`, the most a comparison of that program may count (the
faults known today, so that the test fails when one more appears); a program not named must be exact.
Exits 0 when every comparison is within its limits (or with --report), 1 otherwise, 77 when a tool is
missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ORIGIN = {"ca65": re.compile(r"^\.org \$([0-9A-F]{4})$", re.M),
          "acme": re.compile(r"^\* = \$([0-9A-F]{4})$", re.M),
          "64tass": re.compile(r"^\* = \$([0-9A-F]{4})$", re.M)}
RAWCFG = "MEMORY { M: start = $0000, size = $10000, file = %O; } SEGMENTS { CODE: load = M, type = rw; }\n"
ASMCFG = """MEMORY { M: start = $%04X, size = $%04X, file = %%O; }
SEGMENTS { CODE: load = M, type = rw; RODATA: load = M, type = rw, optional = yes;
           DATA: load = M, type = rw, optional = yes; BSS: load = M, type = bss, optional = yes; }
"""
SIMHEADER = 12


class Failure(Exception):
    pass


def run(cmd, cwd):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       stdin=subprocess.DEVNULL)
    if p.returncode != 0:
        raise Failure("%s: %s" % (" ".join(cmd), p.stdout.strip()[:600]))
    return p.stdout


def movedcfg(text, d):
    """A linker config with every start address from 0100 on moved by d."""
    def move(m):
        v = int(m.group(2), 16)
        return m.group(1) + "$%04X" % (v + d) if v >= 0x100 else m.group(0)
    return re.sub(r"(start\s*=\s*)\$([0-9A-Fa-f]+)", move, text)


def build(prog, d, work):
    """Builds the program moved by d; returns the image and the options that d6502trace takes for it."""
    name, kind, source, org = prog
    src = os.path.join(prog_dir[name], source)
    out = os.path.join(work, "%s.%X.bin" % (name, d))
    start = org + d
    if kind.startswith("c:"):
        target = kind[2:]
        obj = os.path.join(work, "%s.%X" % (name, d))
        run(["cc65", "-t", target, "-O", "-o", obj + ".s", src], work)
        run(["ca65", "-t", target, "-o", obj + ".o", obj + ".s"], work)
        link = ["ld65", "-t", target]
        if target == "sim6502":
            cfg = open("/usr/share/cc65/cfg/sim6502.cfg").read()
            # The stack stays at the top of memory, as it does when a program is moved by hand.
            cfg = cfg.replace("size = $FDF0 - __STACKSIZE__", "size = $FDF0 - __STACKSIZE__ - $%X" % d)
            with open(obj + ".cfg", "w") as f:
                f.write(movedcfg(cfg, d))
            link = ["ld65", "-C", obj + ".cfg"]
        else:
            link += ["-S", "0x%04X" % start]
        run(link + ["-o", out, obj + ".o", target + ".lib"], work)
        data = open(out, "rb").read()
        if target == "sim6502":
            # The tracer reads the image without its header, as a raw file at the load address.
            load = data[8] | data[9] << 8
            with open(out, "wb") as f:
                f.write(data[SIMHEADER:])
            return data[SIMHEADER:], ["--raw", "-o", "%04X" % load]
        if target == "c64":
            return data, ["--prg"]
        return data, ["--raw", "-o", "%04X" % start]
    if kind == "ca65" or kind.startswith("ca65cfg="):
        obj = os.path.join(work, "%s.%X" % (name, d))
        if kind == "ca65":
            cfgtext = ASMCFG % (start, 0x10000 - start)
        else:
            cfgtext = movedcfg(open(os.path.join(prog_dir[name], kind[8:])).read(), d)
        with open(obj + ".cfg", "w") as f:
            f.write(cfgtext)
        run(["ca65", "-I", os.path.dirname(src), "-D", "ORG=$%04X" % start, "-o", obj + ".o", src], work)
        run(["ld65", "-C", obj + ".cfg", "-o", out, obj + ".o"], work)
        data = open(out, "rb").read()
        if re.search(r"LOADADDR", cfgtext):
            return data, ["--prg"]
        return data, ["--raw", "-o", "%04X" % start]
    if kind == "acme":
        run(["acme", "-f", "plain", "-DORG=$%04X" % start, "-o", out, src], os.path.dirname(src))
        return open(out, "rb").read(), ["--raw", "-o", "%04X" % start]
    if kind == "64tass":
        run(["64tass", "--nostart", "-q", "-D", "ORG=$%04X" % start, "-o", out, src], os.path.dirname(src))
        return open(out, "rb").read(), ["--raw", "-o", "%04X" % start]
    raise Failure("unknown kind " + kind)


def leftout(image, options):
    """Offsets that no disassembler can tie to an address: a .prg's load address and SYS digits."""
    skip = set()
    if "--prg" not in options or len(image) < 2:
        return skip
    skip.update((0, 1))
    # The first BASIC line: link, number, then tokens up to its 00.
    off = 6
    while off < len(image) and image[off] != 0:
        if image[off] == 0x9E:
            k = off + 1
            while k < len(image) and image[k] in b" 0123456789()":
                skip.add(k)
                k += 1
            break
        off += 1
    return skip


def assemble(dialect, source, work, stem):
    path = os.path.join(work, stem + ".s")
    with open(path, "w") as f:
        f.write(source)
    out = os.path.join(work, stem + ".out")
    if dialect == "ca65":
        cfg = os.path.join(work, "raw.cfg")
        with open(cfg, "w") as f:
            f.write(RAWCFG)
        run(["ca65", "-o", out + ".o", path], work)
        run(["ld65", "-C", cfg, "-o", out, out + ".o"], work)
    elif dialect == "acme":
        run(["acme", "-f", "plain", "-o", out, path], work)
    else:
        run(["64tass", "--nostart", "-q", "-o", out, path], work)
    return open(out, "rb").read()


def compare(a, b, ours, skip):
    counts = {"relocations": 0, "missed": 0, "false": 0, "wrong": 0}
    where = {"missed": [], "false": [], "wrong": []}
    for i in range(len(b)):
        if i in skip:
            continue
        moved = a[i] != b[i]
        counts["relocations"] += moved
        kind = None
        if moved and ours[i] == a[i]:
            kind = "missed"
        elif not moved and ours[i] != b[i]:
            kind = "false"
        elif moved and ours[i] != b[i]:
            kind = "wrong"
        if kind:
            counts[kind] += 1
            where[kind].append(i)
    return counts, where


def measure(name, a, moved, options, image, work, args, dialects, shifts, limits, totals):
    """Traces image (the build A) in each dialect, moves the source by each shift, compares it with
    the moved builds; prints a line per comparison and adds to totals. True when all are within
    their limits."""
    exact = True
    for dialect in dialects:
        t = subprocess.run([args.trace, "--source", dialect] + options + [image],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if t.returncode != 0:
            print("FAIL %s %s: d6502trace: %s" % (name, dialect, t.stderr.strip()))
            exact = False
            continue
        try:
            same = assemble(dialect, t.stdout, work, "%s.%s" % (name, dialect))
        except Failure as e:
            print("FAIL %s %s: does not assemble: %s" % (name, dialect, e))
            exact = False
            continue
        if same != a:
            print("FAIL %s %s: does not rebuild the image" % (name, dialect))
            exact = False
            continue
        for d in shifts:
            b = moved[d][0]
            m = ORIGIN[dialect].search(t.stdout)
            if not m:
                print("FAIL %s %s: no origin line" % (name, dialect))
                exact = False
                break
            org = int(m.group(1), 16)
            text = t.stdout[:m.start()] + m.group(0).replace(m.group(1), "%04X" % (org + d)) + t.stdout[m.end():]
            stem = "%s.%s.%X" % (name, dialect, d)
            try:
                ours = assemble(dialect, text, work, stem)
            except Failure as e:
                print("FAIL %s %s +%04X: does not assemble: %s" % (name, dialect, d, e))
                exact = False
                continue
            if len(ours) != len(b) or len(a) != len(b):
                print("FAIL %s %s +%04X: %d bytes, the moved build %d" % (name, dialect, d, len(ours), len(b)))
                exact = False
                continue
            counts, where = compare(a, b, ours, leftout(a, options))
            bad = counts["missed"] + counts["false"] + counts["wrong"]
            allowed = limits.get(name, {"missed": 0, "false": 0, "wrong": 0})
            within = all(counts[k] <= allowed[k] for k in allowed)
            exact = exact and within
            key = (dialect, d)
            tot = totals.setdefault(key, {k: 0 for k in counts})
            for k in counts:
                tot[k] += counts[k]
            line = "%s %s +%04X: %d relocations, %d missed, %d false, %d wrong" % (
                name, dialect, d, counts["relocations"], counts["missed"], counts["false"], counts["wrong"])
            print(("ok   " if bad == 0 else "known " if within else "FAIL ") + line)
            base = int(options[options.index("-o") + 1], 16) if "-o" in options else (a[0] | a[1] << 8) - 2
            for kind in ("missed", "false", "wrong") if args.show else ():
                if where[kind]:
                    print("     %s at %s" % (kind, " ".join("%04X" % (base + i) for i in where[kind][:args.show])))
    return exact


def readmanifest(path):
    progs = []
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, kind, source, org = line.split()
        prog_dir[name] = os.path.dirname(os.path.abspath(path))
        progs.append((name, kind, source, int(org, 16)))
    return progs


prog_dir = {}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trace", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--dialect", action="append")
    ap.add_argument("--shift", action="append")
    ap.add_argument("--manifest", action="append")
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--limits")
    ap.add_argument("--show", type=int, default=0, help="addresses to show of each kind of fault")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    dialects = args.dialect or ["ca65", "acme", "64tass"]
    shifts = [int(s, 16) for s in (args.shift or ["0100", "0103"])]
    manifests = args.manifest or [os.path.join(HERE, "programs.txt")]
    tools = {"cc65", "ca65", "ld65"} | {"acme", "64tass"} & set(dialects)
    missing = [t for t in sorted(tools) if not shutil.which(t)]
    if missing:
        print("SKIPPED: not found: " + " ".join(missing))
        return 77
    progs = [p for m in manifests for p in readmanifest(m)]
    limits = {}
    for line in open(args.limits) if args.limits else []:
        line = line.split("#", 1)[0].split()
        if line:
            limits[line[0]] = dict(zip(("missed", "false", "wrong"), map(int, line[1:4])))
    if args.names:
        progs = [p for p in progs if p[0] in args.names]
    os.makedirs(args.work, exist_ok=True)
    totals = {}
    exact = True
    for prog in progs:
        name = prog[0]
        work = os.path.join(args.work, name)
        os.makedirs(work, exist_ok=True)
        try:
            a, options = build(prog, 0, work)
            moved = {d: build(prog, d, work) for d in shifts}
        except Failure as e:
            print("FAIL %s: the program does not build: %s" % (name, e))
            exact = False
            continue
        exact = measure(name, a, moved, options, os.path.join(work, "%s.0.bin" % name), work, args, dialects,
                        shifts, limits, totals) and exact
    for (dialect, d), tot in sorted(totals.items()):
        print("total %s +%04X: %d relocations, %d missed, %d false, %d wrong" % (
            dialect, d, tot["relocations"], tot["missed"], tot["false"], tot["wrong"]))
    return 0 if exact or args.report else 1


if __name__ == "__main__":
    sys.exit(main())
