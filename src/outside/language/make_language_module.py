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
    dialog <id> <cx> <cy> <point size> <font face or -> <caption>   the controls follow, indented:
      control <id> <class> <style> <x> <y> <cx> <cy> <text>   style decimal or 0x..

The toolbar strips (bitmaps 254 and 253) and the picker's delete icons (323, 324) are drawn
from the freedesktop icons of an installed icon theme, by icon name (KAVLO_ICON_THEME, default
Debian's Adwaita); the generated source carries the theme's licence notice.

Usage: make_language_module.py <table.txt> <out.cpp>
"""
import glob
import os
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


def _png(width, height, pixel, colour_type):
    """An 8-bit PNG of pixel(x, y) -> a tuple of channels (colour type 2: RGB, 6: RGBA)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def png(width, height, pixel):
    """An RGB PNG of pixel(x, y) -> (r, g, b)."""
    return _png(width, height, pixel, 2)


# A 5x7 block font for the few letters the pictures spell.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "3": ["XXXX.", "....X", "....X", ".XXX.", "....X", "....X", "XXXX."],
    "W": ["X...X", "X...X", "X...X", "X.X.X", "X.X.X", "XX.XX", "X...X"],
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


def png_rgba(width, height, pixel):
    """An RGBA PNG of pixel(x, y) -> (r, g, b, a)."""
    return _png(width, height, pixel, 6)


def read_png(path):
    """The pixels of an 8-bit, non-interlaced PNG as rows of (r, g, b, a)."""
    data = open(path, "rb").read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, kind, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(kind)
    if depth != 8 or interlace or not channels:
        sys.exit("%s: only 8-bit grey, RGB and alpha PNGs are read" % path)
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = prev[i], prev[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        prev = line
        row = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if channels == 1:
                row.append((px[0], px[0], px[0], 255))
            elif channels == 2:
                row.append((px[0], px[0], px[0], px[1]))
            elif channels == 3:
                row.append((px[0], px[1], px[2], 255))
            else:
                row.append(tuple(px))
        rows.append(row)
    return rows


THEME = os.environ.get("KAVLO_ICON_THEME", "/usr/share/icons/Adwaita")
THEME_NOTICE = ("Toolbar and list icons drawn from the Adwaita icon theme by the GNOME Project, "
                "licensed under CC-BY-SA 3.0 or LGPL-3 (see /usr/share/doc/adwaita-icon-theme/copyright).")

# The toolbar strips' 29 slots, by the command each picture says: first the commands of
# toolbar 128 in their order, then further frame commands. Freedesktop icon names.
TOOLBAR_ICONS = [
    (32771, "network-wired"), (32784, "network-wired-disconnected"), (32791, "preferences-system"),
    (32903, "avatar-default"), (32904, "system-users"), (32795, "accessories-calculator"),
    (32797, "accessories-text-editor"), (32798, "x-office-calendar"), (32858, "utilities-terminal"),
    (32905, "mail-unread"), (57664, "help-about"), (32810, "window-new"), (57665, "application-exit"),
    (57606, "document-print"), (32793, "mail-send"), (32838, "help-browser"), (57667, "help-contents"),
    (32859, "media-playlist-repeat"), (32823, "document-save"), (32824, "document-open"),
    (32872, "view-dual"), (32873, "view-list"), (57650, "view-grid"), (32857, "emblem-system"),
    (32870, "dialog-information"), (59392, "system-run"), (59393, "document-properties"),
    (32811, "go-home"), (32812, "view-refresh"),
]


def theme_icon(name):
    """A 16x16 symbolic icon of the theme by its freedesktop name."""
    found = sorted(glob.glob(os.path.join(THEME, "16x16", "*", name + "-symbolic.symbolic.png")))
    if not found:
        sys.exit("icon %s not found in %s (install the icon theme: scripts/install-deps)" % (name, THEME))
    return read_png(found[0])


def bmp24(width, height, pixel):
    """A bottom-up 24-bit BMP of pixel(x, y) -> (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    bits = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        bits += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(bits), 0, 0, 14 + len(header)) + header + bytes(bits)


# The strips' background, the colour the toolbar takes as transparent (bottom-left pixel).
STRIP_BACKGROUND = (255, 0, 255)


def strip(disabled):
    """Bitmap 254 (normal and hot) or 253 (disabled): 29 pictures of 16x16 in slots of 16x20."""
    icons = [theme_icon(name) for _, name in TOOLBAR_ICONS]

    def pixel(x, y):
        slot, px = divmod(x, 16)
        py = y - 2
        if not 0 <= py < 16:
            return STRIP_BACKGROUND
        r, g, b, a = icons[slot][py][px]
        if disabled:
            r = g = b = 160
        if a < 128:
            return STRIP_BACKGROUND
        return (r, g, b)

    return bmp24(16 * len(icons), 20, pixel)


def delete_icon(hot):
    """Icons 324 and 323: the list's delete cross, 24x24, red while the mouse is on it."""
    cross = theme_icon("window-close")

    def pixel(x, y):
        px, py = x - 4, y - 4
        if not (0 <= px < 16 and 0 <= py < 16):
            return (0, 0, 0, 0)
        r, g, b, a = cross[py][px]
        return (220, 30, 30, a) if hot else (r, g, b, a)

    return png_rgba(24, 24, pixel)


def user_icon(x, y):
    """Bitmap 336, a row of the user list: a head and shoulders in blue on white, 16x20."""
    head = (x - 7.5) ** 2 + (y - 6.5) ** 2 <= 3.2 ** 2
    shoulders = y >= 11 and (x - 7.5) ** 2 / 6.5 ** 2 + (y - 17.5) ** 2 / 6.0 ** 2 <= 1 and y <= 17
    return (30, 90, 170) if head or shoulders else (255, 255, 255)


def check_box(ticked):
    """Bitmaps 140 (ticked) and 139: the check box of the batch list's first header, 13x13."""
    def pixel(x, y):
        if x in (0, 12) or y in (0, 12):
            return (90, 90, 90)
        if ticked and ((3 <= x <= 5 and y - (x + 3) in (0, 1)) or (5 <= x <= 9 and y - (13 - x) in (-1, 0))):
            return (20, 20, 20)
        return (255, 255, 255)
    return bmp24(13, 13, pixel)


def more_combinations(x, y):
    """Bitmap 328, the price strip's more-combinations button: three rows of three blue tiles on white, 30x24."""
    tile_x, in_x = divmod(x, 10)
    tile_y, in_y = divmod(y, 8)
    return (112, 182, 222) if 1 <= in_x <= 8 and 1 <= in_y <= 6 else (255, 255, 255)


def pictures(toolbar_slots):
    blue = lambda x, y: (20, 60 + y * 120 // 300, 140 + x * 100 // 480)
    return [
        (128, lettered(32, 32, "K", 3, lambda x, y: (20, 80, 170), (255, 255, 255))),    # program icon
        (131, lettered(32, 32, "W", 3, lambda x, y: (20, 130, 90), (255, 255, 255))),    # web panel
        (132, lettered(480, 300, "KAVLO 3", 8, blue, (255, 255, 255))),                  # splash
        (139, check_box(False)),                                                         # batch header, unticked
        (140, check_box(True)),                                                          # batch header, ticked
        (254, strip(False)),                                                             # toolbar
        (253, strip(True)),                                                              # toolbar, disabled
        (323, delete_icon(True)),                                                        # delete, hot
        (324, delete_icon(False)),                                                       # delete
        (328, bmp24(30, 24, more_combinations)),                                         # price strip, more
        (336, bmp24(16, 20, user_icon)),                                                 # user list row
        (363, lettered(16, 16, "K", 2, lambda x, y: (255, 255, 255), (20, 80, 170))),    # user button
    ]


def main():
    table, out = sys.argv[1], sys.argv[2]
    strings, menus, toolbars, dialogs = [], [], [], []
    menu = dialog = None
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
            menu = dialog = None
        if word == "string" and indent == 0:
            sid, _, text = rest.partition(" ")
            strings.append((int(sid, 0), gbk(unescape(text), where)))
        elif word == "menu" and indent == 0:
            menu = (int(rest, 0), [])
            menus.append(menu)
        elif word == "dialog" and indent == 0:
            did, cx, cy, size, face, caption = (rest.split(" ", 5) + [""])[:6]
            face = "" if face == "-" else face  # "-": the application's font
            dialog = (int(did, 0), int(cx), int(cy), int(size), gbk(face, where), gbk(unescape(caption), where), [])
            dialogs.append(dialog)
        elif dialog is not None and indent == 2 and word == "control":
            cid, kind, style, x, y, cx, cy, text = (rest.split(" ", 7) + [""])[:8]
            dialog[6].append((int(cid, 0), kind, int(style, 0), int(x), int(y), int(cx), int(cy),
                              gbk(unescape(text), where)))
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
    if not toolbars:
        o.append("    {0, 0, 0, nullptr, 0},")
    o.append("};")
    o.append("// " + THEME_NOTICE)
    for pid, data in pictures(slots):
        o.append("const unsigned char kPicture%d[] = {" % pid)
        for i in range(0, len(data), 24):
            o.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 24]) + ",")
        o.append("};")
    o.append("const KavloPicture kPictures[] = {")
    o += ["    {%d, kPicture%d, sizeof kPicture%d}," % (pid, pid, pid) for pid, _ in pictures(slots)]
    o.append("};")
    for did, _, _, _, _, _, controls in dialogs:
        o.append("const KavloDialogControl kDialog%d[] = {" % did)
        o += ["    {%d, %s, 0x%X, %s, %d, %d, %d, %d}," % (c[0], c_bytes(c[1].encode()), c[2], c_bytes(c[7]),
                                                       c[3], c[4], c[5], c[6]) for c in controls]
        if not controls:
            o.append("    {0, nullptr, 0, nullptr, 0, 0, 0, 0},")
        o.append("};")
    o.append("const KavloDialogTemplate kDialogs[] = {")
    o += ["    {%d, %s, %s, %d, 0, %d, %d, kDialog%d, %d}," % (d[0], c_bytes(d[5]), c_bytes(d[4]), d[3], d[1], d[2],
                                                          d[0], len(d[6])) for d in dialogs]
    if not dialogs:
        o.append("    {0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0},")
    o += ["};", "", "} // namespace", ""]
    dialog_count = "std::size(kDialogs)" if dialogs else "0"
    o += ['extern "C" const KavloDialogTemplate* KavloDialogTable(unsigned* count)', "{",
          "    *count = static_cast<unsigned>(%s);" % dialog_count, "    return kDialogs;", "}", ""]
    for kind, name in (("KavloStringEntry", "KavloStringTable:kStrings"),
                       ("KavloMenuTemplate", "KavloMenuTable:kMenus"),
                       ("KavloToolbarTemplate", "KavloToolbarTable:kToolbars"),
                       ("KavloPicture", "KavloPictureTable:kPictures")):
        fn, var = name.split(":")
        size = "0" if var == "kToolbars" and not toolbars else "std::size(%s)" % var
        o += ['extern "C" const %s* %s(unsigned* count)' % (kind, fn), "{",
              "    *count = static_cast<unsigned>(%s);" % size, "    return %s;" % var, "}", ""]
    open(out, "w", encoding="ascii").write("\n".join(o))


if __name__ == "__main__":
    main()
