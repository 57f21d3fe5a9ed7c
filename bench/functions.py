#!/usr/bin/env python3
"""The length and an approximate cognitive complexity of every C++ function under the given folders.

Usage: bench/functions.py [--all] [--lines N] [--complexity N] [FOLDER|FILE...]   (default: src)

Prints the functions longer than --lines (80) or more complex than --complexity (25), longest
first, as FILE:LINE NAME LINES COMPLEXITY, then how many functions it read and how many are over;
--all prints every function. It is a measure, not a test: it always exits 0 when it could read the
files.

Length: the lines from the first token of the definition (its return type) to its closing brace.
Complexity, after the rules of cognitive complexity: +1 for each if, else if, for, while, do, switch,
catch, ?: and goto; those that nest (all but else if and goto) add the depth of the structures
around them (if, else, loops, switch, catch, lambdas); +1 for each run of one boolean operator
(a && b && c is one, a && b || c two; a parenthesis starts a run of its own). A lambda's body counts
in the function around it, one level deeper. A plain else, break and continue add nothing.

Limits: it reads tokens, not C++. Comments, strings (raw strings too), character literals and
preprocessor lines are dropped first, so a macro that opens or closes a brace confuses it, and code
under #if counts in both branches. A definition is a brace at namespace or class scope that follows a
parenthesised parameter list with no `=` before it; a member's brace-initialiser in a constructor's
init list is told from the body by the identifier before it, which a trailing return type (`-> T {`)
after an init list would defeat. Functions defined inside a function (members of a local class)
count in the one around them. `if constexpr` counts as an if. Templates' angle brackets are not
matched, which is harmless as they hold no braces in this code.
"""

import os
import re
import sys

KEYWORDS_NEST = {"if", "for", "while", "switch"}
EXTS = (".cpp", ".cc", ".cxx", ".h", ".hpp")

TOKEN = re.compile(
    r"""
    (?P<raw>R"(?P<delim>[^(\s]{0,16})\()       # raw string start
  | (?P<str>"(?:\\.|[^"\\\n])*")
  | (?P<chr>'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?[0-9](?:[0-9a-zA-Z_.]|'(?=[0-9a-zA-Z])|[eEpP][+-])*)
  | (?P<id>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<op>::|->|&&|\|\||<<=|>>=|\+\+|--|[-+*/%&|^!=<>]=|<<|>>|\.\.\.|[{}()\[\];,?:.~!<>=+\-*/%&|^#])
  | (?P<ws>\s+)
  | (?P<other>.)
    """,
    re.VERBOSE | re.DOTALL,
)


def tokens(text):
    """(kind, value, line) of the code of text: no comments, strings, literals or preprocessor lines."""
    out = []
    i, line, n = 0, 1, len(text)
    atlinestart = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            atlinestart = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if atlinestart and c == "#":  # a preprocessor line and its continuations
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        atlinestart = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        m = TOKEN.match(text, i)
        if m.group("raw") is not None:
            close = ")" + m.group("delim") + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end + len(close)
            line += text.count("\n", i, end)
            out.append(("str", "", line))
            i = end
            continue
        kind = m.lastgroup
        if kind in ("str", "chr"):
            out.append(("str", "", line))
        elif kind == "num":
            out.append(("num", m.group(), line))
        elif kind == "id":
            out.append(("id", m.group(), line))
        elif kind in ("op", "other"):
            out.append(("op", m.group(), line))
        i = m.end()
    return out


