"""The shared Unihan reader: normalisation, field parsing and candidate order."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "gen"))
import unihan  # noqa: E402

FIXTURE = """\
# Unihan_Readings.txt
# \u00a9 2022 Unicode\u00ae, Inc.
# For terms of use, see http://www.unicode.org/terms_of_use.html
#
U+4E50\tkDefinition\tmusic; happy
U+4E50\tkHanyuPinyin\t10014.050:lè,yuè 10014.060:yào
U+4E50\tkMandarin\tlè
U+4E50\tkXHC1983\t0741.010:lè 1442.040:yuè
U+5F8B\tkMandarin\tlǜ
U+63A0\tkTGHZ2013\t221.100:lüè
U+55EF\tkMandarin\tń
U+55EF\tkHanyuPinyin\t10668.030:ńg,ń,ňg
U+8650\tkMandarin\tnüè
"""


class Normalise(unittest.TestCase):
    CASES = [
        ("yī", "yi"), ("Zhōng", "zhong"), ("lǜ", "lv"), ("nǚ", "nv"), ("lü", "lv"),
        ("lüè", "lue"), ("nüè", "nue"), ("xué", "xue"), ("ńg", "ng"), ("ê̄", "e"),
        ("m̄", "m"), ("a", "a"), ("", None), ("ab1", None), ("x-y", None),
    ]

    def test_cases(self):
        for raw, want in self.CASES:
            with self.subTest(raw=raw):
                self.assertEqual(unihan.normalise(raw), want)


class Reader(unittest.TestCase):
    def setUp(self):
        fd, self.path = tempfile.mkstemp(suffix=".txt")
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(FIXTURE)

    def tearDown(self):
        os.unlink(self.path)

    def test_fields_and_order(self):
        r = unihan.load_readings(self.path)
        self.assertEqual(r[0x4E50]["kHanyuPinyin"], ["lè", "yuè", "yào"])
        self.assertNotIn("kDefinition", r[0x4E50])
        self.assertEqual(unihan.candidates(r[0x4E50]), ["le", "yue", "yao"])
        self.assertEqual(unihan.candidates(r[0x55EF]), ["n", "ng"])
        self.assertEqual(unihan.first_mandarin(r[0x5F8B]), "lv")
        self.assertIsNone(unihan.first_mandarin(r[0x63A0]))
        self.assertEqual(unihan.candidates(r[0x63A0]), ["lue"])
        self.assertEqual(unihan.load_candidates(self.path)[0x8650], ["nue"])
        self.assertEqual(unihan.candidates(None), [])

    def test_licence_lines(self):
        lines = unihan.licence_notice(self.path)
        self.assertIn("\u00a9 2022 Unicode\u00ae, Inc.", lines)
        self.assertTrue(any(l.startswith("For terms of use") for l in lines))

    def test_missing_file(self):
        with self.assertRaises(unihan.DataMissing):
            unihan.load_readings(self.path + ".absent")


if __name__ == "__main__":
    unittest.main()
