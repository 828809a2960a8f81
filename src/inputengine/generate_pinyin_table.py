#!/usr/bin/env python3
"""Makes PinyinCodes.cpp: the 459 syllable texts and, for each of the 15 blocks, the GBK
hanzi codes with their slot.

Data: the C library's iconv "GB18030" for code -> character (its "GBK" refuses row FE's
codes above FE4F), Unihan_Readings.txt.bz2 of Debian's unicode-data for the readings, the
shared GB 2312 choices of scripts/gen and pinyin-overrides.txt beside this script.

    generate_pinyin_table.py              rewrite PinyinCodes.cpp beside this script
    generate_pinyin_table.py --out DIR    write DIR/PinyinCodes.cpp
    generate_pinyin_table.py --check      make it again and compare with the committed file
Exit status 77 when the readings data is not installed.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts", "gen"))

import gb2312_pinyin  # noqa: E402
import generated_source  # noqa: E402
import glibc_iconv  # noqa: E402
import unihan  # noqa: E402

OUTPUT = "PinyinCodes.cpp"
OVERRIDES = os.path.join(HERE, "pinyin-overrides.txt")
ENCODING = "GB18030"
NO_PINYIN = "uu"
SLOT_COUNT = 459


def _trails(first, last):
    return [t for t in range(first, last + 1) if t != 0x7F]


def _block(leads, trails):
    return [lead << 8 | t for lead in leads for t in trails]


GB_TRAILS = _trails(0xA1, 0xFE)
GBK3_TRAILS = _trails(0x40, 0xFE)
GBK4_TRAILS = _trails(0x40, 0xA0)
LEVEL1_LAST = gb2312_pinyin.LEVEL1_LAST

# The 15 blocks, in the order the build adds them.
BLOCKS = [
    [c for c in _block(range(0xB0, 0xC0), GB_TRAILS)],
    [c for c in _block(range(0xC0, 0xD0), GB_TRAILS)],
    [c for c in _block(range(0xD0, 0xE0), GB_TRAILS) if not LEVEL1_LAST < c < 0xD8A1],
    [c for c in _block(range(0xE0, 0xF0), GB_TRAILS)],
    [c for c in _block(range(0xF0, 0xF8), GB_TRAILS)],
    _block(range(0x81, 0x89), GBK3_TRAILS),
    _block(range(0x89, 0x90), GBK3_TRAILS),
    _block(range(0x90, 0x99), GBK3_TRAILS),
    _block(range(0x99, 0xA1), GBK3_TRAILS),
    _block(range(0xAA, 0xB0), GBK4_TRAILS),
    _block(range(0xB0, 0xC0), GBK4_TRAILS),
    _block(range(0xC0, 0xD0), GBK4_TRAILS),
    _block(range(0xD0, 0xE0), GBK4_TRAILS),
    _block(range(0xE0, 0xF0), GBK4_TRAILS),
    _block(range(0xF0, 0xFF), GBK4_TRAILS),
]
GB2312_BLOCKS = 5


class GenerationError(Exception):
    pass


def parse_overrides(path=OVERRIDES):
    """{code: (hanzi or None, syllable, reason)} from the override file."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text, _, reason = line.partition("#")
            words = text.split()
            if not words:
                continue
            where = f"{path}:{number}"
            m = re.fullmatch(r"([0-9A-F]{4})(?:-([0-9A-F]{4}))?", words[0])
            if not m or len(words) not in (2, 3) or (m.group(2) and len(words) != 2):
                raise GenerationError(f"{where}: cannot read '{line.rstrip()}'")
            first = int(m.group(1), 16)
            last = int(m.group(2), 16) if m.group(2) else first
            hanzi = words[1] if len(words) == 3 else None
            syllable = words[-1]
            if not re.fullmatch(r"[a-z]{1,6}", syllable):
                raise GenerationError(f"{where}: '{syllable}' is not a syllable text")
            for code in range(first, last + 1):
                if code & 0xFF == 0x7F:
                    continue
                if code in entries and entries[code][1] != syllable:
                    raise GenerationError(f"{where}: {code:04X} given twice")
                entries[code] = (hanzi, syllable, reason.strip())
    return entries


