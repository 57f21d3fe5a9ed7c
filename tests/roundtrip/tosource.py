#!/usr/bin/env python3
"""Turns a d6502 listing back into ca65 source that assembles to the same bytes.

Usage: tosource.py LISTING SIZE    (LISTING may be -, SIZE is the image's length in bytes)

The listing may come from a data file: equates, label lines, names in operands, DATA and ASCII
rows, end-of-line comments and comment lines. An instruction is rebuilt from its mnemonic, mode
and operand text, so a wrong operand in the listing changes the bytes; the byte column is used
only where the listing has nothing else (data rows, illegal opcodes, an instruction cut by the end
of the image). Absolute operands get a: and zero-page ones z:, so that ca65 cannot choose another
form. Every name becomes an equate, since a name inside an instruction or a region has no label
line. Any line that is not part of a listing (a message about the data file or a missed
annotation) is an error.

The size is needed because a row does not show how many bytes it holds: the address of the next
listing line does, and for the last line the end of the image does. Bytes at or past the end
(FFFF items, the FF characters of ASCII rows, the FF of missing operand bytes) are not emitted.
ASCII rows must hold only the bytes 20-7E: a zero byte prints nothing and CR or LF break the row.
"""

import re
import sys

HEX4 = re.compile(r"[0-9A-F]{4}")
EQUATE = re.compile(r"^(.*) EQU \$([0-9A-F]{4})$")
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
LABELLINE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*):$")
ADDRLINE = re.compile(r"^[0-9A-F]{4}(?: |: )")
INSTRBYTES = re.compile(r"^([0-9A-F]{2}):((?:[0-9A-F]{2} )*) *$")
DATAROW = re.compile(r"^((?:(?:[0-9A-F]{2}|FFFF) )+)")
COMMENTCOL = 44


class ListingError(Exception):
    pass


def hexbytes(values):
    return "        .byte " + ", ".join("$%02X" % v for v in values)


def asciibytes(text):
    """A .byte line for printable text; the quote goes as a number, ca65 has no escape for it."""
    parts, run = [], ""
    for c in text:
        if c == '"':
            if run:
                parts.append('"%s"' % run)
                run = ""
            parts.append("$22")
        else:
            run += c
    if run:
        parts.append('"%s"' % run)
    return "        .byte " + ", ".join(parts)


def tailcomment(text, start, exact):
    """The comment after column start, or None; raises if the rest is neither empty nor a comment
    at its place. exact: the ';' must stand at column 44 or, on a longer line, right at start."""
    rest = text[start:]
    if rest.strip(" ") == "":
        if exact and rest:
            raise ListingError("blanks after the row")
        return None
    idx = text.find(";", start)
    if idx < 0 or text[start:idx].strip(" ") != "":
        raise ListingError("text after the row that is not a comment")
    good = idx == max(COMMENTCOL, start) if exact else (idx == COMMENTCOL or (idx > COMMENTCOL and text[idx - 1] != " "))
    if not good:
        raise ListingError("comment not at column 44")
    return text[idx + 1:]


def operandtext(mode, op, names):
    """The ca65 operand for the listing's mode name and operand field."""
    def number(pattern):
        m = re.fullmatch(pattern, op)
        if not m:
            raise ListingError("unexpected operand for " + mode)
        return "$" + m.group(1)

    def address(suffix):
        # A two-byte operand is the number or the first name of that address.
        if op in names:
            return op
        return number(r"\$([0-9A-F]{4})" + re.escape(suffix))

    if mode == "imp":
        return ""
    if mode == "accum":
        if op:
            raise ListingError("operand after accum")
        return "a"
    if mode == "imm":
        return "#" + number(r"#([0-9A-F]{2})")
    if mode in ("zp", "zp,x", "zp,y"):
        return "z:" + number(r"Zp RAM 00([0-9A-F]{2})") + mode[2:]
    if mode == "abs":
        return "a:" + address("")
    if mode == "abs,x":
        return "a:" + address(",X") + ",x"
    if mode == "abs,y":
        return "a:" + address(",Y") + ",y"
    if mode == "ind,x":
        return "(" + number(r"([0-9A-F]{2})") + ",x)"
    if mode == "ind,y":
        return "(" + number(r"([0-9A-F]{2})") + "),y"
    if mode == "ind":
        return "(" + address("") + ")"
    if mode == "rel":
        if not op.startswith("Branch->"):
            raise ListingError("unexpected operand for rel")
        op = op[len("Branch->"):]
        return address("")
    raise ListingError("unknown mode " + mode)


MODEBYTES = {"imp": 0, "accum": 0, "imm": 1, "zp": 1, "zp,x": 1, "zp,y": 1, "ind,x": 1,
             "ind,y": 1, "rel": 1, "abs": 2, "abs,x": 2, "abs,y": 2, "ind": 2}


