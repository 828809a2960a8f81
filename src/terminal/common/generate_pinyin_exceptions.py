#!/usr/bin/env python3
"""Makes PinyinExceptions.cpp: the pinyin initials of the GB 2312 hanzi that the position of
their code cannot give.

Level 1 (0xB0A1..0xD7F9) is ordered by reading, so a code's range gives its initial; a
hanzi gets an entry when its initials are not just that letter (several readings, or a code
in the gaps between the ranges). Level 2 (0xD8A1..0xF7FE) is ordered by radical: every hanzi
with a reading gets an entry. A hanzi's letters are the initials of its readings in
kMandarin, then kXHC1983, then kTGHZ2013, each letter once; FIXED below replaces them for the
hanzi it names.

Data: the C library's iconv "GBK" for code -> character (the converter the program uses),
Unihan_Readings.txt.bz2 of Debian's unicode-data for the readings.

    generate_pinyin_exceptions.py              rewrite PinyinExceptions.cpp beside this script
    generate_pinyin_exceptions.py --out DIR    write DIR/PinyinExceptions.cpp
    generate_pinyin_exceptions.py --check      make it again and compare with the committed file
Exit status 77 when the readings data is not installed.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "scripts", "gen"))

import generated_source  # noqa: E402
import glibc_iconv  # noqa: E402
import unihan  # noqa: E402

OUTPUT = "PinyinExceptions.cpp"
ENCODING = "GBK"

# Readings whose initials a hanzi gets, in this order.
FIELDS = ("kMandarin", "kXHC1983", "kTGHZ2013")

# The initial of each level-1 range, inclusive; these must match PinyinInitials.cpp.
RANGES = (
    ("A", 0xB0A1, 0xB0C4), ("B", 0xB0C5, 0xB2C0), ("C", 0xB2C1, 0xB4ED),
    ("D", 0xB4EE, 0xB6E9), ("E", 0xB6EA, 0xB7A1), ("F", 0xB7A2, 0xB8C0),
    ("G", 0xB8C1, 0xB9FD), ("H", 0xB9FE, 0xBBF6), ("J", 0xBBF7, 0xBFA5),
    ("K", 0xBFA6, 0xC0AB), ("L", 0xC0AC, 0xC2E7), ("M", 0xC2E8, 0xC4C2),
    ("N", 0xC4C3, 0xC5B5), ("O", 0xC5B6, 0xC5BD), ("P", 0xC5BE, 0xC6D9),
    ("Q", 0xC6DA, 0xC8BA), ("R", 0xC8BB, 0xC8F5), ("S", 0xC8F6, 0xCBF0),
    ("T", 0xCBFA, 0xCDD9), ("W", 0xCDDA, 0xCEF3), ("X", 0xCEF4, 0xD188),
    ("Y", 0xD1B9, 0xD4D0), ("Z", 0xD4D1, 0xD7F9),
)
LEVEL1 = (0xB0, 0xD7, 0xD7F9)
LEVEL2 = (0xD8, 0xF7, 0xF7FE)

# Letters fixed for these hanzi, whatever the readings say.
FIXED = {
    "长": "ZC", "重": "ZC", "单": "SDC", "龟": "QJG", "傀": "KG", "凹": "AW",
    "晏": "Y", "索": "S", "讯": "X",
}


class GenerationError(Exception):
    pass


def range_letter(code):
    for letter, first, last in RANGES:
        if first <= code <= last:
            return letter
    return ""


def initials(fields):
    """The initials of a hanzi's readings, in order, each once."""
    chosen = {f: fields[f] for f in FIELDS if fields and f in fields}
    letters = ""
    for syllable in unihan.candidates(chosen):
        letter = syllable[0].upper()
        if letter not in letters:
            letters += letter
    return letters


def _codes(level):
    first_lead, last_lead, last_code = level
    for lead in range(first_lead, last_lead + 1):
        for trail in range(0xA1, 0xFF):
            code = lead << 8 | trail
            if code <= last_code:
                yield code


def make_entries(readings):
    """[(code point, letters, GB code, hanzi)] in GB code order."""
    entries = []
    fixed_seen = set()
    with glibc_iconv.Converter(ENCODING) as conv:
        for level in (LEVEL1, LEVEL2):
            for code in _codes(level):
                ch = conv.decode(bytes((code >> 8, code & 0xFF)))
                if ch is None or len(ch) != 1:
                    raise GenerationError(f"iconv {ENCODING} gives no one character for {code:04X}")
                letters = initials(readings.get(ord(ch)))
                if ch in FIXED:
                    letters = FIXED[ch]
                    fixed_seen.add(ch)
                elif level is LEVEL1:
                    if not letters:
                        raise GenerationError(f"{code:04X} {ch}: no reading in {', '.join(FIELDS)}")
                    if letters == range_letter(code):
                        continue
                elif not letters:
                    continue
                if len(letters) > 3:
                    raise GenerationError(f"{code:04X} {ch}: {letters}, more than three letters")
                entries.append((ord(ch), letters, code, ch))
    missing = set(FIXED) - fixed_seen
    if missing:
        raise GenerationError(f"fixed hanzi not in GB 2312: {''.join(sorted(missing))}")
    if len({cp for cp, *_ in entries}) != len(entries):
        raise GenerationError("a code point is entered twice")
    return entries


def render(entries):
    out = []
    w = out.append
    out += _header()
    w("")
    w('#include "terminal/common/PinyinExceptions.h"')
    w("")
    w("#include <iterator>")
    w("")
    w("// Code point, letters; comments give the GB code and the hanzi.")
    w("const PinyinException kPinyinExceptions[] = {")
    for cp, letters, code, ch in entries:
        w(f'    {{{cp}, "{letters}"}},  // {code:04X} {ch}')
    w("};")
    w("")
    w("const size_t kPinyinExceptionCount = std::size(kPinyinExceptions);")
    return "\n".join(out) + "\n"


def _header():
    try:
        return unihan.generated_header(
            "generate_pinyin_exceptions.py", "edit its fixed rows and rerun it", ENCODING,
            ["Readings: derived from the Unicode Character Database (Unihan), modified: only the",
             "initial letter of each reading kept."])
    except unihan.DataMissing as e:
        raise GenerationError(str(e)) from e


def make_text():
    return render(make_entries(unihan.load_readings()))


if __name__ == "__main__":
    sys.exit(generated_source.main(__doc__, HERE, {OUTPUT: make_text}, (GenerationError,)))