class measure:
    """The complexity of one function body, read statement by statement."""

    def __init__(self, toks, at):
        self.t = toks
        self.i = at
        self.score = 0

    def peek(self, k=0):
        j = self.i + k
        return self.t[j][1] if j < len(self.t) else ""

    def take(self):
        v = self.peek()
        self.i += 1
        return v

    def block(self, nest):
        """From a `{` to its `}`."""
        self.take()  # {
        while self.i < len(self.t) and self.peek() != "}":
            self.statement(nest)
        self.take()  # }

    def group(self, nest):
        """A parenthesised condition, from its `(` to its `)`."""
        if self.peek() == "(":
            self.expression(nest, ")", opened=True)

    def statement(self, nest):
        w = self.peek()
        if w == "{":
            self.block(nest)
        elif w == ";":
            self.take()
        elif w == "if":
            self.take()
            if self.peek() == "constexpr":
                self.take()
            self.score += 1 + nest
            self.group(nest)
            self.statement(nest + 1)
            while self.peek() == "else":
                self.take()
                if self.peek() == "if":  # else if: +1, no depth
                    self.take()
                    if self.peek() == "constexpr":
                        self.take()
                    self.score += 1
                    self.group(nest)
                    self.statement(nest + 1)
                else:
                    self.statement(nest + 1)
                    break
        elif w in ("for", "while", "switch"):
            self.take()
            self.score += 1 + nest
            self.group(nest)
            self.statement(nest + 1)
        elif w == "do":
            self.take()
            self.score += 1 + nest
            self.statement(nest + 1)
            if self.peek() == "while":
                self.take()
                self.group(nest)
            if self.peek() == ";":
                self.take()
        elif w == "try":
            self.take()
            self.statement(nest)
            while self.peek() == "catch":
                self.take()
                self.score += 1 + nest
                self.group(nest)
                self.statement(nest + 1)
        elif w in ("case", "default"):
            while self.i < len(self.t) and self.peek() != ":":
                self.take()
            self.take()
        elif w in ("public", "private", "protected") and self.peek(1) == ":":
            self.take()
            self.take()
        elif self.t[self.i][0] == "id" and self.peek(1) == ":" and w not in ("return",):
            self.take()  # a label
            self.take()
        else:
            if w == "goto":
                self.score += 1
            self.expression(nest, ";")

    def expression(self, nest, until, opened=False):
        """Tokens up to the `until` that closes it (a `;` at depth 0, or the `)` of an opened group):
        its ?: and runs of && and ||, and the bodies of its lambdas. Braces inside are initialisers
        or the bodies of local classes, read as more of the expression."""
        if opened:
            self.take()  # (
        closers = []
        runs = [None]  # the boolean operator of the run at each depth of parentheses
        prev = None
        while self.i < len(self.t):
            kind, v, _ = self.t[self.i]
            if not closers and v == until:
                self.take()
                return
            if not closers and until == ";" and v == "}":
                return  # a statement cut short: leave the brace to the block
            if v in ("(", "[", "{"):
                if v == "[" and self.lambdastart(prev):
                    prev = self.lambda_(nest)
                    continue
                closers.append({"(": ")", "[": "]", "{": "}"}[v])
                runs.append(None)
            elif closers and v == closers[-1]:
                closers.pop()
                runs.pop()
            elif v == "?":
                self.score += 1 + nest
            elif v in ("&&", "||"):
                if runs[-1] != v:
                    self.score += 1
                    runs[-1] = v
            elif v in (",", ";"):
                runs[-1] = None
            prev = self.t[self.i]
            self.take()

    def lambdastart(self, prev):
        """A `[` that opens a lambda's captures: not a subscript, and a parameter list or a body after
        its `]`."""
        if prev is not None and (prev[0] in ("id", "num", "str") or prev[1] in (")", "]")):
            if prev[1] not in ("return", "co_return", "co_yield", "throw"):
                return False
        depth, j = 0, self.i
        while j < len(self.t):
            if self.t[j][1] == "[":
                depth += 1
            elif self.t[j][1] == "]":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        return j + 1 < len(self.t) and self.t[j + 1][1] in ("(", "{")

    def lambda_(self, nest):
        depth = 0
        while self.i < len(self.t):  # the captures
            v = self.take()
            depth += v == "["
            depth -= v == "]"
            if depth == 0:
                break
        if self.peek() == "(":
            depth = 0
            while self.i < len(self.t):
                v = self.take()
                depth += v == "("
                depth -= v == ")"
                if depth == 0:
                    break
        while self.i < len(self.t) and self.peek() not in ("{", ";", ")", ","):
            self.take()  # mutable, constexpr, noexcept, -> type
        if self.peek() == "{":
            self.block(nest + 1)
        return ("op", ")", 0)


def skipbalanced(toks, i):
    """From an opening bracket to just past its match."""
    opener = toks[i][1]
    closer = {"(": ")", "[": "]", "{": "}"}[opener]
    depth = 0
    while i < len(toks):
        v = toks[i][1]
        if v == opener:
            depth += 1
        elif v == closer:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def functionname(decl):
    """The (qualified) name before the first parameter list of a declaration's tokens."""
    depth = 0
    for k, (_, v, _) in enumerate(decl):
        if v == "(" and depth == 0:
            j = k - 1
            parts = []
            # operator() and friends: the tokens after `operator`
            for m in range(max(0, k - 4), k):
                if decl[m][1] == "operator":
                    return "".join(x[1] for x in decl[max(0, m - 2):k]).replace("::operator", "::operator ")
            if j >= 0 and decl[j][0] == "id":
                parts.insert(0, decl[j][1])
                j -= 1
                if j >= 0 and decl[j][1] == "~":
                    parts.insert(0, "~")
                    j -= 1
            while j >= 1 and decl[j][1] == "::" and decl[j - 1][0] == "id":
                parts[0:0] = [decl[j - 1][1], "::"]
                j -= 2
            return "".join(parts) or "?"
        if v in ("<",):
            depth += 1
        elif v in (">",) and depth:
            depth -= 1
    return "?"