def instruction(text, nbytes, real, names):
    """The source for an instruction line of nbytes bytes (None: the last line, as many as it
    shows) of which real are in the image, or None when the line is not an instruction line of
    that length."""
    m = INSTRBYTES.match(text[5:16])
    if len(text) < 16 or not m:
        return None
    shown = [int(m.group(1), 16)] + [int(b, 16) for b in m.group(2).split()]
    if text[16:] == "Illegal Opcode":
        if len(shown) != 1 or nbytes not in (None, 1):
            return None
        return [hexbytes(shown[:real])] if real else []
    mnemonic, colon, mode = text[16:19], text[19:20], text[20:27].rstrip(" ")
    if not re.fullmatch(r"[A-Z]{3}", mnemonic) or colon != ":" or mode not in MODEBYTES:
        return None
    if MODEBYTES[mode] + 1 != len(shown) or nbytes not in (None, len(shown)) or len(shown) < real:
        return None
    op = text[27:].split(";", 1)[0].rstrip(" ")  # no operand text or remark holds a ';'
    comment = tailcomment(text, 27 + len(op), False)
    if real < len(shown):
        lines = [hexbytes(shown[:real])] if real else []
    else:
        arg = operandtext(mode, op, names)
        lines = ["        " + mnemonic.lower() + (" " + arg if arg else "")]
    if comment is not None and lines:
        lines[-1] += " ; " + comment
    return lines


def datarow(text, start, nbytes, real):
    m = DATAROW.match(text[start:])
    if not m:
        return None
    items = m.group(1).split()
    if nbytes is not None and len(items) != nbytes:
        return None
    values = []
    for i, item in enumerate(items):
        if item == "FFFF":
            if any(x != "FFFF" for x in items[i:]):
                raise ListingError("a byte after the end of the input")
            break
        values.append(int(item, 16))
    if len(values) != real:
        return None
    comment = tailcomment(text, start + len(m.group(1)), True)
    lines = [hexbytes(values)] if values else []
    if comment is not None and lines:
        lines[-1] += " ; " + comment
    return lines


def asciirow(text, start, nbytes, real):
    if nbytes is None:
        # The last row: what lies past the end of the image shows as characters FF.
        nbytes = real
        while text[start + nbytes:start + nbytes + 1] == "\xff":
            nbytes += 1
    chars = text[start:start + nbytes]
    if len(chars) != nbytes:
        raise ListingError("ASCII row shorter than its bytes (a byte outside 20-7E?)")
    if any(not " " <= c <= "~" for c in chars[:real]):
        raise ListingError("ASCII row holds a byte outside 20-7E")
    comment = tailcomment(text, start + nbytes, True)
    lines = [asciibytes(chars[:real])] if real else []
    if comment is not None and lines:
        lines[-1] += " ; " + comment
    return lines


def convert(lines, size):
    out = ["; made from a d6502 listing by tosource.py"]
    names = {}
    at = 0
    while at < len(lines) and not lines[at].startswith("ORG "):
        m = EQUATE.match(lines[at])
        if lines[at] == "" and at + 1 < len(lines) and lines[at + 1].startswith("ORG "):
            at += 1
            continue
        if not m:
            raise ListingError("line %d: not an equate line: %s" % (at + 1, lines[at]))
        name = m.group(1)
        if not NAME.match(name):
            raise ListingError("line %d: not a name for ca65: %s" % (at + 1, name))
        if name not in names:
            names[name] = int(m.group(2), 16)
            out.append("%s = $%s" % (name, m.group(2)))
        at += 1
    if at == len(lines) or not re.fullmatch(r"ORG \$[0-9A-F]{4}", lines[at]):
        raise ListingError("no ORG line")
    org = int(lines[at][5:], 16)
    out.append("        .org $%04X" % org)
    at += 1

    body = lines[at:]
    addrlines = [i for i, t in enumerate(body) if ADDRLINE.match(t)]
    nextaddr = {}
    for k, i in enumerate(addrlines):
        nextaddr[i] = int(body[addrlines[k + 1]][:4], 16) if k + 1 < len(addrlines) else None

    pending = None  # a label line waits for the address it stands above
    for i, text in enumerate(body):
        where = "line %d: " % (at + i + 1)
        try:
            if text == "":
                continue
            if text.startswith("*** "):
                out.append("; " + text[4:])
                continue
            if text.startswith(" " * COMMENTCOL + ";"):
                out.append("        ; " + text[COMMENTCOL + 1:])
                continue
            m = LABELLINE.match(text)
            if m:
                if m.group(1) not in names:
                    raise ListingError("label line without an equate")
                pending = m.group(1)
                continue
            if i not in nextaddr:
                raise ListingError("not a listing line")
            addr = int(text[:4], 16)
            offset = (addr - org) & 0xFFFF
            if pending is not None:
                if names[pending] != addr:
                    raise ListingError("label %s is not this line's address" % pending)
                pending = None
            if offset >= size:
                continue  # a row of a region that runs past the end of the input
            nxt = nextaddr[i]
            nbytes = ((nxt - addr) & 0xFFFF) if nxt is not None else None
            real = min(nbytes, size - offset) if nbytes is not None else size - offset
            first = text[4] == " "
            start = 5 if first else 6
            got = instruction(text, nbytes, real, names) if first else None
            if got is None:
                got = datarow(text, start, nbytes, real)
            if got is None:
                got = asciirow(text, start, nbytes, real)
            out.extend(got)
        except ListingError as e:
            raise ListingError(where + str(e) + ": " + text)
    if pending is not None:
        raise ListingError("label line %s at the end" % pending)
    return out


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: tosource.py LISTING SIZE\n")
        return 2
    data = sys.stdin.buffer.read() if argv[1] == "-" else open(argv[1], "rb").read()
    text = data.decode("latin-1")
    if text.endswith("\n"):
        text = text[:-1]
    if text == "":
        sys.stderr.write("tosource: empty listing\n")
        return 1
    try:
        out = convert(text.split("\n"), int(argv[2]))
    except ListingError as e:
        sys.stderr.write("tosource: %s\n" % e)
        return 1
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("latin-1"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
