#!/usr/bin/env python3
"""The scorer reads a data file's ORG and regions as d6502 does, and counts recall and precision."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score import readdatafile, readtruth, score  # noqa: E402


class readdatafiletest(unittest.TestCase):
    def test_lines(self):
        cases = [
            (b"ORG C000\nDATA C000-C00F\n", 0xC000, [(0xC000, 0xC00F)]),
            (b"org c000\ndata c000-c00f 8\nascii c010-c01f\n", 0xC000, [(0xC000, 0xC00F), (0xC010, 0xC01F)]),
            (b"  \t* DATA 1000-1003\n", None, [(0x1000, 0x1003)]),       # junk before the keyword
            (b"DATA 1000 - 10FF 16\n", None, [(0x1000, 0x1000)]),        # the minus must touch
            (b"DATA 1000-\n", None, [(0x1000, 0x1000)]),                 # no end
            (b"DATA 2000-1000\n", None, [(0x2000, 0x2000)]),             # backwards
            (b"DATA 0x1000-0X1003\n", None, [(0x1000, 0x1003)]),
            (b"DATA 1000-1001\r\n", None, [(0x1000, 0x1001)]),
            (b"DATA 2000\nDATA 1000-1FFF\nASCII 2000-2001\n", None, [(0x2000, 0x2000)]),  # out of order
            (b"DATA 1000-10000\nDATA -1000\nDATA $1000\nDATAX 1000\n", None, []),  # rejected
            (b"; DATA 1000\nLABEL 1000 DATA\nCOMMENT 1000 DATA 1000\n", None, []),
            (b"\x00DATA 1000\nDATA 2000\x00-2FFF\n", None, [(0x2000, 0x2000)]),  # a zero ends the line
            (b"ORG FFFF\nORG 1000\nORG 2000\n", 0x1000, []),             # FFFF leaves it unset
            (b"ORG\nORG 10000\nORG 0800\n", 0x0800, []),
            # A line is read in pieces of 254 characters: the second piece is a line of its own.
            (b"COMMENT 1000 " + b"x" * 241 + b"DATA 2000-2001\n", None, [(0x2000, 0x2001)]),
        ]
        for text, org, regions in cases:
            with self.subTest(text=text[:60]):
                got = readdatafile(text)
                self.assertEqual(org, got[0])
                self.assertEqual(regions, [(s, e) for s, e, _ in got[1]])

    def test_table_full(self):
        text = b"".join(b"DATA %04X\n" % (2 * n) for n in range(1000))
        _, regions = readdatafile(text)
        self.assertEqual(999, len(regions))
        self.assertEqual((2 * 998, 2 * 998), regions[-1][:2])


class scoretest(unittest.TestCase):
    # 10 bytes at 1000: code 1000-1005, data 1006-1009.
    kinds = ["code"] * 6 + ["data"] * 4

    def test_figures(self):
        cases = [
            ("exact", 0x1000, [(0x1006, 0x1009)], 1.0, 1.0),
            ("no regions", 0x1000, [], 1.0, 0.6),
            ("all data", 0x1000, [(0x1000, 0x1009)], 0.0, 1.0),
            ("one code byte as data", 0x1000, [(0x1005, 0x1009)], 5 / 6, 1.0),
            ("regions past the image", 0x1000, [(0x1006, 0x1FFF)], 1.0, 1.0),
            ("wrong ORG", 0x0FFE, [(0x1006, 0x1009)], 1.0, 6 / 8),  # the region covers 1008-1009
            ("wrap at FFFF", 0xFFFE, [(0x0004, 0x0007)], 1.0, 1.0),
        ]
        for name, org, regions, recall, precision in cases:
            with self.subTest(name):
                r, p, _ = score(self.kinds, org, [(s, e, "data") for s, e in regions])
                self.assertAlmostEqual(recall, r)
                self.assertAlmostEqual(precision, p)

    def test_truth_must_cover_the_image(self):
        cases = [
            ("org 1000\nsize 10\ncode 1000 1005\ndata 1006 1009\n", None),
            ("org 1000\nsize 10\ncode 1000 1004\ndata 1006 1009\n", "gap"),
            ("org 1000\nsize 10\ncode 1000 1005\ndata 1005 1009\n", "gap or overlap"),
            ("org 1000\nsize 12\ncode 1000 1005\ndata 1006 1009\n", "cover 10 bytes of 12"),
        ]
        for text, error in cases:
            with self.subTest(text=text), tempfile.NamedTemporaryFile("w", suffix=".truth") as f:
                f.write(text)
                f.flush()
                if error is None:
                    self.assertEqual(self.kinds, readtruth(f.name)[2])
                else:
                    with self.assertRaisesRegex(ValueError, error):
                        readtruth(f.name)


if __name__ == "__main__":
    unittest.main()
