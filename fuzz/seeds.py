#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_d6502 from the test fixtures and the example, or with --trace that
of fuzz_trace from the example and a few small hand-assembled images.

usage: seeds.py [--trace] ROOT CORPUSDIR

Each seed is in the input form that its target reads: SHAPE IMAGE [SEPARATOR DATATEXT] for
fuzz_d6502.cpp, FLAGS ORG ENTRY ENTRY IMAGE [--dat-- HINTS] [--sym-- SYMBOLS] for fuzz_trace.cpp.
Seeds are named after their content, so writing them again into a corpus that the fuzzer has grown
adds nothing.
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


# fuzz_trace's flags: the bits of its first byte.
PRG, ORG, ONEENTRY, TWOENTRIES, HINTS, SYMBOLS, MAP, RAWENTRIES = 1, 2, 4, 8, 16, 32, 64, 128


def traceseed(flags, image, org=0, entries=(), hints=None, symbols=None):
    entries = list(entries) + [0] * (2 - len(entries))
    head = bytes([flags]) + b"".join(w.to_bytes(2, "big") for w in [org] + entries)
    return (head + image + (b"--dat--" + hints if hints is not None else b"")
            + (b"--sym--" + symbols if symbols is not None else b""))


def traceseeds(root):
    demo = root / "examples"
    image, dat = (demo / "demo.bin").read_bytes(), (demo / "demo.dat").read_bytes()
    sym = (root / "share" / "d6502" / "platforms" / "c64.sym").read_bytes()
    # A print loop over a string, then an indirect jump through a pointer.
    loop = bytes.fromhex("a200 bd1020 f006 20d2ff e8 d0f5 6c2020") + b"HELLO\0" + bytes(10) + bytes.fromhex("2220 60")
    # A dispatch through a table of addresses less one, pushed and taken by RTS.
    rtsjump = bytes.fromhex("a901 0a aa bd1130 48 bd1030 48 60 eaeaea 1330 1530 e860 c860")
    # A routine that prints the string after its JSR and returns past it.
    inline = bytes.fromhex("200840") + b"AB\0" + bytes.fromhex("60ea 6885fb 6885fc a000 e6fb d002 e6fc b1fb f005"
                                                                "20d2ff d0f1 a5fc 48 a5fb 48 60")
    # The 6502's vectors at the top of memory.
    vectors = bytes.fromhex("78 40 4cf0ff eaeaeaeaeaeaea f1fff0fff1ff")
    # A C64 program: load address, a BASIC line SYS 2061, then the code.
    basic = bytes.fromhex("0108 0b080a00 9e") + b"2061" + bytes.fromhex("00 0000 a941 20d2ff 60")
    # The formats, picked by ORG's first byte when neither --prg nor -o is given: a header each around
    # a little program.
    prog = bytes.fromhex("a900 8d20d0 60")
    apple = (0x6000).to_bytes(2, "little") + len(prog).to_bytes(2, "little") + prog
    xex = bytes.fromhex("ffff 0020 0520") + prog + bytes.fromhex("e002 e102 0020")
    bank = bytearray(prog + bytes(16384 - len(prog)))
    bank[0x3FFA:0x4000] = bytes.fromhex("00c0 00c0 00c0")
    nes = b"NES\x1a\x01\x00\x00\x00" + bytes(8) + bytes(bank)
    tapeprog = (0x0801).to_bytes(2, "little") + basic[2:]
    t64 = bytearray(b"C64 tape image file".ljust(32, b"\0") + bytes.fromhex("0101 0100 0100 0000") + b"SEEDS".ljust(24))
    t64 += bytes([1, 0x82]) + (0x0801).to_bytes(2, "little") + (0x0801 + len(tapeprog) - 2).to_bytes(2, "little")
    t64 += bytes(2) + (96).to_bytes(4, "little") + bytes(4) + b"HELLO".ljust(16) + tapeprog[2:]
    # From track 18 on: the BAM, one directory sector, and the file's one sector at the start of track 19.
    disk = bytearray(20 * 256)
    disk[0:3] = bytes([18, 1, 0x41])
    disk[256:258] = bytes([0, 0xFF])
    disk[258:263] = bytes([0x82, 19, 0])
    disk[263:279] = b"HELLO".ljust(16, b"\xa0")
    disk[19 * 256:19 * 256 + 2] = bytes([0, len(tapeprog) + 1])
    disk[19 * 256 + 2:19 * 256 + 2 + len(tapeprog)] = tapeprog
    # AppleSingle as cc65 writes it: the header, the entries for the ProDOS file info and the data
    # fork, then the two.
    single = (bytes.fromhex("00051600 00020000") + bytes(16) + (2).to_bytes(2, "big")
              + bytes.fromhex("0000000b 00000032 00000008 00000001 0000003a") + len(prog).to_bytes(4, "big")
              + bytes.fromhex("00c3 0006 00006000") + prog)
    # A segment over the loader's vectors, and a run address written a byte at a time.
    spanvec = bytes.fromhex("ffff d802 e702 a900 60ea eaea eaea 0060 1260 1260 ea60")
    halfvec = bytes.fromhex("ffff 0060 0560") + prog + bytes.fromhex("e102 e102 60 e002 e002 00")
    # A tape whose first entry ends where it starts, the second the program.
    badtape = bytearray(t64)
    badtape[0x22] = 2
    badtape[64 + 32:64 + 32] = badtape[64:64 + 32]
    badtape[64 + 4:64 + 6] = badtape[64 + 2:64 + 4]
    badtape[64 + 32 + 8] += 32
    formats = [
        traceseed(0, single, 0x0100),
        traceseed(0, single, 0x0604),  # by the content
        traceseed(0, spanvec, 0x0200),
        traceseed(0, halfvec, 0x0200),
        traceseed(0, bytes(badtape), 0x0400),
        # Outputs named after an input or after each other: refused.
        traceseed(0, xex, 0x0200, [0x0100]),
        traceseed(HINTS, xex, 0x0200, [0x0300], hints=b"ORG 2000\n"),
        traceseed(MAP, xex, 0x0200, [0xC100]),
        traceseed(MAP, xex, 0x0200, [0x8100]),
        traceseed(0, apple, 0x0100),
        traceseed(0, xex, 0x0200),
        traceseed(0, nes, 0x0300),
        traceseed(0, t64, 0x0401),
        traceseed(0, bytes(disk), 0x0500),
        traceseed(0, apple, 0x0604),  # by the content, as an Apple II's
        traceseed(0, basic, 0x0600),  # by the content, as a C64's
    ]
    # A routine that pulls its return address, calls a helper, and returns two bytes further on.
    pullcall = bytes.fromhex("200760 4142 ea 60 6885fb 6885fc 201b60 e6fb e6fb a5fc 48 a5fb 48 60 60")
    # SYS lines that are not a plain address: a sum, a target outside the image.
    withsum = bytes.fromhex("0108 0d080a00 9e") + b"2061" + bytes.fromhex("aa") + b"1" + bytes.fromhex("00 0000 a941 60")
    outside = bytes.fromhex("0108 0c080a00 9e") + b"99999" + bytes.fromhex("00 0000 a941 60")
    # More hint regions than d6502's table takes, and hint names that d6502 would cut or refuse.
    regions = b"ORG 1000\n" + b"".join(b"DATA %04X-%04X\n" % (0x1000 + 2 * k, 0x1000 + 2 * k) for k in range(1000))
    names = b"ORG C000\nLABEL C00C \nLABEL C016 Error: missed0C co\nLABEL C01F a b\nLABEL C021 a_b\nDATA C030-C0FF\n"
    return formats + [
        traceseed(ORG, pullcall, 0x6000),
        traceseed(PRG, withsum),
        traceseed(PRG, outside),
        traceseed(ORG | HINTS, bytes(2000), 0x1000, hints=regions),
        traceseed(ORG | HINTS | MAP, image, 0xC000, hints=names),
        traceseed(ORG, b"\x02\xa9\x05\x8d\x00\xc0\xa2\x10\x60", 0xFFFF),
        traceseed(0, image),
        traceseed(ORG | HINTS | SYMBOLS | MAP, image, 0xC000, hints=dat, symbols=sym),
        traceseed(ORG | TWOENTRIES, image, 0xC000, [0x0C, 0x1F]),
        traceseed(ORG | ONEENTRY | HINTS, image, 0xC000, [0x1F], hints=b"ORG C000\nDATA C02D-C03A 1\n"),
        traceseed(ORG, loop, 0x2000),
        traceseed(ORG | SYMBOLS, loop, 0x2000, symbols=b"al C:ffd2 .chrout\nal C:2010 .msg\n"),
        traceseed(ORG, rtsjump, 0x3000),
        traceseed(ORG, inline, 0x4000),
        traceseed(ORG | MAP, vectors, 0xFFF0),
        traceseed(PRG, basic),
        traceseed(PRG | ONEENTRY | RAWENTRIES | HINTS, basic, 0, [0x080D], hints=b"LABEL 080D main\n"),
        traceseed(PRG, b"\x01"),
        traceseed(0, b""),
    ]


def main():
    trace = sys.argv[1] == "--trace"
    root, corpus = pathlib.Path(sys.argv[1 + trace]), pathlib.Path(sys.argv[2 + trace])
    corpus.mkdir(parents=True, exist_ok=True)
    if trace:
        writeseeds(traceseeds(root), corpus)
        return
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
    writeseeds(seeds, corpus)


def writeseeds(seeds, corpus):
    for s in seeds:
        (corpus / ("seed-" + hashlib.sha1(s).hexdigest())).write_bytes(s)
    print(f"{len(seeds)} seeds in {corpus}")


main()
