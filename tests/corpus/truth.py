#!/usr/bin/env python3
"""Writes the ground truth of a linked image: which of its bytes are code and which are data.

Usage: truth.py IMAGE FORMAT MAP LABELS DBG LIBTRUTH >TRUTH

FORMAT is raw or prg; MAP, LABELS and DBG are ld65's -m, -Ln and --dbgfile outputs. The debug
file gives each segment's place in the image file; a segment holds code when its name is STARTUP,
LOWCODE, ONCE or starts with CODE, data otherwise, and bytes of the file outside every segment
(fill) are data. Three things refine that:
- the marks of corpus.inc: a label truthdataN starts data and truthcodeN starts code, up to the
  next mark or the end of the segment;
- LIBTRUTH, for library modules whose segment holds the other kind (the map's module list says
  where each module's part of a segment lies);
- the linker's constructor, destructor and interruptor tables (two bytes an entry) are data.

The truth file:
    format raw|prg
    org HHHH            address of the image's first byte (for a .prg, of its load address)
    size N              bytes in the image, decimal
    code HHHH HHHH      a range of code, both ends included
    data HHHH HHHH
with the ranges in address order, covering the image without a gap.
"""

import os
import re
import sys

CODESEGS = {"STARTUP", "LOWCODE", "ONCE"}


def fail(why):
    sys.stderr.write("truth.py: %s\n" % why)
    sys.exit(1)


def readsegments(dbgpath, imagename):
    segs = []
    for line in open(dbgpath):
        if not line.startswith("seg\t"):
            continue
        fields = dict(f.split("=", 1) for f in line.rstrip("\n").split("\t", 1)[1].split(","))
        if "ooffs" not in fields:
            continue  # not in any output file (BSS, ZEROPAGE)
        if os.path.basename(fields["oname"].strip('"')) != imagename:
            fail("segment %s goes to another file" % fields["name"])
        segs.append((fields["name"].strip('"'), int(fields["start"], 16), int(fields["size"], 16),
                     int(fields["ooffs"])))
    return segs


def readlabels(path):
    labels = []
    for line in open(path):
        m = re.match(r"al ([0-9A-Fa-f]{6}) \.(\S+)$", line.strip())
        if m:
            labels.append((int(m.group(1), 16), m.group(2)))
    return labels


def readmodules(mappath):
    """(module file name, segment, offset in the segment, size) from the map's module list."""
    parts, module, inlist = [], None, False
    for line in open(mappath):
        line = line.rstrip("\n")
        if line.startswith("Modules list"):
            inlist = True
            continue
        if inlist and line.startswith("Segment list"):
            break
        if not inlist or not line.strip() or line.startswith("---"):
            continue
        if not line.startswith(" "):
            m = re.search(r"\(([^()]+)\):$", line) or re.match(r"(.+):$", line)
            module = os.path.basename(m.group(1)) if m else None
            continue
        m = re.match(r"\s+(\S+)\s+Offs=([0-9A-F]+)\s+Size=([0-9A-F]+)", line)
        if m and module:
            parts.append((module, m.group(1), int(m.group(2), 16), int(m.group(3), 16)))
    return parts


def readlibtruth(path):
    kinds = {}
    for line in open(path):
        line = line.split("#", 1)[0].split()
        if line:
            if len(line) != 3 or line[2] not in ("code", "data"):
                fail("%s: bad line %s" % (path, " ".join(line)))
            kinds[(line[0], line[1])] = line[2]
    return kinds


def main(argv):
    if len(argv) != 7:
        fail("usage: truth.py IMAGE FORMAT MAP LABELS DBG LIBTRUTH")
    image, fmt, mappath, lblpath, dbgpath, libpath = argv[1:]
    if fmt not in ("raw", "prg"):
        fail("format must be raw or prg")
    size = os.path.getsize(image)
    segs = readsegments(dbgpath, os.path.basename(image))
    if not segs:
        fail("no segment in the image")
    org = (segs[0][1] - segs[0][3]) & 0xFFFF
    for name, start, length, offset in segs:
        if (start - offset) & 0xFFFF != org or offset + length > size:
            fail("segment %s does not sit in the image at its address" % name)
    if fmt == "prg":
        with open(image, "rb") as f:
            head = f.read(2)
        if len(head) < 2 or head[0] | head[1] << 8 != (org + 2) & 0xFFFF:
            fail("the load address is not the address of the third byte")

    kind = ["data"] * size
    labels = readlabels(lblpath)
    marks = sorted((a, int(m.group(2)), m.group(1)) for a, n in labels
                   for m in [re.fullmatch(r"truth(data|code)(\d+)", n)] if m)
    segstart = {}
    for name, start, length, offset in segs:
        segstart[name] = start
        current = "code" if name in CODESEGS or name.startswith("CODE") else "data"
        inside = [(a, k) for a, _, k in marks if start <= a < start + length]
        for i in range(length):
            while inside and inside[0][0] == start + i:
                current = inside.pop(0)[1]
            kind[offset + i] = current

    overrides = readlibtruth(libpath)
    for module, seg, offs, length in readmodules(mappath):
        k = overrides.get((module, seg))
        if k and seg in segstart:
            for a in range(segstart[seg] + offs, segstart[seg] + offs + length):
                kind[(a - org) & 0xFFFF] = k

    values = dict((n, a) for a, n in labels)
    for table in ("CONSTRUCTOR", "DESTRUCTOR", "INTERRUPTOR"):
        at, count = values.get("__%s_TABLE__" % table), values.get("__%s_COUNT__" % table)
        if at is not None and count:
            for a in range(at, at + 2 * count):
                if 0 <= (a - org) & 0xFFFF < size:
                    kind[(a - org) & 0xFFFF] = "data"

    if fmt == "prg" and kind[0:2] != ["data", "data"]:
        fail("the load address of a .prg must be data")
    print("format %s" % fmt)
    print("org %04X" % org)
    print("size %d" % size)
    first = 0
    for i in range(1, size + 1):
        if i == size or kind[i] != kind[first]:
            print("%s %04X %04X" % (kind[first], (org + first) & 0xFFFF, (org + i - 1) & 0xFFFF))
            first = i
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
