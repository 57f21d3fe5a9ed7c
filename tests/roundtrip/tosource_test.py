#!/usr/bin/env python3
"""tosource.py refuses listings that do not come back whole, and reads rows by their length."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tosource import ListingError, convert  # noqa: E402

NOP = "1000 EA:        NOP:imp    No Operation"


class tosourcetest(unittest.TestCase):
    def test_refused(self):
        cases = [  # name, listing, image size, error
            ("a rejected line of the data file", ["`DATA 1000 - 10FF 16'", "DATA out of order", "",
                                                 "ORG $1000", NOP], 1, "not an equate line"),
            ("a missed annotation", ["ORG $1000", "Error: missed a comment line at 0FFF, line=1001",
                                     NOP], 1, "not a listing line"),
            ("a name ca65 cannot take", ["go%d EQU $1000", "", "ORG $1000", NOP], 1, "not a name"),
            ("a label line at another address", ["start EQU $1001", "", "ORG $1000", "start:", NOP],
             1, "not this line's address"),
            ("a control byte in an ASCII row", ["ORG $1000", "1000 A\x01BC", ""], 4, "outside 20-7E"),
            ("a zero byte in an ASCII row", ["ORG $1000", "1000 AB", "", "1003 " + NOP[5:]], 4,
             "shorter than its bytes"),
            ("a comment off its column", ["ORG $1000", NOP + " ;x"], 1, "column 44"),
            ("no ORG line", [NOP], 1, "not an equate line"),
        ]
        for name, lines, size, error in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ListingError, error):
                    convert(lines, size)

    def test_rows_by_length(self):
        cases = [
            # The next line's address tells a DATA row from an ASCII row of the same look.
            ("data row", ["ORG $1000", "1000 41 42 ", "", "1002 " + NOP[5:]], 3, '.byte $41, $42'),
            ("ascii row", ["ORG $1000", "1000 41 42 ", "", "1006 " + NOP[5:]], 7, '.byte "41 42 "'),
            ("trailing blanks and a ;", ["ORG $1000", "1000 A; " + " " * 36 + ";note"], 3,
             '.byte "A; " ; note'),
            ("a quote", ["ORG $1000", '1000 "X"'], 3, '.byte $22, "X", $22'),
            ("past the end", ["ORG $1000", "1000 41 FFFF ", "1002: FFFF "], 1, ".byte $41"),
            ("cut instruction", ["ORG $1000", "1000 AD:34 FF   LDA:abs    $FF34"], 2, ".byte $AD, $34"),
            ("a name below 0100", ["zp EQU $0080", "", "ORG $1000",
                                   "1000 BD:80 00   LDA:abs,x  zp"], 3, "lda a:zp,x"),
        ]
        for name, lines, size, expected in cases:
            with self.subTest(name):
                self.assertIn("        " + expected, convert(lines, size))


if __name__ == "__main__":
    unittest.main()
