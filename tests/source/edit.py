#!/usr/bin/env python3
"""The edit test of --source: does the written source still run after a programmer changes it?

A source that rebuilds its input byte for byte can still be useless to edit: every address of the
program that it writes as a number stays where it was when the code after an edit moves. So each C
program for cc65's sim6502 target is built and run in sim65 (its standard output and exit status are
what it should do), traced with --source, and edited the way a programmer starts a change: one `nop`
line is put right after the label of a routine, the source assembled, the sim65 header of the original
put back in front (the same load and reset address) and the result run again. It must print the same
and exit with the same status. One edit at a time, for up to --edits routines per program, chosen
evenly over the program in the order of the source, the first and the last included.

A routine is a label of code that other code calls: the label that the tracer writes beside a comment
"called from", and `start`, where the program begins. A NOP changes no register and no flag, so an
edit that changes what the program does means that some address after it was written as a number (or
a constant as a name). The NOP goes right after the label, before any `name = * + k` line, whose `*`
is then the address of the instruction that it names a byte of.

Before any edit, the source as written must assemble and equal the image; when it does not, that is
a fault of its own and no edit of that dialect is tried. An edit whose source does not assemble (a
branch pushed out of range) is counted apart from one that runs differently; both are failures.

Usage: edit.py --trace D6502TRACE --work DIR [--dialect D ...] [--manifest FILE ...] [--cycles N]
               [--edits N] [--report] [--limits FILE] [--show] [NAME ...]
A manifest has one program a line, `NAME KIND SOURCE ORG` ('#' starts a comment), SOURCE relative to
the manifest's folder; only the programs of KIND c:sim6502 are taken (built as cl65 -t sim6502 -O builds them).
--limits FILE: lines `NAME DIALECT FAILED`, the most edits of that program and dialect that may fail
(the failures known today, so that the test fails when one more appears); a program not named must
pass every edit. --show says which routines failed and how the run differed.
Exits 0 when every program is within its limits (or with --report), 1 otherwise, 77 when a tool is
missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import shift  # noqa: E402  (one way to read manifests, build and assemble for both tests)
from shift import Failure, assemble, run  # noqa: E402
SIMHEADER = 12
ASSEMBLER = {"ca65": "ca65", "acme": "acme", "64tass": "64tass"}
LABEL = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*):\s*(?:;(.*))?$")


def simulate(path, cycles, cwd):
    """Standard output (bytes), exit status and standard error of the program in sim65."""
    # A program that goes wrong may call the simulator's file functions; its cwd is the work folder.
    p = subprocess.run(["sim65", "-x", str(cycles), path], cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.stdout, p.returncode, p.stderr.decode("latin-1").strip()


def routines(lines):
    """(line index, name) of each routine's label, in the order of the source."""
    found = []
    for i, line in enumerate(lines):
        m = LABEL.match(line)
        if m and (m.group(1) == "start" or "called from" in (m.group(2) or "")):
            found.append((i, m.group(1)))
    return found


