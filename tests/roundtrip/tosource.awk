# Turns a d6502 listing back into ca65 source that assembles to the same bytes.
#
# The instruction is rebuilt from the mnemonic, the mode name and the operand text alone; the byte
# column is used only where the listing has nothing else (data rows, illegal opcodes). Absolute
# operands get a: and zero-page ones z:, so that ca65 cannot choose another form. Any line that
# is not part of a plain listing is an error: the listing must not hold messages.

function fail(why) {
    printf "tosource: line %d: %s: %s\n", NR, why, $0 > "/dev/stderr"
    failed = 1
    exit 1
}

# The operand text must match pattern; the result is the hex digits it holds, with a "$".
function hexof(text, pattern, from, len) {
    if (text !~ pattern) fail("unexpected operand for " mode)
    return "$" substr(text, from, len)
}

function bytes(list,    n, i, item, out) {
    n = split(list, item, " ")
    if (n == 0) fail("no bytes")
    for (i = 1; i <= n; i++) {
        if (item[i] !~ ("^" hh "$")) fail("not a byte: " item[i])
        out = out (i > 1 ? ", " : "") "$" item[i]
    }
    return "        .byte " out
}

BEGIN {
    hh = "[0-9A-F][0-9A-F]"
    addr = "\\$" hh hh
}

# Layout: blank lines, comment lines and end-of-line comments (";" at column 44 or later).
/^$/ || /^\*\*\* / { next }
{ sub(/ *;.*$/, "") }

/^ORG \$/ {
    if ($0 !~ ("^ORG " addr "$")) fail("bad ORG line")
    print "        .org " substr($0, 5)
    next
}

# A data row: "C000 01 02 ..." for the first row of a region, "C008: 09 ..." for the others.
$0 ~ ("^" hh hh ": ") { print bytes(substr($0, 6)); next }
$0 ~ ("^" hh hh " " hh " ") || $0 ~ ("^" hh hh " " hh "$") { print bytes(substr($0, 6)); next }

$0 ~ ("^" hh hh " " hh ":") {
    if (substr($0, 17) == "Illegal Opcode") { print bytes(substr($0, 6, 2)); next }
    mnemonic = substr($0, 17, 3)
    split(substr($0, 21), word, " ")
    mode = word[1]
    op = substr($0, 28)
    if (substr($0, 20, 1) != ":" || mnemonic !~ /^[A-Z][A-Z][A-Z]$/) fail("no mnemonic at column 16")

    if (mode == "imp")        text = ""
    else if (mode == "accum") text = "a"
    else if (mode == "imm")   text = "#" hexof(op, "^#" hh "$", 2, 2)
    else if (mode == "zp")    text = "z:" hexof(op, "^Zp RAM 00" hh "$", 10, 2)
    else if (mode == "zp,x")  text = "z:" hexof(op, "^Zp RAM 00" hh "$", 10, 2) ",x"
    else if (mode == "zp,y")  text = "z:" hexof(op, "^Zp RAM 00" hh "$", 10, 2) ",y"
    else if (mode == "abs")   text = "a:" hexof(op, "^" addr "$", 2, 4)
    else if (mode == "abs,x") text = "a:" hexof(op, "^" addr ",X$", 2, 4) ",x"
    else if (mode == "abs,y") text = "a:" hexof(op, "^" addr ",Y$", 2, 4) ",y"
    else if (mode == "ind,x") text = "(" hexof(op, "^" hh "$", 1, 2) ",x)"
    else if (mode == "ind,y") text = "(" hexof(op, "^" hh "$", 1, 2) "),y"
    else if (mode == "ind")   text = "(" hexof(op, "^" addr "$", 2, 4) ")"
    else if (mode == "rel")   text = hexof(op, "^Branch->" addr "$", 10, 4)
    else fail("unknown mode " mode)

    print "        " tolower(mnemonic) (text == "" ? "" : " " text)
    next
}

{ fail("not a listing line") }

END { if (!failed && NR == 0) { print "tosource: empty listing" > "/dev/stderr"; exit 1 } }
