#!/usr/bin/env python3
"""--source on containers: the source rebuilds the file that was read, its headers, vectors and
unmapped banks included, in each dialect, and its first line never writes over the input.

Usage: containers.py D6502TRACE WORKDIR. Exits 77 when no assembler is installed."""
import os
import shutil
import struct
import subprocess
import sys

trace, work = sys.argv[1], sys.argv[2]
dialects = [d for d, tools in (("acme", ["acme"]), ("ca65", ["ca65", "ld65"]), ("64tass", ["64tass"]))
            if all(shutil.which(t) for t in tools)]
if not dialects:
    print("no assembler installed: skipped")
    sys.exit(77)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# A routine that prints a string through a pointer, at org; the string's address as two immediates.
def program(org):
    text = org + 14
    return bytes([0xA9, text & 0xFF, 0xA0, text >> 8, 0x20, (org + 8) & 0xFF, (org + 8) >> 8, 0x60,
                  0x85, 0xFB, 0x84, 0xFC, 0x60, 0x00]) + b"HELLO\x00"

files = {}
# Two segments, the init vector of the first between them, the run vector last.
seg1, seg2 = program(0x2000), program(0x3000)
files["two.xex"] = (b"\xFF\xFF" + struct.pack("<HH", 0x2000, 0x2000 + len(seg1) - 1) + seg1 +
                    struct.pack("<HH", 0x2E2, 0x2E3) + struct.pack("<H", 0x2000) +
                    b"\xFF\xFF" + struct.pack("<HH", 0x3000, 0x3000 + len(seg2) - 1) + seg2 +
                    struct.pack("<HHH", 0x2E0, 0x2E1, 0x3000)), []
# A DOS 3.3 binary with a sector's padding after it.
files["dos.bin"] = (struct.pack("<HH", 0x0803, len(program(0x0803))) + program(0x0803) + bytes(40), ["--format", "apple"])
# iNES: one bank at C000 with its vectors and CHR-ROM; three banks, the last at C000, with --bank 1.
def bank(org):
    b = bytearray(16384)
    p = program(org)
    b[0:len(p)] = p
    b[0x3FFA:0x4000] = struct.pack("<HHH", org, org, org)
    return bytes(b)
files["one.nes"] = (b"NES\x1a\x01\x01" + bytes(10) + bank(0xC000) + bytes(range(256)) * 32, [])
files["three.nes"] = (b"NES\x1a\x03\x00" + bytes(10) + bank(0x8000) + bank(0x8000)[:100] + bytes(16284) + bank(0xC000),
                      ["--bank", "1"])

# A tape of two programs: the source rebuilds the one taken, and says where it comes from.
def t64(progs):
    head = b"C64S tape image file".ljust(32, b"\0") + struct.pack("<HHH", 0x0101, len(progs), len(progs)) + b"\0\0" + b"TAPE".ljust(24, b" ")
    entries, body, off = b"", b"", 64 + 32 * len(progs)
    for load, data, name in progs:
        entries += struct.pack("<BBHHHI", 1, 0x82, load, load + len(data), 0, off + len(body)) + b"\0" * 4 + name.ljust(16, b" ")
        body += data
    return head + entries + body
prog = program(0x2000)
tape = (t64([(0x2000, prog, b"FIRST"), (0x0801, bytes([0xEA] * 30), b"SECOND")]), [])

fails = 0
path = os.path.join(work, "tape.t64")
with open(path, "wb") as f:
    f.write(tape[0])
for d in dialects:
    p = subprocess.run([trace, "--check", "--source", d, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = p.stdout.split("\n", 1)[0]
    want = "--check: %s rebuilds the program taken out of it, %d bytes" % (d, len(prog) + 2)
    if p.returncode != 0 or want not in p.stderr or not first.startswith("; the program taken out of " + path + ", rebuilt by: ") \
            or " -o tape.prg " not in first:
        print("FAIL tape.t64 %s: status %d: %s; %s" % (d, p.returncode, first, p.stderr.strip()))
        fails += 1
    else:
        print("ok   tape.t64 %s" % d)
for name, (data, options) in files.items():
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    for d in dialects:
        p = subprocess.run([trace, "--check", "--source", d] + options + [path], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
        want = "--check: %s rebuilds the input, %d bytes" % (d, len(data))
        first = p.stdout.split("\n", 1)[0]
        if p.returncode != 0 or want not in p.stderr:
            print("FAIL %s %s: status %d: %s" % (name, d, p.returncode, p.stderr.strip()))
            fails += 1
        elif name.endswith(".xex") and not all(("%s %s" % ({"acme": "!word", "ca65": ".word", "64tass": ".word"}[d], v)) in p.stdout
                                               for v in ("run", "init")):
            print("FAIL %s %s: the run and init vectors are not their names" % (name, d))
            fails += 1
        elif "-o " + name + " " in first or "-o " + path in first:
            print("FAIL %s %s: the first line writes over the input: %s" % (name, d, first))
            fails += 1
        else:
            print("ok   %s %s" % (name, d))
# An edit inside a segment: its header's end follows, and the file still loads.
if shutil.which("acme"):
    path = os.path.join(work, "two.xex")
    src = subprocess.run([trace, "--source", "acme", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    edited = src.replace("\ninit:\n", "\ninit:\n        nop\n", 1)
    with open(os.path.join(work, "edit.a"), "w") as f:
        f.write(edited)
    out = os.path.join(work, "edit.xex")
    a = subprocess.run(["acme", "-f", "plain", "-o", out, os.path.join(work, "edit.a")], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    data = open(out, "rb").read() if a.returncode == 0 else b""
    start, end = struct.unpack("<HH", data[2:6]) if len(data) >= 6 else (0, 0)
    original = files["two.xex"][0]
    if edited == src or a.returncode != 0 or (start, end) != (0x2000, 0x2000 + len(seg1)) or \
            data[6 + len(seg1) + 1:] != original[6 + len(seg1):]:
        print("FAIL two.xex acme: an edited segment does not load: %s" % a.stdout.strip())
        fails += 1
    else:
        print("ok   two.xex acme: edited")
sys.exit(1 if fails else 0)
