"""Mandarin readings of CJK ideographs from Unihan_Readings.txt (Debian's unicode-data).

Every generator that needs pinyin reads Unihan through this module, so that all tables make
the same choices:

    import sys; sys.path.insert(0, "<top>/scripts/gen")
    import unihan
    readings = unihan.load_readings()          # {code point: {field: [raw readings]}}
    unihan.candidates(readings.get(0x4E2D))    # ["zhong"], toneless, in order of preference
    unihan.normalise("lüè")                    # "lue"

Candidates come from kMandarin first, then kHanyuPinyin, kXHC1983 and kTGHZ2013, each
field's readings in the order the field gives them, each syllable once.
"""

import bz2
import os
import re
import unicodedata

DEFAULT_PATH = "/usr/share/unicode/Unihan_Readings.txt.bz2"

# In order of preference.
FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013")

_DIAERESIS = "\u0308"
_SYLLABLE = re.compile(r"[a-z]+")


class DataMissing(Exception):
    """The Unihan data file is not installed."""


def data_path(path=None):
    """The readings file to use: the given one, $UNIHAN_READINGS, or Debian's."""
    path = path or os.environ.get("UNIHAN_READINGS") or DEFAULT_PATH
    if not os.path.exists(path):
        raise DataMissing(
            f"{path} not found: install Debian's unicode-data (scripts/install-deps)")
    return path


def _open(path):
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def normalise(reading):
    """One toneless syllable in lower-case ASCII: tone marks dropped, u with diaeresis
    (toned or not) written v, and lve/nve written lue/nue as the tables spell them.
    Returns None for a reading that is not a syllable of letters."""
    out = []
    for ch in unicodedata.normalize("NFD", reading.strip().lower()):
        if ch == _DIAERESIS:
            if out and out[-1] == "u":
                out[-1] = "v"
            continue
        if unicodedata.combining(ch):
            continue
        out.append(ch)
    text = "".join(out)
    if text in ("lve", "nve"):
        text = text[0] + "ue"
    return text if _SYLLABLE.fullmatch(text) else None


def _split_field(field, value):
    """The raw readings of one field value, in the order given."""
    if field == "kMandarin":
        return value.split()
    # "location[,location]:reading[,reading] ..." in kHanyuPinyin, kXHC1983, kTGHZ2013.
    readings = []
    for entry in value.split():
        _, _, tail = entry.partition(":")
        readings.extend(r for r in tail.split(",") if r)
    return readings


def load_readings(path=None):
    """{code point: {field: [raw readings in order]}} for the four fields of FIELDS."""
    wanted = set(FIELDS)
    result = {}
    with _open(data_path(path)) as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            cp, field, value = line.rstrip("\n").split("\t", 2)
            if field not in wanted:
                continue
            result.setdefault(int(cp[2:], 16), {})[field] = _split_field(field, value)
    return result


def candidates(fields):
    """The normalised readings of one character, best first, each once; [] for None."""
    out = []
    for field in FIELDS:
        for raw in (fields or {}).get(field, ()):
            syllable = normalise(raw)
            if syllable and syllable not in out:
                out.append(syllable)
    return out


def first_mandarin(fields):
    """The normalised first kMandarin reading, or None."""
    for raw in (fields or {}).get("kMandarin", ()):
        syllable = normalise(raw)
        if syllable:
            return syllable
    return None


def load_candidates(path=None):
    """{code point: [normalised readings, best first]} for every character with one."""
    return {cp: c for cp, f in load_readings(path).items() if (c := candidates(f))}


def licence_notice(path=None):
    """The copyright and terms lines of the data file's header, as comment text."""
    lines = []
    with _open(data_path(path)) as f:
        for line in f:
            if not line.startswith("#"):
                break
            text = line[1:].strip()
            if text.startswith(("Unihan_Readings", "Date:", "Unicode version:", "©",
                                "Unicode and the", "For terms of use")):
                lines.append(text)
    return lines


DEBIAN_COPYRIGHT = "/usr/share/doc/unicode-data/copyright"


def permission_notice(path=DEBIAN_COPYRIGHT):
    """The Unicode permission notice of Debian's copyright file, one line a list entry
    (blank lines kept empty), to go with every table made from the data."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise DataMissing(f"{path}: {e.strerror}") from e
    start = text.find("Permission is hereby granted")
    end = text.find("copyright holder.", start)
    if start < 0 or end < 0:
        raise DataMissing(f"{path}: permission notice not found")
    return [" ".join(line.split()) for line in text[start:end + len("copyright holder.")]
            .splitlines()]


def generated_header(generator, how_to_edit, encoding, modification):
    """The comment lines that open a C++ table made from the data: who made it, the code
    converter, what was changed in the readings, then the data's licence and permission
    notices. The data being there without its notice raises DataMissing."""
    lines = [f"// Generated by {generator}; {how_to_edit}.", "//",
             f"// Code to character: the GNU C Library's iconv converter \"{encoding}\"."]
    lines += [f"// {line}" for line in modification]
    lines.append("//")
    lines += [f"// {line}" for line in licence_notice()]
    lines.append("//")
    lines += [f"// {line}" if line else "//" for line in permission_notice()]
    return lines
