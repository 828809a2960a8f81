"""The shared GB 2312 pinyin choices: the level-1 run fit and the override file's form."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "gen"))
import gb2312_pinyin as gp  # noqa: E402


class Fit(unittest.TestCase):
    # Runs 0, 1, 2 over six codes.
    CASES = [
        # name, cands, first, fixed, starts, ends, expected
        ("first readings", [{0}, {0}, {1}, {1}, {2}, {2}], [0, 0, 1, 1, 2, 2], {}, {}, {}, [0, 0, 1, 1, 2, 2]),
        # Code 2 reads 2 first but 1 too; taking 2 would leave run 1 empty before code 3.
        ("polyphone keeps order", [{0}, {0}, {1, 2}, {1}, {2}, {2}], [0, 0, 2, 1, 2, 2], {}, {}, {},
         [0, 0, 1, 1, 2, 2]),
        # Every run must be used, so a code without readings fills run 1.
        ("no reading", [{0}, {0}, set(), {2}, {2}, {2}], [0, 0, None, 2, 2, 2], {}, {}, {},
         [0, 0, 1, 2, 2, 2]),
        ("fixed code wins", [{0}, {0}, {1}, {1}, {2}, {2}], [0, 0, 1, 1, 2, 2], {3: 2}, {}, {},
         [0, 0, 1, 2, 2, 2]),
        ("fixed start", [{0}, {0}, {1}, {1}, {2}, {2}], [0, 0, 1, 1, 2, 2], {}, {1: 1}, {},
         [0, 1, 1, 1, 2, 2]),
        ("fixed end", [{0}, {0}, {1}, {1}, {2}, {2}], [0, 0, 1, 1, 2, 2], {}, {}, {2: 1},
         [0, 0, 1, 2, 2, 2]),
        # Run 1 needs a code: code 1 by its other reading, not code 2 without one.
        ("other reading beats none", [{0}, {1, 2}, {2}, {2}], [0, 2, None, 2], {}, {}, {}, [0, 1, 2, 2]),
    ]

    def test_cases(self):
        for name, cands, first, fixed, starts, ends, want in self.CASES:
            with self.subTest(name):
                self.assertEqual(gp.fit_level1(cands, first, fixed, starts, ends, run_count=3), want)

    def test_impossible(self):
        with self.assertRaises(gp.OverrideError):
            gp.fit_level1([{0}, {1}], [0, 1], {0: 1}, {}, {}, run_count=2)


class OverrideFile(unittest.TestCase):
    def parse(self, text):
        fd, path = tempfile.mkstemp(suffix=".txt")
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        try:
            return gp.parse_overrides(path)
        finally:
            os.unlink(path)

    def test_lines(self):
        entries, runs = self.parse("# note\nDAC0 诶 e  # why\n\nrun ji BBF7 BCCD\nrun ban B0DF\n")
        self.assertEqual(entries, {0xDAC0: ("诶", "e", "why")})
        self.assertEqual(runs, [("ji", 0xBBF7, 0xBCCD), ("ban", 0xB0DF, None)])

    def test_bad_lines(self):
        for text in ["DAC0 诶 ei\n", "run jv D2BB\n", "DAC0 e\n", "DAC0 诶 e\nDAC0 诶 a\n", "run a\n"]:
            with self.subTest(text=text), self.assertRaises(gp.OverrideError):
                self.parse(text)

    def test_committed_file_reads(self):
        entries, runs = gp.parse_overrides()
        self.assertEqual(entries[0xD9C6][1], "jv")
        self.assertIn(("pou", 0xC6CA, 0xC6CA), runs)


if __name__ == "__main__":
    unittest.main()
