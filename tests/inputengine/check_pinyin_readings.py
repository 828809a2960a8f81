#!/usr/bin/env python3
"""Checks the committed pinyin table against Unihan, independently of the generator's choices:
every code with a syllable of slots 0-400 carries one of its character's readings, or is
named in an override file with the reason; and outside GB 2312 level 1 (whose runs follow
the code order) every code not named in an override file carries its first reading.
Exit 77 when the readings data is not installed."""

import os
import re
import sys

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(TOP, "scripts", "gen"))

import glibc_iconv  # noqa: E402
import unihan  # noqa: E402

TABLE = os.path.join(TOP, "src", "inputengine", "PinyinCodes.cpp")
OVERRIDE_FILES = [os.path.join(TOP, "src", "inputengine", "pinyin-overrides.txt"),
                  os.path.join(TOP, "scripts", "gen", "pinyin-shared-overrides.txt")]


def read_table():
    text = open(TABLE, encoding="utf-8").read()
    texts_part = text[text.index("kPinyinSyllableTexts"):]
    texts = re.findall(r'"([a-z]+)"', texts_part[:texts_part.index("};")])
    entries = [(int(c, 16), int(s)) for c, s in re.findall(r"\{0x([0-9A-F]{4}), (\d+)\}", text)]
    return texts, entries


def reasons(with_reason_only=True):
    """{code: reason} for every override line that gives one (ranges expanded); with
    with_reason_only False, every code an override line names."""
    out = {}
    for path in OVERRIDE_FILES:
        for line in open(path, encoding="utf-8"):
            text, _, reason = line.partition("#")
            words = text.split()
            m = re.fullmatch(r"([0-9A-F]{4})(?:-([0-9A-F]{4}))?", words[0]) if words else None
            if m and (reason.strip() or not with_reason_only):
                first = int(m.group(1), 16)
                for code in range(first, int(m.group(2) or m.group(1), 16) + 1):
                    out[code] = reason.strip()
    return out


def in_level1(code):
    return 0xB0A1 <= code <= 0xD7F9 and (code & 0xFF) >= 0xA1


def main():
    try:
        readings = unihan.load_readings()
    except unihan.DataMissing as e:
        print(f"skipped: {e}")
        return 77
    texts, entries = read_table()
    explained = reasons()
    overridden = reasons(with_reason_only=False)
    failures = []
    checked = 0
    with glibc_iconv.Converter("GB18030") as conv:
        for code, slot in entries:
            if slot > 400:
                continue
            ch = conv.decode(bytes((code >> 8, code & 0xFF)))
            cands = unihan.candidates(readings.get(ord(ch)))
            checked += 1
            if texts[slot] not in cands and code not in explained:
                failures.append(f"{code:04X} {ch} U+{ord(ch):04X}: {texts[slot]} not in {cands}")
            elif (cands and texts[slot] != cands[0] and not in_level1(code)
                  and code not in overridden):
                failures.append(f"{code:04X} {ch} U+{ord(ch):04X}: {texts[slot]}, not the first "
                                f"reading {cands[0]}, and no override names it")
    for f in failures:
        print(f)
    print(f"{checked} entries checked, {len(failures)} without a reading or a reason")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
