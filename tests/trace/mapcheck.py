#!/usr/bin/env python3
"""Draws the map of every corpus image and checks it against the data file of the same run.

Usage: mapcheck.py D6502TRACE D6502 CORPUSDIR WORKDIR

For each image of CORPUSDIR/manifest.txt: d6502trace with the manifest's options and --map writes a
data file and an SVG; the SVG must parse, its cells must draw each byte of the image once, with the
class the data file gives that byte (code outside DATA and ASCII regions, ascii inside ASCII ones,
data or, for a .prg's load address, header inside DATA ones), and d6502 must take the data file
whole. Then names of a routine, of data and of the image that hold XML's special characters must come
out escaped.
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
from score import readdatafile  # noqa: E402 -- d6502's own reading of a data file
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from readermessages import firstmessage  # noqa: E402 -- the one list of d6502's messages

SVG = "{http://www.w3.org/2000/svg}"
CLASSES = ("code", "data", "ascii", "header", "outside")
HOSTILE = "<script>&\"'"
HOSTILEDATA = "</text>&amp;"

failures = []


def fail(what, message):
    failures.append("%s: %s" % (what, message))


def trace(d6502trace, options, image, svg, dat):
    with open(dat, "wb") as out:
        run = subprocess.run([d6502trace] + options + ["--map", svg, image], stdout=out,
                             stderr=subprocess.PIPE)
    return run.returncode, run.stderr.decode("utf-8", "replace")


def addresses(title):
    """The addresses a cell's title names: "C000 C002-C004 data" gives C000, C002, C003, C004."""
    found = []
    for word in title.split():
        m = re.fullmatch(r"([0-9A-F]{4})(?:-([0-9A-F]{4}))?", word)
        if not m:
            break
        first = int(m.group(1), 16)
        last = int(m.group(2), 16) if m.group(2) else first
        found.extend(range(first, last + 1))
    return found


def mapclasses(what, root):
    """The class of each address the map draws outside the image's complement, by address."""
    drawn = {}
    for cell in root.iter(SVG + "path"):
        cls = cell.get("class")
        if cls not in CLASSES:
            continue
        title = cell.find(SVG + "title")
        where = addresses(title.text if title is not None else "")
        if int(cell.get("data-bytes", "-1")) != len(where):
            fail(what, "cell %r: data-bytes %s, its title names %d" % (title.text, cell.get("data-bytes"), len(where)))
        if cls == "outside":
            continue
        for a in where:
            if a in drawn:
                fail(what, "%04X drawn twice" % a)
            drawn[a] = cls
    return drawn


def datclasses(image, prg, dat):
    """The class of each address of the image as the data file has it."""
    with open(dat, "rb") as f:
        org, regions = readdatafile(f.read())
    org = org or 0
    kind = {}
    for start, end, k in regions:
        for a in range(start, end + 1):
            kind[a] = k
    want = {}
    for n in range(len(image)):
        a = (org + n) & 0xFFFF
        k = kind.get(a, "code")
        want[a] = "header" if prg and n < 2 and k == "data" else k
    return want


def checkcorpus(d6502trace, d6502, corpus, work):
    with open(os.path.join(corpus, "manifest.txt")) as f:
        manifest = [line.split() for line in f if line.strip()]
    for name, imagefile, _, *options in manifest:
        image = os.path.join(corpus, imagefile)
        svg, dat = os.path.join(work, name + ".svg"), os.path.join(work, name + ".dat")
        status, err = trace(d6502trace, options, image, svg, dat)
        if status != 0:
            fail(name, "d6502trace exits %d: %s" % (status, err))
            continue
        try:
            root = ET.parse(svg).getroot()
        except ET.ParseError as e:
            fail(name, "the map is not well-formed: %s" % e)
            continue
        with open(image, "rb") as f:
            data = f.read()
        drawn = mapclasses(name, root)
        total = sum(int(c.get("data-bytes")) for c in root.iter(SVG + "path")
                    if c.get("class") in CLASSES and c.get("class") != "outside")
        if total != len(data):
            fail(name, "the cells inside the image add up to %d bytes, the image has %d" % (total, len(data)))
        want = datclasses(data, "--prg" in options, dat)
        if drawn.keys() != want.keys():
            fail(name, "the map draws %d addresses of the image's %d" % (len(drawn.keys() & want.keys()), len(want)))
        counts = {}
        for a, k in want.items():
            counts.setdefault(k, [0, 0])[0] += 1
            counts[k][1] += drawn.get(a) == k
        for k, (n, agree) in sorted(counts.items()):
            if agree != n:
                wrong = sorted(a for a in want if want[a] == k and drawn.get(a) != k)
                fail(name, "%d of %d %s bytes drawn as another class, first %04X" % (n - agree, n, k, wrong[0]))
        listed = subprocess.run([d6502, image, dat], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out = listed.stdout.decode("latin-1")
        said = firstmessage(out)
        if said is not None:
            fail(name, "d6502 says %r" % said)
        if listed.returncode != 0 or listed.stderr:
            fail(name, "d6502 exits %d: %s" % (listed.returncode, listed.stderr.decode("latin-1")))


def checkhostile(d6502trace, work):
    # A routine at the entry, then data, each wide enough for the name the hints give it.
    image = os.path.join(work, HOSTILE + ".bin")
    with open(image, "wb") as f:
        f.write(b"\xea" * 32 + b"\x60" + bytes(223))
    hints = os.path.join(work, "hostile.hints")
    with open(hints, "w") as f:
        f.write("ORG C000\nLABEL C000 %s\nDATA C040-C0FF\nLABEL C040 %s\n" % (HOSTILE, HOSTILEDATA))
    svg, dat = os.path.join(work, "hostile.svg"), os.path.join(work, "hostile.dat")
    status, err = trace(d6502trace, ["--raw", "-o", "C000", "-d", hints], image, svg, dat)
    if status != 0:
        fail("hostile", "d6502trace exits %d: %s" % (status, err))
        return
    with open(svg, encoding="utf-8") as f:
        text = f.read()
    if "<script>" in text:
        fail("hostile", "a raw <script> in the document")
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        fail("hostile", "the map is not well-formed: %s" % e)
        return
    names = [t.text for t in root.iter(SVG + "text") if t.get("class") == "name"]
    # Hint names are made assembler names before they reach the map; the image's name is not.
    for name in ("_script____", "__text__amp_"):
        if name not in names:
            fail("hostile", "the name %r is not on the map; its names: %r" % (name, names))
    title = root.find(SVG + "title").text
    if not title.startswith(image + ": "):
        fail("hostile", "the title %r does not start with the image's name" % title)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write("usage: mapcheck.py D6502TRACE D6502 CORPUSDIR WORKDIR\n")
        return 2
    d6502trace, d6502, corpus, work = argv[1:]
    os.makedirs(work, exist_ok=True)
    checkcorpus(d6502trace, d6502, corpus, work)
    checkhostile(d6502trace, work)
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
