#!/usr/bin/env python3
"""Programs of the other CPUs, from their own assemblers' source, read back by d6502trace --cpu.

Each program of the manifest is assembled by its assembler, with the assembler's VICE label file.
Labels truthdataN start bytes that are data and truthcodeN where code resumes (a program starts as
code); that is the truth. d6502trace --cpu CPU reads the image with no hints, only its start (and
the vectors where the image ends at FFFF), and draws the map; the map's classes are scored against
the truth:
    recall     of the bytes that are code, the share the map has as code
    precision  of the bytes the map has as code, the share that are code
Then --source --check must rebuild the image in each of ca65, acme and 64tass, once as the analysis
named things and once with the assembler's own labels (-s), some of which are mnemonics of the CPU
in another dialect.

Usage: programs.py --trace D6502TRACE --work DIR --manifest FILE [NAME ...]
The manifest has one program a line, `NAME ASSEMBLER CPU SOURCE ORG` ('#' starts a comment), SOURCE
relative to the manifest. Each program must score a recall of 99 % and a precision of 99.5 %.
Exits 0 when all holds, 1 otherwise, 77 when an assembler is missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
LABEL = re.compile(r"^al (?:C:)?([0-9A-Fa-f]+) \.(\S+)$")
CA65CFG = "MEMORY { M: start = $%04X, size = $%04X, file = %%O; } SEGMENTS { CODE: load = M, type = rw; }\n"
RECALL, PRECISION = 99.0, 99.5
DIALECTS = ("ca65", "acme", "64tass")


class Failure(Exception):
    pass


def run(cmd, cwd=None):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        raise Failure("%s: %s" % (" ".join(cmd), p.stdout.strip()[:600]))
    return p.stdout


def build(assembler, source, org, work, name):
    """The image and its labels (address by name)."""
    image, labels = os.path.join(work, name + ".bin"), os.path.join(work, name + ".lbl")
    if assembler == "ca65":
        cfg = os.path.join(work, name + ".cfg")
        with open(cfg, "w") as f:
            f.write(CA65CFG % (org, 0x10000 - org))
        run(["ca65", "-g", "-o", os.path.join(work, name + ".o"), source])
        run(["ld65", "-C", cfg, "-Ln", labels, "-o", image, os.path.join(work, name + ".o")])
    elif assembler == "acme":
        run(["acme", "-f", "plain", "--vicelabels", labels, "-o", image, source])
    else:
        run(["64tass", "--nostart", "-q", "--vice-labels", "-l", labels, "-o", image, source])
    names = {}
    for line in open(labels):
        m = LABEL.match(line.strip())
        if m:
            names[m.group(2)] = int(m.group(1), 16)
    with open(image, "rb") as f:
        return f.read(), labels, names


def truth(data, org, names):
    """The set of addresses that are code."""
    marks = sorted((a, n.startswith("truthcode")) for n, a in names.items() if re.fullmatch(r"truth(code|data)\d+", n))
    code, kind, k = set(), True, 0
    for a in range(org, org + len(data)):
        while k < len(marks) and marks[k][0] <= a:
            kind = marks[k][1]
            k += 1
        if kind:
            code.add(a)
    return code


def traced(trace, cpu, image, org, svg):
    """The set of addresses the map draws as code."""
    run([trace, "--cpu", cpu, "--raw", "-o", "%04X" % org, "--map", svg, image])
    code = set()
    for cell in ET.parse(svg).getroot().iter(SVG + "path"):
        if cell.get("class") != "code":
            continue
        title = cell.find(SVG + "title")
        for word in (title.text if title is not None else "").split():
            m = re.fullmatch(r"([0-9A-F]{4})(?:-([0-9A-F]{4}))?", word)
            if not m:
                break
            code.update(range(int(m.group(1), 16), int(m.group(2) or m.group(1), 16) + 1))
    return code


def spans(addresses):
    """Addresses as ranges, "1000-1003 1010"."""
    out, run_ = [], []
    for a in sorted(addresses):
        if run_ and a == run_[-1] + 1:
            run_.append(a)
            continue
        if run_:
            out.append("%04X" % run_[0] + ("-%04X" % run_[-1] if len(run_) > 1 else ""))
        run_ = [a]
    if run_:
        out.append("%04X" % run_[0] + ("-%04X" % run_[-1] if len(run_) > 1 else ""))
    return " ".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trace", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    missing = [t for t in ("ca65", "ld65", "acme", "64tass") if not shutil.which(t)]
    if missing:
        print("SKIPPED: not found: " + " ".join(missing))
        return 77
    here = os.path.dirname(os.path.abspath(args.manifest))
    os.makedirs(args.work, exist_ok=True)
    ok = True
    for line in open(args.manifest):
        line = line.split("#", 1)[0].split()
        if not line or (args.names and line[0] not in args.names):
            continue
        name, assembler, cpu, source, org = line[0], line[1], line[2], os.path.join(here, line[3]), int(line[4], 16)
        try:
            data, labels, names = build(assembler, source, org, args.work, name)
            image = os.path.join(args.work, name + ".bin")
            want = truth(data, org, names)
            got = traced(args.trace, cpu, image, org, os.path.join(args.work, name + ".svg"))
        except Failure as e:
            print("FAIL %s: %s" % (name, e))
            ok = False
            continue
        both = len(want & got)
        recall = 100.0 * both / len(want) if want else 100.0
        precision = 100.0 * both / len(got) if got else 100.0
        good = recall >= RECALL and precision >= PRECISION
        print("%s %s (%s): recall %.2f%% (%d of %d code bytes), precision %.2f%% (%d of %d)" % (
            "ok  " if good else "FAIL", name, cpu, recall, both, len(want), precision, both, len(got)))
        for what, where in (("code taken for data", want - got), ("data taken for code", got - want)):
            if where:
                print("     %s: %s" % (what, spans(where)))
        ok = ok and good
        for dialect in DIALECTS:
            for extra in ([], ["-s", labels]):
                t = subprocess.run([args.trace, "--cpu", cpu, "--raw", "-o", "%04X" % org, "--source", dialect, "--check"]
                                   + extra + [image], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                with open(os.path.join(args.work, "%s%s.%s.s" % (name, ".lbl" if extra else "", dialect)), "w") as f:
                    f.write(t.stdout)
                said = "--check: %s rebuilds the input, %d bytes" % (dialect, len(data))
                if t.returncode != 0 or said not in t.stderr:
                    check = [l for l in t.stderr.splitlines() if "--check:" in l] or [t.stderr.strip()[:600]]
                    print("FAIL %s %s%s: %s" % (name, dialect, " with its labels" if extra else "", check[0]))
                    ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