def _pick(fields):
    """The reading a code takes when nothing fixes it: kMandarin's first, else the first
    reading another field gives."""
    return unihan.first_mandarin(fields) or next(iter(unihan.candidates(fields)), None)


def make_table(readings):
    """(texts, blocks): the 459 slot texts and, per block, [(code, slot)]."""
    syllables = gb2312_pinyin.SYLLABLES
    gb = gb2312_pinyin.build(readings, encoding=ENCODING)
    overrides = parse_overrides()
    gbk_codes = {c for block in BLOCKS[GB2312_BLOCKS:] for c in block}
    for code in overrides:
        if code not in gbk_codes:
            raise GenerationError(f"override {code:04X} is not a GBK/3 or GBK/4 code")

    text_of = {}
    with glibc_iconv.Converter(ENCODING) as conv:
        for code in sorted(gbk_codes):
            ch = conv.decode(bytes((code >> 8, code & 0xFF)))
            if ch is None or len(ch) != 1:
                raise GenerationError(f"iconv {ENCODING} gives no one character for {code:04X}")
            if code in overrides:
                hanzi, syllable, _ = overrides[code]
                if hanzi is not None and hanzi != ch:
                    raise GenerationError(f"override {code:04X} names {hanzi}; iconv gives {ch}")
                text_of[code] = syllable
                continue
            syllable = _pick(readings.get(ord(ch)))
            if syllable not in syllables:
                raise GenerationError(
                    f"{code:04X} {ch} U+{ord(ch):04X}: reading {syllable} is not a syllable "
                    f"of the list; give it in {os.path.basename(OVERRIDES)}")
            text_of[code] = syllable
    text_of.update(gb)

    # Further readings: slots 402 on, by the lowest code that carries each.
    known = set(syllables) | {NO_PINYIN}
    further = []
    for code in sorted(text_of):
        if text_of[code] not in known and text_of[code] not in further:
            further.append(text_of[code])
    texts = list(syllables) + [NO_PINYIN] + further
    if len(texts) != SLOT_COUNT:
        raise GenerationError(f"{len(texts)} slot texts, not {SLOT_COUNT}")
    slot_of = {t: i for i, t in enumerate(texts)}
    blocks = [[(code, slot_of[text_of[code]]) for code in block] for block in BLOCKS]
    return texts, blocks


def _header():
    try:
        return unihan.generated_header(
            "generate_pinyin_table.py", "edit pinyin-overrides.txt and rerun it", ENCODING,
            ["Readings: derived from the Unicode Character Database (Unihan), modified: tones",
             "removed, u with diaeresis written v, one syllable chosen per character."])
    except unihan.DataMissing as e:
        raise GenerationError(str(e)) from e


def render(texts, blocks):
    out = []
    w = out.append
    out += _header()
    w("")
    w('#include "inputengine/PinyinTable.h"')
    w("")
    w("#include <iterator>")
    w("")
    w("const char* const kPinyinSyllableTexts[kPinyinSlotCount] = {")
    for i in range(0, len(texts), 10):
        w("  " + " ".join(f'"{t}",' for t in texts[i:i + 10]))
    w("};")
    w("")
    w("namespace {")
    for n, block in enumerate(blocks, 1):
        w("")
        w(f"const PinyinCodeEntry kBlock{n}[] = {{")
        for i in range(0, len(block), 8):
            w("  " + " ".join(f"{{0x{c:04X}, {s}}}," for c, s in block[i:i + 8]))
        w("};")
    w("")
    w("}  // namespace")
    w("")
    w("const PinyinCodeBlock kPinyinCodeBlocks[kPinyinBlockCount] = {")
    for n in range(1, len(blocks) + 1):
        w(f"  {{kBlock{n}, std::size(kBlock{n})}},")
    w("};")
    return "\n".join(out) + "\n"


def make_text():
    return render(*make_table(unihan.load_readings()))


if __name__ == "__main__":
    sys.exit(generated_source.main(__doc__, HERE, {OUTPUT: make_text},
                                   (GenerationError, gb2312_pinyin.OverrideError)))