def functions(toks):
    """(name, first line, last line, complexity) of each function definition in toks."""
    found = []
    i = 0
    scopes = []  # "namespace", "class" or "skip"

    def scan(i, endat, owner=""):
        decl = []
        while i < endat:
            kind, v, line = toks[i]
            if v == "}":
                return i + 1
            if v == ";":
                decl = []
                i += 1
                continue
            if v in ("public", "private", "protected") and i + 1 < endat and toks[i + 1][1] == ":":
                i += 2
                continue
            if v == "(" or v == "[":
                j = skipbalanced(toks, i)
                decl.extend(toks[i:j])
                i = j
                continue
            if v != "{":
                decl.append(toks[i])
                i += 1
                continue
            words = [d[1] for d in decl]
            top = [d[1] for d in decl]
            if words and words[0] in ("namespace", "extern") or (words and words[0] == "inline" and "namespace" in words):
                i = scan(i + 1, endat, owner)
                decl = []
                continue
            if "enum" in words[:3]:
                i = skipbalanced(toks, i)
                continue
            hasparen = "(" in top
            beforeparen = top[: top.index("(")] if hasparen else top
            if "=" in beforeparen or not hasparen:
                if any(w in ("class", "struct", "union") for w in beforeparen) and "=" not in beforeparen:
                    k = max(n for n, w in enumerate(beforeparen) if w in ("class", "struct", "union"))
                    name = next((d[1] for d in decl[k + 1:] if d[0] == "id" and d[1] != "final"), "")
                    i = scan(i + 1, endat, owner + name + "::")  # a class body: its members may be functions
                    decl = []
                    continue
                i = skipbalanced(toks, i)  # an initialiser
                continue
            # After a constructor's init list, `name {` is a member's initialiser, not the body.
            closeparen = len(top) - 1 - top[::-1].index(")") if ")" in top else -1
            firstparen = top.index("(")
            afterparams = top[firstparen:]
            initlist = ":" in afterparams
            if initlist and decl and (decl[-1][0] == "id" or decl[-1][1] == ">") and closeparen >= 0:
                j = skipbalanced(toks, i)
                decl.extend(toks[i:j])
                i = j
                continue
            body = measure(toks, i)
            body.block(0)
            found.append((owner + functionname(decl), decl[0][2] if decl else line, toks[body.i - 1][2], body.score))
            i = body.i
            decl = []
        return i

    scan(0, len(toks))
    return found


def main(argv):
    args = argv[1:]
    showall = False
    maxlines, maxscore = 80, 25
    paths = []
    while args:
        a = args.pop(0)
        if a == "--all":
            showall = True
        elif a == "--lines":
            maxlines = int(args.pop(0))
        elif a == "--complexity":
            maxscore = int(args.pop(0))
        elif a.startswith("-"):
            sys.stderr.write(__doc__)
            return 2
        else:
            paths.append(a)
    if not paths:
        paths = ["src"]
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, names in os.walk(p):
                dirs.sort()
                files += [os.path.join(root, n) for n in sorted(names) if n.endswith(EXTS)]
        else:
            files.append(p)
    rows = []
    for f in files:
        with open(f, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for name, first, last, score in functions(tokens(text)):
            rows.append((f, first, name, last - first + 1, score))
    over = [r for r in rows if r[3] > maxlines or r[4] > maxscore]
    shown = rows if showall else over
    shown = sorted(shown, key=lambda r: (-r[3], -r[4], r[0], r[1]))
    width = max([len("%s:%d %s" % (r[0], r[1], r[2])) for r in shown] + [10])
    for f, first, name, lines, score in shown:
        print("%-*s %5d lines %4d complexity" % (width, "%s:%d %s" % (f, first, name), lines, score))
    print("%d functions; %d over %d lines or complexity %d" % (len(rows), len(over), maxlines, maxscore))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
