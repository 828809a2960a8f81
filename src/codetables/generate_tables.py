#!/usr/bin/env python3
"""Makes the constant tables of KavloGlyph from the character data Debian ships.

  GB2312 <-> Big5   glibc iconv ("GB2312", "BIG5") for code <-> character, OpenCC's
                    STCharacters followed by TWVariants (the Taiwan forms Big5 holds) for
                    simplified -> traditional, TSCharacters for traditional -> simplified,
                    and the hand-made choices of sign-pairs.txt.
  pinyin block      the pinyin of every GB2312 hanzi as every table of the suite gives it
                    (scripts/gen/gb2312_pinyin.py: Unihan readings, the shared overrides and
                    the fit of the level-1 runs), turned into the block's runs and numbers.

Writes beside itself (or into --out):
  ConversionTables.cpp   the two conversion tables
  PinYinTables.cpp       the pinyin block's contents
  variant-pairs.txt      every simplified/traditional pair the tables use (tests read it)

--check regenerates in memory and fails unless the committed files are byte for byte the same.
"""

import argparse
import ctypes
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "scripts", "gen"))

import gb2312_pinyin  # noqa: E402
import unihan  # noqa: E402

OPENCC_FOLDER = "/usr/share/opencc"

UNMAPPED = 0x2020
GB_ROWS, GB_COLUMNS = 87, 94          # leads A1..F7, trails A1..FE
BIG5_ROWS, BIG5_COLUMNS = 94, 157     # leads A1..FE, trails 40..7E and A1..FE

# The only Big5 ranges the tables treat as held; the rest of the code space (extensions,
# user-defined rows) converts to nothing.
BIG5_HELD = ((0xA140, 0xA3BF), (0xA440, 0xC67E), (0xC940, 0xF9D5))

LICENCE_NOTICE = """\
// Derived from:
//  - the GB2312 and BIG5 character maps of the GNU C Library (LGPL-2.1-or-later);
//  - OpenCC's STCharacters, TWVariants and TSCharacters, Copyright 2010-2022 BYVoid,
//    under the Apache License 2.0 (https://www.apache.org/licenses/LICENSE-2.0);
//  - the hand-made choices in sign-pairs.txt.
"""


class Iconv:
    """One conversion of glibc's iconv(3), called through ctypes."""

    _libc = ctypes.CDLL("libc.so.6", use_errno=True)
    _libc.iconv_open.restype = ctypes.c_void_p
    _libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    _libc.iconv.restype = ctypes.c_size_t
    _libc.iconv.argtypes = [ctypes.c_void_p,
                            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)]
    _libc.iconv_close.argtypes = [ctypes.c_void_p]
    _FAILED = ctypes.c_size_t(-1).value

    def __init__(self, source, target):
        self._cd = self._libc.iconv_open(target.encode(), source.encode())
        if self._cd is None or self._cd == self._FAILED:
            raise OSError(f"iconv cannot convert {source} to {target}")

    def __call__(self, data):
        """The converted bytes, or None when the input does not convert whole."""
        libc = self._libc
        libc.iconv(self._cd, None, None, None, None)
        in_buf = ctypes.create_string_buffer(data, len(data))
        in_ptr = ctypes.c_void_p(ctypes.addressof(in_buf))
        in_left = ctypes.c_size_t(len(data))
        out_buf = ctypes.create_string_buffer(64)
        out_ptr = ctypes.c_void_p(ctypes.addressof(out_buf))
        out_left = ctypes.c_size_t(64)
        if libc.iconv(self._cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                      ctypes.byref(out_ptr), ctypes.byref(out_left)) == self._FAILED:
            return None
        if in_left.value or libc.iconv(self._cd, None, None, ctypes.byref(out_ptr),
                                       ctypes.byref(out_left)) == self._FAILED:
            return None
        return out_buf.raw[:64 - out_left.value]


class CodeSet:
    """Code <-> character of one double-byte set, as glibc sees it."""

    def __init__(self, name, held):
        self._decode = Iconv(name, "UTF-8")
        self._encode = Iconv("UTF-8", name)
        self._held = held

    def char(self, code):
        if not self._held(code):
            return None
        text = self._decode(bytes([code >> 8, code & 0xFF]))
        if text is None:
            return None
        text = text.decode("utf-8")
        return text if len(text) == 1 else None

    def code(self, char):
        data = self._encode(char.encode("utf-8"))
        if data is None or len(data) != 2:
            return None
        code = data[0] << 8 | data[1]
        return code if self._held(code) else None


def gb_held(code):
    lead, trail = code >> 8, code & 0xFF
    return 0xA1 <= lead <= 0xF7 and 0xA1 <= trail <= 0xFE


def big5_held(code):
    return any(first <= code <= last for first, last in BIG5_HELD)


