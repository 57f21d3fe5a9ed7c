#!/usr/bin/env python3
"""Scores a data file against the ground truth of an image.

Usage: score.py IMAGE TRUTH DATAFILE

Prints one line: the image, recall (of the truly code bytes, the share the data file leaves as
code), precision (of the bytes it leaves as code, the share that is truly code) and the counts
behind them. A byte is left as code when no DATA or ASCII region of the data file holds its
address; the address of the image's n-th byte is the data file's ORG plus n.

The data file is read as d6502 reads it (see readdatafile), so that a line d6502 rejects counts
for nothing here either. One simplification is assumed: every byte inside a region counts as data.
d6502 enters a region only at a listing line, so a region that begins under the operand bytes of
an instruction starts at the next line, and a region that an instruction covers whole is missed;
those few bytes are listed as part of the instruction but are scored as data.
"""

import sys

TABLESIZE = 999
PIECESIZE = 254
WHITE = " \t\n\v\f\r"


def readhex(s, i):
    """strtoul in base 16 from s[i]: (found, negative, value or None if above FFFF, next index)."""
    while i < len(s) and s[i] in WHITE:
        i += 1
    negative = i < len(s) and s[i] == "-"
    if i < len(s) and s[i] in "+-":
        i += 1
    if s[i:i + 2] in ("0x", "0X") and i + 2 < len(s) and s[i + 2] in "0123456789abcdefABCDEF":
        i += 2
    start = i
    while i < len(s) and s[i] in "0123456789abcdefABCDEF":
        i += 1
    if i == start:
        return False, False, None, start
    value = int(s[start:i], 16)
    return True, negative, value if value <= 0xFFFF else None, i


def isaddress(f):
    found, negative, value, _ = f
    return found and not negative and value is not None


def readregion(fields):
    """(start, end) of a DATA or ASCII line's fields, or None when d6502 rejects the line."""
    start = readhex(fields, 0)
    if not isaddress(start):
        return None
    end = 0
    nxt = start[3]
    if nxt < len(fields) and fields[nxt] == "-":
        f = readhex(fields, nxt + 1)
        if f[0]:
            if not isaddress(f):
                return None
            end = f[2]
    return start[2], max(end, start[2])  # no end, or one below the start: the single byte


def pieces(data):
    """The lines as d6502 reads them: pieces of at most 254 bytes, each ended after a line feed."""
    at = 0
    while at < len(data):
        end = data.find(b"\n", at, at + PIECESIZE)
        end = at + PIECESIZE if end < 0 else end + 1
        yield data[at:end]
        at = end


def readdatafile(data):
    """(org, regions) of a data file's bytes: org is None when no ORG line sets it, regions the
    (start, end, kind) of each DATA and ASCII line that d6502 keeps."""
    org, regions = None, []
    for piece in pieces(data):
        line = piece.split(b"\0", 1)[0].decode("latin-1")
        while line and not " " <= line[-1] <= "~":
            line = line[:-1]
        i = 0
        while i < len(line) and line[i] != ";" and not ("A" <= line[i] <= "Z" or "a" <= line[i] <= "z"):
            i += 1  # anything before the first letter or ';' is ignored
        text = line[i:]
        upper = text.upper()
        if upper.startswith("ORG "):
            if org is not None:
                continue  # More than one ORG line
            f = readhex(text, 4)
            if isaddress(f) and f[2] != 0xFFFF:
                org = f[2]  # ORG FFFF reads as unset, as in d6502
        elif upper.startswith("DATA ") or upper.startswith("ASCII "):
            ascii = upper.startswith("ASCII ")
            if len(regions) == TABLESIZE:
                continue
            r = readregion(text[6 if ascii else 5:])
            if r is None or (regions and regions[-1][0] >= r[0]):
                continue  # rejected, or out of order
            regions.append((r[0], r[1], "ascii" if ascii else "data"))
    return org, regions


def readtruth(path):
    info, ranges = {}, []
    with open(path) as f:
        lines = f.read().splitlines()
    for line in lines:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] in ("code", "data"):
            ranges.append((words[0], int(words[1], 16), int(words[2], 16)))
        else:
            info[words[0]] = words[1]
    org, size = int(info["org"], 16), int(info["size"])
    kinds = []
    for kind, start, end in ranges:
        if start != (org + len(kinds)) & 0xFFFF:
            raise ValueError("%s: ranges leave a gap or overlap at %04X" % (path, start))
        kinds.extend([kind] * (((end - start) & 0xFFFF) + 1))
    if len(kinds) != size:
        raise ValueError("%s: ranges cover %d bytes of %d" % (path, len(kinds), size))
    return info.get("format", "raw"), org, kinds


def score(kinds, org, regions):
    """(recall, precision, counts) for the truth kinds of the image's bytes and the data file's
    org and regions."""
    indata = bytearray(0x10000)
    for start, end, _ in regions:
        for a in range(start, end + 1):
            indata[a] = 1
    truecode = leftcode = both = 0
    for n, kind in enumerate(kinds):
        left = not indata[(org + n) & 0xFFFF]
        truecode += kind == "code"
        leftcode += left
        both += left and kind == "code"
    recall = both / truecode if truecode else 1.0
    precision = both / leftcode if leftcode else 1.0
    return recall, precision, {"code": truecode, "left": leftcode, "both": both}


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: score.py IMAGE TRUTH DATAFILE\n")
        return 2
    image, truthpath, datapath = argv[1:]
    _, org, kinds = readtruth(truthpath)
    with open(image, "rb") as f:
        size = len(f.read())
    if size != len(kinds):
        sys.stderr.write("score.py: %s has %d bytes, its truth %d\n" % (image, size, len(kinds)))
        return 1
    with open(datapath, "rb") as f:
        datorg, regions = readdatafile(f.read())
    datorg = 0 if datorg is None else datorg
    recall, precision, n = score(kinds, datorg, regions)
    note = "" if datorg == org else "  ORG %04X, not %04X" % (datorg, org)
    print("%-24s recall %6.2f%%  precision %6.2f%%  code %d, left as code %d, both %d%s"
          % (image.rsplit("/", 1)[-1], 100 * recall, 100 * precision, n["code"], n["left"],
             n["both"], note))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
