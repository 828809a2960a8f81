#!/usr/bin/env python3
"""Draws the login dialog's picture, data/res/login_xp.bmp: the program's name in block
letters over a sky, with an aeroplane climbing on the right. Run it again after a change and
commit the picture.

Usage: draw_login_picture.py [out.bmp]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "src", "outside", "language"))
from make_language_module import GLYPHS, bmp24  # noqa: E402

WIDTH, HEIGHT = 300, 80
WORD, SCALE, LEFT, TOP_ROW = "KAVLO 3", 4, 18, 26


def inside(polygon, x, y):
    """Even-odd rule: is (x, y) inside the polygon's outline?"""
    hit = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


# The aeroplane seen from above, nose up and to the right.
FUSELAGE = [(222, 66), (230, 70), (286, 18), (282, 14)]
WINGS = [(238, 44), (254, 46), (276, 60), (272, 64), (250, 52), (262, 24), (266, 26), (256, 40)]
TAIL = [(224, 62), (232, 66), (222, 74), (218, 72)]


def pixel(x, y):
    gx, gy = (x - LEFT) // SCALE, (y - TOP_ROW) // SCALE
    cols = len(WORD) * 6 - 1
    if x >= LEFT and y >= TOP_ROW and 0 <= gy < 7 and 0 <= gx < cols and gx % 6 < 5:
        if GLYPHS[WORD[gx // 6]][gy][gx % 6] == "X":
            return (255, 255, 255)
    if any(inside(shape, x + 0.5, y + 0.5) for shape in (FUSELAGE, WINGS, TAIL)):
        return (250, 250, 240)
    # Deep blue at the top to a pale horizon at the bottom.
    t = y / (HEIGHT - 1)
    return (int(20 + 150 * t), int(60 + 140 * t), int(150 + 90 * t))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "data", "res", "login_xp.bmp")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(bmp24(WIDTH, HEIGHT, pixel))


if __name__ == "__main__":
    main()
