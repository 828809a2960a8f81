#!/usr/bin/env python3
"""Turns a language table (UTF-8 text) into the C++ source of a language module: its
strings, menus and toolbars in GBK, and the pictures every language shares.

Table lines (blank lines and lines starting with "#" are skipped):
    string <id> <text>          id decimal or 0x..; \\n \\r \\t \\\\ \\" escapes; text may be empty
    menu <id>                   the menu's items follow, indented two spaces per level:
      popup <text>
        item <id> <text>
        separator
    toolbar <id> <width> <height> <command> ...   0 is a separator

Usage: make_language_module.py <table.txt> <out.cpp>
"""
import struct
import sys
import zlib


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}.get(n, "\\" + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def c_bytes(data):
    """A C string literal of the bytes, octal-escaped outside printable ASCII."""
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (ord('"'), ord("\\"), ord("?")):
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def gbk(text, where):
    try:
        return text.encode("gbk")
    except UnicodeEncodeError as error:
        sys.exit("%s: not GBK: %s" % (where, error))


def png(width, height, pixel):
    """An RGB PNG of pixel(x, y) -> (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# A 5x7 block font for the few letters the pictures spell.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "3": ["XXXX.", "....X", "....X", ".XXX.", "....X", "....X", "XXXX."],
    " ": ["....."] * 7,
}


def lettered(width, height, word, scale, background, ink):
    """A picture with `word` centred in block letters over a background function."""
    cols = len(word) * 6 - 1
    left = (width - cols * scale) // 2
    top = (height - 7 * scale) // 2

    def pixel(x, y):
        gx, gy = (x - left) // scale, (y - top) // scale
        if 0 <= gy < 7 and 0 <= gx < cols and gx % 6 < 5 and x >= left and y >= top:
            if GLYPHS[word[gx // 6]][gy][gx % 6] == "X":
                return ink
        return background(x, y)

    return png(width, height, pixel)


def strip(count, disabled):
    """Toolbar images, 16x15 each: a framed square in a colour of its own per slot."""
    def pixel(x, y):
        slot, px = divmod(x, 16)
        if px in (0, 15) or y in (0, 14):
            return (192, 192, 192)
        if disabled:
            return (160, 160, 160) if 3 <= px <= 12 and 3 <= y <= 11 else (212, 208, 200)
        hue = (slot * 47) % 256
        return (hue, 255 - hue, (hue * 3) % 256) if 3 <= px <= 12 and 3 <= y <= 11 else (236, 233, 216)

    return png(count * 16, 15, pixel)


def pictures(toolbar_slots):
    blue = lambda x, y: (20, 60 + y * 120 // 300, 140 + x * 100 // 480)
    return [
        (128, lettered(32, 32, "K", 3, lambda x, y: (20, 80, 170), (255, 255, 255))),    # program icon
        (132, lettered(480, 300, "KAVLO 3", 8, blue, (255, 255, 255))),                  # splash
        (254, strip(toolbar_slots, False)),                                              # toolbar
        (253, strip(toolbar_slots, True)),                                               # toolbar, disabled
        (363, lettered(16, 16, "K", 2, lambda x, y: (255, 255, 255), (20, 80, 170))),    # user button
    ]


def main():
    table, out = sys.argv[1], sys.argv[2]
    strings, menus, toolbars = [], [], []
    menu = None
    for number, line in enumerate(open(table, encoding="utf-8").read().split("\n"), 1):
        where = "%s:%d" % (table, number)
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        indent = len(line) - len(line.lstrip(" "))
        # Texts keep their trailing blanks; only the menu and toolbar lines are trimmed.
        word, _, rest = line[indent:].partition(" ")
        if word != "string":
            rest = rest.strip()
        if indent == 0:
            menu = None
        if word == "string" and indent == 0:
            sid, _, text = rest.partition(" ")
            strings.append((int(sid, 0), gbk(unescape(text), where)))
        elif word == "menu" and indent == 0:
            menu = (int(rest, 0), [])
            menus.append(menu)
        elif word == "toolbar" and indent == 0:
            numbers = [int(n, 0) for n in rest.split()]
            toolbars.append((numbers[0], numbers[1], numbers[2], numbers[3:]))
        elif menu is not None and indent >= 2 and indent % 2 == 0:
            depth = indent // 2 - 1
            if word == "popup":
                menu[1].append((0, gbk(unescape(rest), where), depth, "MF_POPUP"))
            elif word == "separator":
                menu[1].append((0, None, depth, "MF_SEPARATOR"))
            elif word == "item":
                cid, _, text = rest.partition(" ")
                menu[1].append((int(cid, 0), gbk(unescape(text), where), depth, "0"))
            else:
                sys.exit("%s: unknown menu line" % where)
        else:
            sys.exit("%s: unknown line" % where)

    ids = [s[0] for s in strings]
    if len(ids) != len(set(ids)):
        sys.exit("%s: a string id appears twice" % table)
    slots = max([len([c for c in t[3] if c]) for t in toolbars] or [1])

    o = ['// Generated by make_language_module.py from %s; edit the table, not this file.'
         % table.rsplit("/", 1)[-1],
         '#include "platform/Resources.h"', "", "#include <iterator>", "",
         "using namespace platform;", "", "namespace {", ""]
    o.append("const KavloStringEntry kStrings[] = {")
    o += ["    {0x%X, %s}," % (sid, c_bytes(text)) for sid, text in strings]
    o.append("};")
    # A table of strings alone (the settings sheet's texts) exports only its strings.
    if not menus and not toolbars:
        o += ["", "} // namespace", "",
              'extern "C" const KavloStringEntry* KavloStringTable(unsigned* count)', "{",
              "    *count = static_cast<unsigned>(std::size(kStrings));", "    return kStrings;", "}", ""]
        open(out, "w", encoding="ascii").write("\n".join(o))
        return
    for mid, items in menus:
        o.append("const KavloMenuItem kMenu%d[] = {" % mid)
        for cid, text, depth, flags in items:
            o.append("    {%d, %s, %d, %s}," % (cid, "nullptr" if text is None else c_bytes(text), depth, flags))
        o.append("};")
    o.append("const KavloMenuTemplate kMenus[] = {")
    o += ["    {%d, kMenu%d, static_cast<uint32_t>(std::size(kMenu%d))}," % (m[0], m[0], m[0]) for m in menus]
    o.append("};")
    for tid, _, _, commands in toolbars:
        o.append("const uint32_t kToolbar%d[] = {%s};" % (tid, ", ".join(str(c) for c in commands)))
    o.append("const KavloToolbarTemplate kToolbars[] = {")
    o += ["    {%d, %d, %d, kToolbar%d, static_cast<uint32_t>(std::size(kToolbar%d))}," % (t[0], t[1], t[2], t[0], t[0])
          for t in toolbars]
    o.append("};")
    for pid, data in pictures(slots):
        o.append("const unsigned char kPicture%d[] = {" % pid)
        for i in range(0, len(data), 24):
            o.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 24]) + ",")
        o.append("};")
    o.append("const KavloPicture kPictures[] = {")
    o += ["    {%d, kPicture%d, sizeof kPicture%d}," % (pid, pid, pid) for pid, _ in pictures(slots)]
    o += ["};", "", "} // namespace", ""]
    for kind, name in (("KavloStringEntry", "KavloStringTable:kStrings"),
                       ("KavloMenuTemplate", "KavloMenuTable:kMenus"),
                       ("KavloToolbarTemplate", "KavloToolbarTable:kToolbars"),
                       ("KavloPicture", "KavloPictureTable:kPictures")):
        fn, var = name.split(":")
        o += ['extern "C" const %s* %s(unsigned* count)' % (kind, fn), "{",
              "    *count = static_cast<unsigned>(std::size(%s));" % var, "    return %s;" % var, "}", ""]
    open(out, "w", encoding="ascii").write("\n".join(o))


if __name__ == "__main__":
    main()
