#!/usr/bin/env python3
"""Every opcode of a CPU through --source and back, in one dialect.

Two images are made for the CPU: one holding each of its opcodes once, with operands of every kind
(small addresses that need the absolute form forced, addresses outside the program, the starts of
its own instructions), and one in zero page holding its zero-page instructions beyond the 6502's,
with operands inside the program. A hints file marks every byte as code. For each image d6502trace
--cpu (for the zero-page one ;@CPU in the hints) writes the source, and then:
  - --check must say the assembler rebuilds the image;
  - every byte must be code (--stats), and exactly the opcodes the dialect has no text for must be
    written as bytes (this script's own list of what each assembler builds, found by assembling);
  - the source with its origin moved must build the same instructions made at that origin: each
    operand that is an address of the program, in bytes or not, moves with it.

Usage: opcodes.py --trace D6502TRACE --work DIR --cpu NAME --dialect ca65|acme|64tass
Exits 0 when all holds, 1 otherwise, 77 when the dialect's assembler is missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# The NMOS 6502 by rows of 16 opcodes: the mode of each, '*' after the undocumented ones.
NMOS = """
imp indx imp* indx* zp* zp zp zp* imp imm acc imm* abs* abs abs abs*
rel indy imp* indy* zpx* zpx zpx zpx* imp absy imp* absy* absx* absx absx absx*
abs indx imp* indx* zp zp zp zp* imp imm acc imm* abs abs abs abs*
rel indy imp* indy* zpx* zpx zpx zpx* imp absy imp* absy* absx* absx absx absx*
imp indx imp* indx* zp* zp zp zp* imp imm acc imm* abs abs abs abs*
rel indy imp* indy* zpx* zpx zpx zpx* imp absy imp* absy* absx* absx absx absx*
imp indx imp* indx* zp* zp zp zp* imp imm acc imm* ind abs abs abs*
rel indy imp* indy* zpx* zpx zpx zpx* imp absy imp* absy* absx* absx absx absx*
imm* indx imm* indx* zp zp zp zp* imp imm* imp imm* abs abs abs abs*
rel indy imp* indy* zpx zpx zpy zpy* imp absy imp absy* absx* absx absy* absy*
imm indx imm indx* zp zp zp zp* imp imm imp imm* abs abs abs abs*
rel indy imp* indy* zpx zpx zpy zpy* imp absy imp absy* absx absx absy absy*
imm indx imm* indx* zp zp zp zp* imp imm imp imm* abs abs abs abs*
rel indy imp* indy* zpx* zpx zpx zpx* imp absy imp* absy* absx* absx absx absx*
imm indx imm* indx* zp zp zp zp* imp imm imp imm* abs abs abs abs*
rel indy imp* indy* zpx* zpx zpx zpx* imp absy imp* absy* absx* absx absx absx*
"""
LENGTH = {"imp": 1, "acc": 1, "imm": 2, "zp": 2, "zpx": 2, "zpy": 2, "indx": 2, "indy": 2, "zpind": 2,
          "rel": 2, "abs": 3, "absx": 3, "absy": 3, "ind": 3, "absxind": 3, "zprel": 3}
ZEROPAGE = {"zp", "zpx", "zpy", "indx", "indy", "zpind", "zprel"}


def nmos():
    """(documented, undocumented): opcode -> mode."""
    doc, undoc = {}, {}
    for row, line in enumerate(NMOS.split("\n")[1:17]):
        for col, mode in enumerate(line.split()):
            (undoc if mode.endswith("*") else doc)[row * 16 + col] = mode.rstrip("*")
    return doc, undoc


def cmos(bits, wdc):
    """(own, unused): the CMOS part's instructions beyond the 6502's, and its opcodes that run as NOPs."""
    doc, _ = nmos()
    own = {0x80: "rel", 0x5A: "imp", 0x7A: "imp", 0xDA: "imp", 0xFA: "imp", 0x04: "zp", 0x14: "zp",
           0x0C: "abs", 0x1C: "abs", 0x64: "zp", 0x74: "zpx", 0x9C: "abs", 0x9E: "absx", 0x1A: "acc",
           0x3A: "acc", 0x89: "imm", 0x34: "zpx", 0x3C: "absx", 0x7C: "absxind"}
    own.update({0x12 + 0x20 * k: "zpind" for k in range(8)})
    unused = {b: "imm" for b in (0x02, 0x22, 0x42, 0x62, 0x82, 0xC2, 0xE2)}
    unused.update({0x44: "zp", 0x54: "zpx", 0xD4: "zpx", 0xF4: "zpx", 0x5C: "abs", 0xDC: "abs", 0xFC: "abs"})
    for row in range(0, 256, 16):
        for col in (0x03, 0x0B, 0x07, 0x0F):
            unused[row + col] = "imp"
    if bits:
        for row in range(0, 256, 16):
            own[row + 0x07] = "zp"
            own[row + 0x0F] = "zprel"
            del unused[row + 0x07], unused[row + 0x0F]
    if wdc:
        own[0xCB] = own[0xDB] = "imp"
        del unused[0xCB], unused[0xDB]
    assert not (own.keys() & doc.keys()) and not (unused.keys() & doc.keys())
    return own, unused


def instructions(cpu):
    """opcode -> mode for every opcode of the CPU, and the set of those beyond the documented 6502's."""
    doc, undoc = nmos()
    extra = {}
    if cpu == "6502x":
        extra = undoc
    elif cpu != "6502":
        own, unused = cmos(cpu != "65c02", cpu == "w65c02")
        extra = {**own, **unused}
    return {**doc, **extra}, set(extra)


