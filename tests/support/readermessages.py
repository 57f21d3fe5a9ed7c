#!/usr/bin/env python3
"""The lines by which d6502's listing says that it did not take a data file whole, read from their one
owner: the table readerforms of include/d6502/datafile.h and missedprefix of include/d6502/annot.h.

    readermessages.py --regex     prints an extended regular expression (grep -E) that matches them
As a module: firstmessage(listing) is the first such line of a listing, or None.
"""
import os
import re
import sys

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def forms():
    """(text, how) of every message: how is "quoted" (`Error in file' is followed by the file's
    name), "named" (duplicate label: NAME) or "whole"."""
    with open(os.path.join(TOP, "include", "d6502", "datafile.h")) as f:
        header = f.read()
    table = header[header.index("readerforms[] = {"):]
    table = table[:table.index("};")]
    out = []
    for kind, text, quoted in re.findall(r'\{(read\w+), "([^"]*)", (true|false),', table):
        how = "quoted" if kind == "readunknown" else "named" if kind == "readduplicate" else "whole"
        out.append((text, how))
    with open(os.path.join(TOP, "include", "d6502", "annot.h")) as f:
        missed = re.search(r'missedprefix = "([^"]*)"', f.read()).group(1)
    out.append((missed, "prefix"))
    if len(out) < 10:
        sys.exit("readermessages.py: the table of include/d6502/datafile.h was not found")
    return out


def regex():
    parts = []
    for text, how in forms():
        t = "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in text)
        parts.append({"quoted": "^" + t + " `", "named": "^" + t + ": ", "whole": "^" + t + "$",
                      "prefix": "^" + t}[how])
    return "(" + "|".join(parts) + ")"


def firstmessage(listing):
    pattern = re.compile(regex())
    for line in listing.splitlines():
        if pattern.search(line):
            return line
    return None


if __name__ == "__main__":
    if sys.argv[1:] == ["--regex"]:
        print(regex())
    else:
        sys.exit(__doc__)