def spread(items, k):
    """k of the items, evenly over them, the first and the last included."""
    if len(items) <= k:
        return list(items)
    if k == 1:
        return [items[0]]
    return [items[i * (len(items) - 1) // (k - 1)] for i in range(k)]


def insert_nop(lines, at):
    """The source with a nop put right after the label at line `at`."""
    return "\n".join(lines[:at + 1] + ["        nop"] + lines[at + 1:]) + "\n"


def difference(want, got):
    """A short hint of how the edited run differed from the original's."""
    (wout, wrc, _), (gout, grc, gerr) = want, got
    hints = []
    if wrc != grc:
        hints.append("exit %d, expected %d" % (grc, wrc))
    if wout != gout:
        wl, gl = wout.split(b"\n"), gout.split(b"\n")
        n = next((i for i in range(min(len(wl), len(gl))) if wl[i] != gl[i]), min(len(wl), len(gl)))
        w = wl[n] if n < len(wl) else b"(end of output)"
        g = gl[n] if n < len(gl) else b"(end of output)"
        hints.append("output line %d: %r, expected %r" % (n + 1, g[:60], w[:60]))
    if gerr:
        hints.append("sim65: " + gerr.splitlines()[-1][:80])
    return "; ".join(hints)


def readmanifest(path):
    """(name, source path) of the manifest's C programs for sim65."""
    return [(name, os.path.join(shift.prog_dir[name], source))
            for name, kind, source, _org in shift.readmanifest(path) if kind == "c:sim6502"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trace", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--dialect", action="append", choices=sorted(ASSEMBLER))
    ap.add_argument("--manifest", action="append")
    ap.add_argument("--cycles", type=int, default=20000000, help="sim65's cycle limit of each run")
    ap.add_argument("--edits", type=int, default=10, help="routines to edit per program and dialect")
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--limits")
    ap.add_argument("--show", action="store_true", help="say which routines failed and how")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    dialects = args.dialect or ["acme", "ca65", "64tass"]
    manifests = args.manifest or [os.path.join(HERE, "programs.txt")]
    tools = {"cc65", "ca65", "ld65", "sim65"} | {ASSEMBLER[d] for d in dialects}
    missing = [t for t in sorted(tools) if not shutil.which(t)]
    if missing:
        print("SKIPPED: not found: " + " ".join(missing))
        return 77
    progs = [p for m in manifests for p in readmanifest(m)]
    if args.names:
        progs = [p for p in progs if p[0] in args.names]
    limits = {}
    for line in open(args.limits) if args.limits else []:
        line = line.split("#", 1)[0].split()
        if line:
            limits[(line[0], line[1])] = int(line[2])
    os.makedirs(args.work, exist_ok=True)
    totals = {d: {"tried": 0, "passed": 0, "failed": 0, "unassembled": 0} for d in dialects}
    good = True
    for name, source in progs:
        work = os.path.join(args.work, name)
        os.makedirs(work, exist_ok=True)
        built = os.path.join(work, name + ".sim")
        obj = os.path.join(work, name)
        try:
            # What cl65 -t sim6502 -O does, with no object file left beside the source.
            run(["cc65", "-t", "sim6502", "-O", "-o", obj + ".s", source], work)
            run(["ca65", "-t", "sim6502", "-o", obj + ".o", obj + ".s"], work)
            run(["ld65", "-t", "sim6502", "-o", built, obj + ".o", "sim6502.lib"], work)
        except Failure as e:
            print("FAIL %s: the program does not build: %s" % (name, e))
            good = False
            continue
        data = open(built, "rb").read()
        header, image = data[:SIMHEADER], data[SIMHEADER:]
        if not header.startswith(b"sim65"):
            print("FAIL %s: no sim65 header" % name)
            good = False
            continue
        load = header[8] | header[9] << 8
        want = simulate(built, args.cycles, work)
        if want[1] == 126:
            print("FAIL %s: the program itself runs out of %d cycles" % (name, args.cycles))
            good = False
            continue
        bare = os.path.join(work, name + ".bin")
        with open(bare, "wb") as f:
            f.write(image)
        for dialect in dialects:
            label = "%s %s" % (name, dialect)
            t = subprocess.run([args.trace, "--raw", "-o", "%04X" % load, "--source", dialect, bare],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if t.returncode != 0:
                print("FAIL %s: d6502trace: %s" % (label, t.stderr.strip()))
                good = False
                continue
            try:
                same = assemble(dialect, t.stdout, work, "%s.%s" % (name, dialect))
            except Failure as e:
                print("FAIL %s: the source as written does not assemble: %s" % (label, e))
                good = False
                continue
            if same != image:
                print("FAIL %s: the source as written does not rebuild the image" % label)
                good = False
                continue
            lines = t.stdout.split("\n")
            if lines and lines[-1] == "":
                lines.pop()
            chosen = spread(routines(lines), args.edits)
            if not chosen:
                print("FAIL %s: no routine to edit" % label)
                good = False
                continue
            counts = {"tried": 0, "passed": 0, "failed": 0, "unassembled": 0}
            shown = []
            for at, routine in chosen:
                counts["tried"] += 1
                stem = "%s.%s.%s" % (name, dialect, routine)
                try:
                    ours = assemble(dialect, insert_nop(lines, at), work, stem)
                except Failure as e:
                    counts["unassembled"] += 1
                    shown.append("%s: does not assemble: %s" % (routine, str(e).splitlines()[-1][-160:]))
                    continue
                edited = os.path.join(work, stem + ".sim")
                with open(edited, "wb") as f:
                    f.write(header + ours)
                got = simulate(edited, args.cycles, work)
                if got[:2] == want[:2]:
                    counts["passed"] += 1
                else:
                    counts["failed"] += 1
                    shown.append("%s: %s" % (routine, difference(want, got)))
            bad = counts["failed"] + counts["unassembled"]
            within = bad <= limits.get((name, dialect), 0)
            good = good and within
            for k in counts:
                totals[dialect][k] += counts[k]
            print("%s%s: %d edits, %d passed, %d failed, %d do not assemble" % (
                "ok    " if bad == 0 else "known " if within else "FAIL  ", label,
                counts["tried"], counts["passed"], counts["failed"], counts["unassembled"]))
            for s in shown if args.show else ():
                print("      " + s)
    for dialect in dialects:
        tot = totals[dialect]
        print("total %s: %d edits, %d passed, %d failed, %d do not assemble" % (
            dialect, tot["tried"], tot["passed"], tot["failed"], tot["unassembled"]))
    return 0 if good or args.report else 1


if __name__ == "__main__":
    sys.exit(main())
