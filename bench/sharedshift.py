#!/usr/bin/env python3
"""The shift test of --source on a corpus of real programs that the project does not hold (a folder
with src/ and the truth files of its build), those whose origin is one line of their source or of
their linker config: each is built at its origin and moved by +d, traced from A with the entry
points of its truth file, and compared as tests/source/shift.py does. A measuring stick, not a
test.

Usage: sharedshift.py --trace D6502TRACE --corpus DIR --work DIR [--dialect D ...] [--shift HEX ...]
                      [--show N] [NAME ...]
DIR is the shared corpus (with src/ and, for the entry points, out/ or the folder build.sh wrote,
given as --truths)."""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "source"))
import shift  # noqa: E402  (the shift test's build, comparison and report)

# name: source folder, source file, origin, how the origin is moved, ca65 options, ld65 options.
PROGRAMS = {
    "a1basic": ("a1basic", "a1basic.s", 0xE000, "org", [], ["-t", "none"]),
    "tinybasic": ("tinybasic", "TinyBasic.asm", 0x7600, "org", ["--feature", "labels_without_colons"], ["-t", "none"]),
    "msbasic-osi": ("msbasic", "msbasic.s", 0xA000, "cfg:osi.cfg", ["-D", "osi"], []),
    "msbasic-cbm2": ("msbasic", "msbasic.s", 0xC000, "cfg:cbmbasic2.cfg", ["-D", "cbmbasic2"], []),
}


def build(name, d, corpus, work):
    folder, source, org, how, copts, lopts = PROGRAMS[name]
    w = os.path.join(work, "%s.%X" % (name, d))
    shutil.rmtree(w, ignore_errors=True)
    shutil.copytree(os.path.join(corpus, "src", folder), w)
    link = list(lopts)
    if how == "org":
        path = os.path.join(w, source)
        text = open(path, encoding="latin-1").read()
        pat = re.compile(r"^(\s*\.org\s+)\$%04X\b" % org, re.M | re.I)
        if not pat.search(text):
            raise shift.Failure("no .org $%04X line in %s" % (org, source))
        text = pat.sub(lambda m: m.group(1) + "$%04X" % (org + d), text, count=1)
        open(path, "w", encoding="latin-1").write(text)
    else:
        cfg = os.path.join(w, how[4:])
        text = open(cfg).read()
        moved = re.sub(r"(start\s*=\s*)\$%04X\b" % org, lambda m: m.group(1) + "$%04X" % (org + d), text, flags=re.I)
        open(cfg, "w").write(moved)
        link = ["-C", how[4:]]
    shift.run(["ca65"] + copts + ["-o", name + ".o", source], w)
    shift.run(["ld65"] + link + ["-o", name + ".bin", name + ".o"], w)
    return open(os.path.join(w, name + ".bin"), "rb").read(), os.path.join(w, name + ".bin")


def entries(truths, name):
    path = os.path.join(truths, name + ".truth") if truths else ""
    if not path or not os.path.exists(path):
        return []
    out = []
    for line in open(path):
        w = line.split()
        if w and w[0] == "entry":
            out += ["-e", w[1]]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trace", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--truths")
    ap.add_argument("--work", required=True)
    ap.add_argument("--dialect", action="append")
    ap.add_argument("--shift", action="append")
    ap.add_argument("--show", type=int, default=0)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    args.report = True
    dialects = args.dialect or ["ca65", "acme", "64tass"]
    shifts = [int(s, 16) for s in (args.shift or ["0100", "0103"])]
    truths = args.truths or os.path.join(args.corpus, "out")
    os.makedirs(args.work, exist_ok=True)
    totals = {}
    for name in args.names or PROGRAMS:
        org = PROGRAMS[name][2]
        try:
            a, image = build(name, 0, args.corpus, args.work)
            moved = {d: build(name, d, args.corpus, args.work) for d in shifts}
        except shift.Failure as e:
            print("FAIL %s: the program does not build: %s" % (name, e))
            continue
        options = ["--raw", "-o", "%04X" % org] + entries(truths, name)
        shift.measure(name, a, moved, options, image, os.path.join(args.work, "%s.0" % name), args, dialects, shifts,
                      {name: {"missed": 1 << 30, "false": 1 << 30, "wrong": 1 << 30}}, totals)
    for (dialect, d), tot in sorted(totals.items()):
        print("total %s +%04X: %d relocations, %d missed, %d false, %d wrong" % (
            dialect, d, tot["relocations"], tot["missed"], tot["false"], tot["wrong"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
