#!/usr/bin/env python3
"""The scorer reads a data file's ORG and regions as d6502 does and counts recall and precision; run as a
script, it prints the figures of a fixed truth and data file, and refuses what it cannot score."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score import readdatafile, readtruth, score  # noqa: E402

SCORE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "score.py")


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


class scorertest(unittest.TestCase):
    """score.py as it is run: a fixed truth, image and data file give the line it prints."""

    truth = "format raw\norg 1000\nsize 10\ncode 1000 1005\ndata 1006 1009\n"

    def run_score(self, datafile, truth=None, size=10, args=None):
        with tempfile.TemporaryDirectory() as d:
            paths = [os.path.join(d, n) for n in ("image.bin", "image.truth", "image.dat")]
            for path, content in zip(paths, (b"\xEA" * size, (truth or self.truth).encode(), datafile)):
                with open(path, "wb") as f:
                    f.write(content)
            p = subprocess.run([sys.executable, SCORE] + (paths if args is None else args),
                               capture_output=True, text=True)
            return p.returncode, p.stdout, p.stderr.replace(d + "/", "")

    def test_figures(self):
        cases = [
            (b"ORG 1000\nDATA 1006-1009\n", "recall 100.00%  precision 100.00%  code 6, left as code 6, both 6"),
            (b"ORG 1000\n", "recall 100.00%  precision  60.00%  code 6, left as code 10, both 6"),
            (b"ORG 1000\nASCII 1004-1009\n", "recall  66.67%  precision 100.00%  code 6, left as code 4, both 4"),
            # The data file's ORG places the image: a wrong one is said, and the figures follow it.
            (b"ORG 0FFE\nDATA 1006-1009\n", "recall 100.00%  precision  75.00%  code 6, left as code 8, both 6  ORG 0FFE, not 1000"),
            (b"DATA 1006-1009\n", "recall 100.00%  precision  60.00%  code 6, left as code 10, both 6  ORG 0000, not 1000"),
        ]
        for datafile, figures in cases:
            with self.subTest(datafile):
                status, out, err = self.run_score(datafile)
                self.assertEqual((0, ""), (status, err))
                self.assertEqual("%-24s %s\n" % ("image.bin", figures), out)

    def test_failures(self):
        status, out, err = self.run_score(b"ORG 1000\n", size=9)
        self.assertEqual((1, "", "score.py: image.bin has 9 bytes, its truth 10\n"), (status, out, err))
        status, out, err = self.run_score(b"ORG 1000\n", args=["image.bin"])
        self.assertEqual((2, "", "usage: score.py IMAGE TRUTH DATAFILE\n"), (status, out, err))
        status, out, err = self.run_score(b"ORG 1000\n", truth="org 1000\nsize 10\ncode 1000 1004\ndata 1006 1009\n")
        self.assertNotEqual(0, status)
        self.assertEqual("", out)
        self.assertIn("ValueError: image.truth: ranges leave a gap or overlap at 1006", err)


if __name__ == "__main__":
    unittest.main()