def bytesonly(cpu, dialect):
    """The opcodes for which the dialect has no text that builds them: it builds another opcode for
    every text of the instruction (the NOPs, JAMs and second ANC and SBC of the NMOS part, the CMOS
    parts' unused opcodes), found by assembling each with Debian's ca65, acme and 64tass."""
    if cpu == "6502":
        return set()
    if cpu == "6502x":
        nops = {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA, 0x82, 0x89, 0xC2, 0xE2, 0x44, 0x64,
                0x34, 0x54, 0x74, 0xD4, 0xF4, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}
        jams = {0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}
        return nops | jams | {0x2B, 0xEB}
    _, unused = cmos(cpu != "65c02", cpu == "w65c02")
    if dialect == "64tass" and cpu != "65c02":
        return set(unused) - {0x44, 0x54, 0x82, 0xDC}
    return set(unused)


class Program:
    """Instructions laid one after another from org, each opcode's operand chosen by its mode."""

    def __init__(self, org, opcodes, modes, inside):
        self.org, self.items = org, []
        at = org
        for op in opcodes:
            self.items.append((at, op, modes[op]))
            at += LENGTH[modes[op]]
        self.end = at
        self.inside = inside  # the operands point into the program

    def build(self, shift):
        """The bytes made at org + shift, the operands that are the program's addresses moved with it."""
        starts = [at for at, _, _ in self.items]
        out = bytearray()
        for k, (at, op, mode) in enumerate(self.items):
            out.append(op)
            n = LENGTH[mode] - 1
            own = starts[(k * 7) % len(starts)] + shift  # the start of one of its instructions
            if n == 0:
                pass
            elif mode in ("rel", "zprel"):
                # BBR and BBS test a byte outside the program; the branch goes to the next line.
                out += bytes([0xF0, 0]) if mode == "zprel" else bytes([0])
            elif mode == "imm":
                out.append(k & 0xFF)
            elif mode in ZEROPAGE:
                out.append(own if self.inside else 0x10 + k % 0xE0)
            elif mode in ("ind", "absxind"):
                out += (0x0300 + k).to_bytes(2, "little")  # a vector of the machine's
            else:
                # A small address, which the source must force to the absolute form; one of the
                # machine's; one of the program's.
                out += (0x0010 + k % 0xE0 if k % 3 == 0 else 0x4000 + k if k % 3 == 1 else own).to_bytes(2, "little")
        return bytes(out)


ORIGIN = {"ca65": re.compile(r"^\.org \$([0-9A-F]{4})$", re.M),
          "acme": re.compile(r"^\* = \$([0-9A-F]{4})$", re.M),
          "64tass": re.compile(r"^\* = \$([0-9A-F]{4})$", re.M)}
RAWCFG = "MEMORY { M: start = $0000, size = $10000, file = %O; } SEGMENTS { CODE: load = M, type = rw; }\n"
BYTES = re.compile(r"^\s+(?:\.byte|!byte) \$([0-9A-F]{2})\b", re.M)


