#!/usr/bin/env python3
"""Runs every example session of README.md and the manual pages and compares what it shows with what
the programs print.

A session is a block (``` in the README, .nf to .fi in a page) with lines that begin with "$ ": each
such line is a command, the lines after it up to the next command what it prints. A line "..."
stands for any number of lines; without one the output must be the same line for line. The inputs
are made in a scratch directory: hi.prg assembled from the README's hi.s, the small images that the
examples list, the data file of d6502.1's example; `cat FILE` of a file that is not there writes it.
Usage: examples.py BUILDDIR SOURCEDIR WORKDIR. Exits 77 (skipped) without cl65.
"""
import os
import re
import shutil
import subprocess
import sys


def fenced(text):
    """The texts of the README's fenced blocks, fence by fence (a closing fence opens nothing)."""
    blocks, block = [], None
    for line in text.splitlines():
        if line.startswith("```"):
            if block is None:
                block = []
            else:
                blocks.append("".join(l + "\n" for l in block))
                block = None
        elif block is not None:
            block.append(line)
    return blocks


def readme_sessions(text):
    blocks = fenced(text)
    return [b.splitlines() for b in blocks if any(l.startswith("$ ") for l in b.splitlines())]


def roff(line):
    line = line.replace("\\-", "-").replace("\\&", "").replace("\\(ga", "`").replace("\\(aq", "'")
    return line.replace("\\e", "\\")


def page_sessions(text):
    sessions, block = [], None
    for line in text.splitlines():
        if line == ".nf":
            block = []
        elif line == ".fi":
            if block and any(l.startswith("$ ") for l in block):
                sessions.append(block)
            block = None
        elif block is not None:
            block.append(roff(line))
    return sessions


def commands(session):
    """(command, shown lines) of a session; a command ending in \\ goes on on the next line."""
    out, i = [], 0
    while i < len(session):
        if not session[i].startswith("$ "):
            i += 1
            continue
        cmd = session[i][2:]
        i += 1
        while cmd.endswith("\\") and i < len(session):
            cmd = cmd[:-1] + " " + session[i].strip()
            i += 1
        shown = []
        while i < len(session) and not session[i].startswith("$ "):
            shown.append(session[i])
            i += 1
        out.append((cmd, shown))
    return out


def matches(shown, got):
    """Whether got has the shown lines in order, each run between two "..." lines contiguous; the
    blanks that end a line (a row of DATA items ends in one) are not compared."""
    shown = [l.rstrip() for l in shown]
    got = [l.rstrip() for l in got]
    runs, run = [], []
    for l in shown:
        if l == "...":
            runs.append(run)
            run = []
        else:
            run.append(l)
    runs.append(run)
    if len(runs) == 1:
        return got == shown
    at = 0
    for k, run in enumerate(runs):
        if k == 0:
            if got[:len(run)] != run:
                return False
            at = len(run)
            continue
        if k == len(runs) - 1 and run:
            return len(got) - len(run) >= at and got[len(got) - len(run):] == run
        for start in range(at, len(got) - len(run) + 1):
            if got[start:start + len(run)] == run:
                at = start + len(run)
                break
        else:
            return False
    return True


