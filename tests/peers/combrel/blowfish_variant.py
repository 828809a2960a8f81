#!/usr/bin/env python3
"""Reference for the printing program's Blowfish form, written from its description alone:
key words built from signed bytes and shifted after each OR (so the first byte of each
group of four drops out), the round function taking S-box 0 from the lowest byte, blocks
read as two little-endian words. The initial tables are the hex digits of pi, computed here.

usage: blowfish_variant.py KEYHEX DATAHEX [decrypt]  ->  hex of the whole 8-byte blocks
"""

import sys

MASK = 0xFFFFFFFF


def pi_words(count):
    digits = count * 8
    scale = 1 << (4 * (digits + 8))

    def arctan_inv(x):
        # atan(1/x) * scale by its series.
        power = scale // x
        total = 0
        k = 0
        while power:
            term = power // (2 * k + 1)
            total = total + term if k % 2 == 0 else total - term
            power //= x * x
            k += 1
        return total

    pi = 16 * arctan_inv(5) - 4 * arctan_inv(239)
    frac = (pi - 3 * scale) >> 32  # drop the 8 guard hex digits
    text = format(frac, "0%dx" % digits)
    return [int(text[i * 8:i * 8 + 8], 16) for i in range(count)]


def schedule(key):
    words = pi_words(18 + 1024)
    p = words[:18]
    s = [words[18 + 256 * b:18 + 256 * (b + 1)] for b in range(4)]
    at = 0
    for i in range(18):
        x = 0
        for _ in range(4):
            b = key[at]
            at = (at + 1) % len(key)
            signed = b - 256 if b > 127 else b
            x = ((x | (signed & MASK)) << 8) & MASK
        p[i] ^= x

    def f(x):
        return ((((s[0][x & 0xFF] + s[1][(x >> 8) & 0xFF]) & MASK) ^ s[2][(x >> 16) & 0xFF]) + s[3][x >> 24]) & MASK

    def encrypt(l, r):
        for i in range(16):
            l ^= p[i]
            r ^= f(l)
            l, r = r, l
        l, r = r, l
        r ^= p[16]
        l ^= p[17]
        return l, r

    l = r = 0
    for i in range(0, 18, 2):
        l, r = encrypt(l, r)
        p[i], p[i + 1] = l, r
    for b in range(4):
        for i in range(0, 256, 2):
            l, r = encrypt(l, r)
            s[b][i], s[b][i + 1] = l, r

    def decrypt(l, r):
        for i in range(17, 1, -1):
            l ^= p[i]
            r ^= f(l)
            l, r = r, l
        l, r = r, l
        r ^= p[1]
        l ^= p[0]
        return l, r

    return encrypt, decrypt


def main():
    key = bytes.fromhex(sys.argv[1])
    data = bytes.fromhex(sys.argv[2])
    encrypt, decrypt = schedule(key)
    step = decrypt if len(sys.argv) > 3 and sys.argv[3] == "decrypt" else encrypt
    out = bytearray()
    for at in range(0, len(data) - len(data) % 8, 8):
        l = int.from_bytes(data[at:at + 4], "little")
        r = int.from_bytes(data[at + 4:at + 8], "little")
        l, r = step(l, r)
        out += l.to_bytes(4, "little") + r.to_bytes(4, "little")
    print(out.hex().upper())


if __name__ == "__main__":
    main()