def assemble(dialect, text, work, stem):
    src, out = os.path.join(work, stem + ".s"), os.path.join(work, stem + ".out")
    with open(src, "w") as f:
        f.write(text)
    if dialect == "ca65":
        with open(os.path.join(work, "raw.cfg"), "w") as f:
            f.write(RAWCFG)
        cmds = [["ca65", "-o", out + ".o", src], ["ld65", "-C", os.path.join(work, "raw.cfg"), "-o", out, out + ".o"]]
    elif dialect == "acme":
        cmds = [["acme", "-f", "plain", "-o", out, src]]
    else:
        cmds = [["64tass", "--nostart", "-q", "-o", out, src]]
    for cmd in cmds:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode != 0:
            return None, p.stdout.strip()[:400]
    with open(out, "rb") as f:
        return f.read(), ""


def roundtrip(args, name, prog, shift, cpuhint):
    """The faults of one image, as lines."""
    faults = []
    work = args.work
    image = os.path.join(work, name + ".bin")
    want = prog.build(0)
    with open(image, "wb") as f:
        f.write(want)
    hints = os.path.join(work, name + ".dat")
    with open(hints, "w") as f:
        if cpuhint:
            f.write(";@CPU %s\n" % args.cpu)
        f.write(";@CODE %04X-%04X\n" % (prog.org, prog.end - 1))
    options = ["--raw", "-o", "%04X" % prog.org, "-e", "%04X" % prog.org, "-d", hints]
    if not cpuhint:
        options += ["--cpu", args.cpu]
    t = subprocess.run([args.trace, "--source", args.dialect, "--check", "--stats"] + options + [image],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    with open(os.path.join(work, name + ".s"), "w") as f:
        f.write(t.stdout)
    said = "rebuilds the input, %d bytes" % len(want)
    if t.returncode != 0 or said not in t.stderr:
        return ["%s: --check: status %d: %s" % (name, t.returncode, t.stderr.strip()[:600])]
    stats = re.search(r"code (\d+), data (\d+)", t.stderr)
    if not stats or int(stats.group(1)) != len(want):
        faults.append("%s: not all code: %s" % (name, stats.group(0) if stats else t.stderr.strip()))
    code = t.stdout[ORIGIN[args.dialect].search(t.stdout).end():] if ORIGIN[args.dialect].search(t.stdout) else ""
    written = {int(b, 16) for b in BYTES.findall(code)}
    opcodes = {op for _, op, _ in prog.items}
    expect = bytesonly(args.cpu, args.dialect) & opcodes
    for what, ops in (("written as bytes, though the assembler has a text", written - expect),
                      ("written as an instruction the assembler builds otherwise", expect - written)):
        if ops:
            faults.append("%s: %s: %s" % (name, what, " ".join("%02X" % b for b in sorted(ops))))
    # The origin moved: the program's own addresses must move with it.
    m = ORIGIN[args.dialect].search(t.stdout)
    if not m:
        return faults + ["%s: no origin line" % name]
    text = t.stdout[:m.start()] + m.group(0).replace(m.group(1), "%04X" % (prog.org + shift)) + t.stdout[m.end():]
    moved, err = assemble(args.dialect, text, work, name + ".moved")
    if moved is None:
        faults.append("%s: moved by %X: does not assemble: %s" % (name, shift, err))
    elif moved != prog.build(shift):
        b = prog.build(shift)
        at = next((i for i in range(min(len(b), len(moved))) if b[i] != moved[i]), min(len(b), len(moved)))
        faults.append("%s: moved by %X: differs first at %04X" % (name, shift, prog.org + shift + at))
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trace", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cpu", required=True)
    ap.add_argument("--dialect", required=True, choices=sorted(ORIGIN))
    args = ap.parse_args()
    tools = ["ca65", "ld65"] if args.dialect == "ca65" else [args.dialect]
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print("SKIPPED: not found: " + " ".join(missing))
        return 77
    os.makedirs(args.work, exist_ok=True)
    modes, beyond = instructions(args.cpu)
    faults = roundtrip(args, "all", Program(0x2000, sorted(modes), modes, False), 0x0100, False)
    zeropage = [op for op in sorted(beyond) if modes[op] in ZEROPAGE]
    if zeropage:
        faults += roundtrip(args, "zeropage", Program(0x0010, zeropage, modes, True), 0x0020, True)
    for f in faults:
        print("FAIL %s %s %s" % (args.cpu, args.dialect, f))
    if not faults:
        print("ok   %s %s: %d opcodes rebuilt, moved with the program" % (args.cpu, args.dialect, len(modes)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
