#!/usr/bin/env python3
"""Draws the print programs' start-up picture, data/WXClient.bmp: a ticket printer feeding a
ticket over a blue band. Run it again after a change and commit the picture.

Usage: draw_splash_picture.py [out.bmp]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "src", "outside", "language"))
from make_language_module import bmp24  # noqa: E402

WIDTH, HEIGHT = 320, 120


def pixel(x, y):
    # The printer's body and its paper slot.
    if 110 <= x < 210 and 62 <= y < 96:
        return (60, 60, 70) if not (122 <= x < 198 and 68 <= y < 72) else (20, 20, 20)
    # The ticket coming out of it, with its printed lines.
    if 126 <= x < 194 and 18 <= y < 68:
        if 134 <= x < 186 and y in (28, 36, 44, 52) and (x // 6) % 3 != 2:
            return (40, 40, 120)
        return (250, 250, 240)
    # Green ready lamp.
    if 196 <= x < 202 and 84 <= y < 90:
        return (40, 200, 80)
    shade = 200 - y // 2
    return (30, 80, min(255, shade + 40))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "data", "WXClient.bmp")
    with open(out, "wb") as f:
        f.write(bmp24(WIDTH, HEIGHT, pixel))


if __name__ == "__main__":
    main()