def gb_codes():
    """GB2312 codes in position order."""
    for lead in range(0xA1, 0xA1 + GB_ROWS):
        for trail in range(0xA1, 0xA1 + GB_COLUMNS):
            yield lead << 8 | trail


def big5_codes():
    """Big5 codes in position order: each lead's trails 40..7E, then A1..FE."""
    trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    for lead in range(0xA1, 0xA1 + BIG5_ROWS):
        for trail in trails:
            yield lead << 8 | trail


def read_opencc(name):
    """An OpenCC character dictionary as {character: [candidates in order]}."""
    path = os.path.join(OPENCC_FOLDER, name + ".ocd2")
    with tempfile.TemporaryDirectory() as scratch:
        text_path = os.path.join(scratch, name + ".txt")
        subprocess.run(["opencc_dict", "-i", path, "-o", text_path, "-f", "ocd2", "-t", "text"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(text_path, encoding="utf-8") as text:
            table = {}
            for line in text:
                key, _, values = line.rstrip("\n").partition("\t")
                if len(key) == 1:
                    table[key] = values.split(" ")
            return table


def read_sign_pairs(path, gb, big5):
    """sign-pairs.txt as {direction: {from code: to code}}."""
    sets = {"gb2big5": (gb, big5), "big5gb": (big5, gb)}
    choices = {"gb2big5": {}, "big5gb": {}}
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            where = f"{path}:{number}"
            if len(fields) != 3 or fields[0] not in sets:
                raise SystemExit(f"{where}: expected '<gb2big5|big5gb> <from> <to>'")
            direction, source_text, target_text = fields
            source_set, target_set = sets[direction]
            source = parse_choice(source_text, source_set, where)
            target = parse_choice(target_text, target_set, where)
            if len(source_text) == 1 and target_set.code(source_text) is not None:
                raise SystemExit(f"{where}: {source_text} has a counterpart of its own")
            choices[direction][source] = target
    return choices


def parse_choice(text, code_set, where):
    if len(text) == 1:
        code = code_set.code(text)
        if code is None:
            raise SystemExit(f"{where}: {text} is not held by its set")
        return code
    if len(text) == 4:
        return int(text, 16)
    raise SystemExit(f"{where}: {text} is neither a character nor a hex code")


def first_held(candidates, code_set):
    for candidate in candidates:
        if len(candidate) == 1 and code_set.code(candidate) is not None:
            return candidate
    return None


def taiwan_candidates(char, to_traditional, taiwan_variants):
    """The traditional forms of a character in the order of OpenCC's chain for Taiwan:
    each STCharacters candidate (the character itself when it has none) replaced by its
    TWVariants form, the inherited form right behind it. STCharacters alone gives forms such
    as 爲 and 衆 that Big5 lacks, where Big5 holds the Taiwan forms 為 and 眾."""
    candidates = []
    for traditional in to_traditional.get(char, [char]):
        for form in taiwan_variants.get(traditional, []) + [traditional]:
            if form not in candidates:
                candidates.append(form)
    return candidates


def build_conversion(gb, big5, to_traditional, taiwan_variants, to_simplified, choices):
    """The two tables, and the (from, to) character pairs that each took from OpenCC."""
    gb_to_big5, big5_to_gb = [], []
    variants = {"gb2big5": set(), "big5gb": set()}

    for code in gb_codes():
        char = gb.char(code)
        target = choices["gb2big5"].get(code)
        if target is None and char is not None:
            traditional = first_held(
                taiwan_candidates(char, to_traditional, taiwan_variants), big5)
            if traditional is not None and traditional != char:
                variants["gb2big5"].add((char, traditional))
                target = big5.code(traditional)
            else:
                target = big5.code(char)
        gb_to_big5.append(UNMAPPED if target is None else target)

    for code in big5_codes():
        char = big5.char(code)
        target = choices["big5gb"].get(code)
        if target is None and char is not None:
            target = gb.code(char)
            if target is None:
                simplified = first_held(to_simplified.get(char, []), gb)
                if simplified is not None:
                    variants["big5gb"].add((char, simplified))
                    target = gb.code(simplified)
        big5_to_gb.append(UNMAPPED if target is None else target)

    return gb_to_big5, big5_to_gb, variants


def c_array(name, values):
    lines = [f"extern const uint16_t {name}[{len(values)}] = {{"]
    for start in range(0, len(values), 12):
        row = ", ".join(f"0x{value:04X}" for value in values[start:start + 12])
        lines.append(f"    {row},")
    lines.append("};")
    return "\n".join(lines)


def conversion_source(gb_to_big5, big5_to_gb):
    return "\n".join([
        "// Generated by generate_tables.py; do not edit.",
        LICENCE_NOTICE.rstrip("\n"),
        "",
        '#include "codetables/CodeTables.h"',
        "",
        "namespace kavloglyph {",
        "",
        "// Indexed by Big5 position (Big5CodeIndex): the GB2312 code, or 0x2020.",
        c_array("kBig5ToGbTable", big5_to_gb),
        "",
        "// Indexed by GB2312 position (GbCodeIndex): the Big5 code, or 0x2020.",
        c_array("kGbToBig5Table", gb_to_big5),
        "",
        "} // namespace kavloglyph",
        "",
    ])


def variant_list(variants):
    lines = [
        "# Generated by generate_tables.py; do not edit.",
        "# Simplified/traditional pairs taken from OpenCC's STCharacters with TWVariants and",
        "# from TSCharacters (Copyright 2010-2022 BYVoid, Apache License 2.0):",
        "# <direction> <from> <to>.",
    ]
    for direction in ("gb2big5", "big5gb"):
        for source, target in sorted(variants[direction]):
            lines.append(f"{direction} {source} {target}")
    return "\n".join(lines) + "\n"


LEVEL1_FIRST, LEVEL1_LAST = 0xB0A1, 0xD7F9
ROW_POSITION_BASE = 0xA0A0


def pinyin_notice():
    lines = ["// Derived from:",
             "//  - the Unihan database of the Unicode Character Database, modified: tones",
             "//    removed, u with diaeresis written v, one syllable chosen per character:"]
    lines += [f"//      {line}" for line in unihan.licence_notice()]
    lines += [f"//      {line}" if line else "//" for line in unihan.permission_notice()]
    lines += ["//  - the GB2312 character map of the GNU C Library (LGPL-2.1-or-later);",
              "//  - the shared pinyin choices of scripts/gen/pinyin-shared-overrides.txt."]
    return "\n".join(lines)


def build_pinyin(table):
    """FirstCode, LastCode and Level2Syllable of the block from {GB2312 code: syllable}."""
    number = {syllable: i + 1 for i, syllable in enumerate(gb2312_pinyin.SYLLABLES)}
    first_code = [0] * len(number)
    last_code = [0] * len(number)
    previous = 0
    for code in gb2312_pinyin.level1_codes():
        slot = number[table[code]] - 1
        if slot < previous:
            raise SystemExit(f"level 1: {code:04X} {table[code]} breaks the list order")
        previous = slot
        if not first_code[slot]:
            first_code[slot] = code - ROW_POSITION_BASE
        last_code[slot] = code - ROW_POSITION_BASE
    level2 = [number[table[code]] for code in gb2312_pinyin.level2_codes()]
    return first_code, last_code, level2


def pinyin_source(first_code, last_code, level2):
    syllables = gb2312_pinyin.SYLLABLES
    texts = ["extern const char kSyllableTexts[401][7] = {"]
    for start in range(0, len(syllables), 10):
        texts.append("    " + " ".join(f'"{s}",' for s in syllables[start:start + 10]))
    texts.append("};")
    return "\n".join([
        "// Generated by generate_tables.py; do not edit.",
        pinyin_notice(),
        "",
        '#include "codetables/CodeTables.h"',
        "",
        "namespace kavloglyph {",
        "",
        "// Row-position codes of the first and last level-1 hanzi of each syllable.",
        c_array("kFirstCodeTable", first_code),
        "",
        c_array("kLastCodeTable", last_code),
        "",
        "// The syllable number (from 1) of each level-2 hanzi, D8A1 first.",
        c_array("kLevel2SyllableTable", level2),
        "",
        "\n".join(texts),
        "",
        "} // namespace kavloglyph",
        "",
    ])


def generate():
    gb = CodeSet("GB2312", gb_held)
    big5 = CodeSet("BIG5", big5_held)
    choices = read_sign_pairs(os.path.join(HERE, "sign-pairs.txt"), gb, big5)
    to_traditional = read_opencc("STCharacters")
    taiwan_variants = read_opencc("TWVariants")
    to_simplified = read_opencc("TSCharacters")
    gb_to_big5, big5_to_gb, variants = build_conversion(gb, big5, to_traditional,
                                                        taiwan_variants, to_simplified, choices)
    first_code, last_code, level2 = build_pinyin(gb2312_pinyin.build())
    return {
        "ConversionTables.cpp": conversion_source(gb_to_big5, big5_to_gb),
        "PinYinTables.cpp": pinyin_source(first_code, last_code, level2),
        "variant-pairs.txt": variant_list(variants),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=HERE, help="folder to write the files into")
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing")
    args = parser.parse_args()

    files = generate()
    if args.check:
        stale = []
        for name, content in files.items():
            try:
                with open(os.path.join(HERE, name), "rb") as committed:
                    if committed.read() != content.encode("utf-8"):
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        if stale:
            print("differs from the generator's output: " + ", ".join(stale), file=sys.stderr)
            return 1
        print(f"{len(files)} generated files match")
        return 0

    os.makedirs(args.out, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(args.out, name), "wb") as out:
            out.write(content.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