def makeinputs(src, work):
    readme = open(os.path.join(src, "README.md")).read()
    hi = next(b for b in fenced(readme) if b.startswith("; hi.s:"))
    with open(os.path.join(work, "hi.s"), "w") as f:
        f.write(hi)
    build = re.match(r"; hi.s: (.*)", hi).group(1)
    subprocess.run(build, shell=True, cwd=work, check=True)
    page = open(os.path.join(src, "docs", "d6502.1")).read()
    hello = next(b for b in page_sessions_raw(page) if b[0].startswith("; hello.dat:"))
    with open(os.path.join(work, "hello.dat"), "w") as f:
        f.write("\n".join(hello) + "\n")
    images = {
        "plain.bin": "A9 05 8D 00 C0 B1 FB 10 F8 02 60",
        "hello.bin": "A2 00 BD 0E C0 20 EE FF E8 E0 05 D0 F5 60 48 45 4C 4C 4F 0D 00",
        # JSR FF7D with its text inline, then LDA #0 / STA D020 / RTS (the README's directives)
        "prog.bin": "20 7D FF 48 45 4C 4C 4F 0D 00 A9 00 8D 20 D0 60",
        # a jump through a vector in RAM, two zero bytes, the code it reaches (the README's --log)
        "jump.bin": "A5 10 85 00 A9 C0 85 01 6C 00 00 00 00 EE 20 D0 60",
        # 65C02 with the bit instructions: STZ $10 / BBR0 $10,* / RMB7 $10 / BRA to the start
        "wait.bin": "64 10 0F 10 FD 77 10 80 F7",
        # the NMOS part's undocumented ones: LDX #3 / LAX $10 / SBC #1 (EB) / SAX $11 / DEX / BNE / RTS
        "sub.bin": "A2 03 A7 10 EB 01 87 11 CA D0 F7 60",
    }
    for name, hexbytes in images.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(bytes.fromhex(hexbytes))
    # An 8 KiB ROM at E000: a reset routine, an NMI and an IRQ handler, the vectors at its end.
    rom = bytearray(b"\xFF" * 8192)
    rom[0:8] = bytes.fromhex("78D8A2FF9A4C05E0")
    rom[0x7E] = 0x40
    rom[0x81:0x84] = bytes.fromhex("486840")
    rom[0x1FFA:0x2000] = bytes.fromhex("7EE000E081E0")
    with open(os.path.join(work, "rom.bin"), "wb") as f:
        f.write(rom)
    os.symlink(os.path.abspath(os.path.join(src, "examples")), os.path.join(work, "examples"))
    os.symlink(os.path.abspath(os.path.join(src, "share")), os.path.join(work, "share"))


def page_sessions_raw(text):
    blocks, block = [], None
    for line in text.splitlines():
        if line == ".nf":
            block = []
        elif line == ".fi":
            if block:
                blocks.append([roff(l) for l in block])
            block = None
        elif block is not None:
            block.append(line)
    return blocks


def main():
    build, src, work = sys.argv[1:4]
    if not shutil.which("cl65"):
        print("SKIPPED: cl65 not found (Debian package cc65); the examples need hi.prg")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    env = dict(os.environ, PATH=os.path.abspath(build) + os.pathsep + os.environ["PATH"])
    docs = [("README.md", readme_sessions(open(os.path.join(src, "README.md")).read()))]
    for page in ("d6502.1", "d6502trace.1"):
        docs.append((page, page_sessions(open(os.path.join(src, "docs", page)).read())))
    failed = checked = 0
    top = work
    for doc, sessions in docs:
        # Each document in a directory of its own; a page may show hi.dat before the example that writes it.
        work = os.path.join(top, doc)
        os.makedirs(work)
        makeinputs(src, work)
        subprocess.run("d6502trace hi.prg > hi.dat", shell=True, cwd=work, env=env, check=True)
        for session in sessions:
            for cmd, shown in commands(session):
                cmd = cmd.replace("/usr/share/doc/d6502/examples/", "examples/")
                catted = re.fullmatch(r"cat (\S+)", cmd)
                if catted and not os.path.exists(os.path.join(work, catted.group(1))):
                    with open(os.path.join(work, catted.group(1)), "w") as f:
                        f.write("\n".join(shown) + "\n")
                r = subprocess.run(cmd, shell=True, cwd=work, env=env, stdout=subprocess.PIPE)
                got = r.stdout.decode("latin-1").splitlines()
                checked += 1
                if not matches(shown, got):
                    failed += 1
                    print("%s: `%s' prints what the example does not show:" % (doc, cmd))
                    print("  shown:\n    " + "\n    ".join(shown[:40]))
                    print("  printed:\n    " + "\n    ".join(got[:40]))
    print("%d example commands checked, %d differ" % (checked, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
