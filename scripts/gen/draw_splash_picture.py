#!/usr/bin/env python3
"""Draws the print programs' start-up pictures: data/WXClient.bmp, a ticket printer feeding a
ticket over a blue band, and data/WXServer.bmp, the same printer shared by three desks over
a green band. Run it again after a change and commit the pictures.

Usage: draw_splash_picture.py [client|server] [out.bmp]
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


def server_pixel(x, y):
    # Three desks' screens on the left, each wired to the printer.
    for top in (14, 48, 82):
        if 18 <= x < 58 and top <= y < top + 24:
            return (20, 20, 30) if not (21 <= x < 55 and top + 3 <= y < top + 21) else (120, 200, 240)
        if 58 <= x < 110 and y == top + 12:
            return (240, 240, 200)
    colour = pixel(x, y)
    if colour[0] == 30 and colour[1] == 80:
        return (30, min(255, colour[2]), 90)
    return colour


def main():
    args = sys.argv[1:]
    server = bool(args) and args[0] == "server"
    if args and args[0] in ("client", "server"):
        args = args[1:]
    name = "WXServer.bmp" if server else "WXClient.bmp"
    out = args[0] if args else os.path.join(TOP, "data", name)
    with open(out, "wb") as f:
        f.write(bmp24(WIDTH, HEIGHT, server_pixel if server else pixel))


if __name__ == "__main__":
    main()
