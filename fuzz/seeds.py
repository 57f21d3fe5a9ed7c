#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_d6502 from the test fixtures and the example.

usage: seeds.py ROOT CORPUSDIR

Each seed is SHAPE IMAGE [SEPARATOR DATATEXT], the input form that fuzz_d6502.cpp reads. Seeds are
named after their content, so writing them again into a corpus that the fuzzer has grown adds nothing.
"""
import hashlib
import pathlib
import sys

SEPARATOR = b"--dat--"


def hextobytes(text):
    """The image of a fixture's .hex file: hex bytes, '#' comments, XX*N for a byte repeated N times."""
    out = bytearray()
    for line in text.splitlines():
        for word in line.split("#", 1)[0].split():
            byte, _, times = word.partition("*")
            out += bytes([int(byte, 16)]) * (int(times) if times else 1)
    return bytes(out)


def seed(shape, image, datatext=None):
    return bytes([shape]) + image + (SEPARATOR + datatext if datatext is not None else b"")


def limitfile(line, times=1001):
    """A data file that fills one table and goes one line past it; line takes the entry's number."""
    return b"".join(line(i) for i in range(times))


def main():
    root, corpus = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    corpus.mkdir(parents=True, exist_ok=True)
    seeds = []
    golden = root / "tests" / "golden"
    for hexfile in sorted(golden.glob("*.hex")):
        image = hextobytes(hexfile.read_text())
        dat = hexfile.with_suffix(".dat")
        seeds.append(seed(0, image, dat.read_bytes() if dat.exists() else None))
    demo = root / "examples"
    image, dat = (demo / "demo.bin").read_bytes(), (demo / "demo.dat").read_bytes()
    # The example once per command-line shape.
    seeds += [seed(shape, image, dat) for shape in range(8)]
    # Every table at its limit, and the whole address space as one region.
    seeds.append(seed(0, b"\xea" * 16, limitfile(lambda i: b"LABEL %X l%d\n" % (i, i))))
    seeds.append(seed(0, b"\x01" * 16, limitfile(lambda i: b"DATA %X\n" % i)))
    seeds.append(seed(0, b"\xea" * 16, limitfile(lambda i: b"COMMENT %X c\n" % (i // 64))))
    seeds.append(seed(0, b"\xea" * 16, limitfile(lambda i: b"COMMENTLINE %X c\n" % (i // 64))))
    seeds.append(seed(0, bytes(range(256)), b"ORG FFF0\nDATA 0-FFFF 24\nCOMMENT FFF8 %s%n\\n\n"))
    # Over 128 KiB of rows before a run of comment lines, each printed while its row is being built.
    seeds.append(seed(0, b"", b"DATA 0-FFFF 1\n" + limitfile(lambda i: b"COMMENTLINE %X c\n" % (12000 + i), 999)))
    seeds.append(seed(0x40, b"\xea", b"FROB %s%n\n"))
    for s in seeds:
        (corpus / ("seed-" + hashlib.sha1(s).hexdigest())).write_bytes(s)
    print(f"{len(seeds)} seeds in {corpus}")


main()
