#!/usr/bin/python3
"""Reference for the printing program's statement key: prints one key per id.

statement_key.py C0 C1 C2 C3 C4 ID...  (C0-C4: the five mixing constants in decimal)
"""
import hashlib
import sys

MASK64 = (1 << 64) - 1


def signed64(v):
    v &= MASK64
    return v - (1 << 64) if v >> 63 else v


def steps(number):
    digits = ""
    for ch in number.lstrip():
        if not ch.isdigit():
            break
        digits += ch
    n = int(digits) if digits else 0
    total = sum(int(ch) for ch in number if ch.isdigit())
    if total == 0:
        remainder = 0
    else:
        quotient = abs(n) // total  # C division truncates toward zero
        remainder = n - total * (-quotient if n < 0 else quotient)
    low = remainder & 0xFFFFFFFF
    low = low - (1 << 32) if low >> 31 else low
    return n, low, abs(low) % 10


def shifted(n, low, digit):
    if low % 2 == 0:
        return signed64(n << digit)
    return n >> digit


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def key(number, constants):
    n, low, digit = steps(number)
    m = shifted(n, low, digit)
    mixed = signed64((m & 0xFFFFFFFF00000000) | ((m ^ constants[digit % 5]) & 0xFFFFFFFF))
    a, b, c = md5(number), md5(str(m)), md5(str(mixed))
    start = max(digit - 1, 0)
    return a + b + c + md5((a + b + c)[start:start + 20])


if __name__ == "__main__":
    constants = [int(v) for v in sys.argv[1:6]]
    for number in sys.argv[6:]:
        print(key(number, constants))
