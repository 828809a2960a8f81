#!/usr/bin/env python3
"""Reference of the keyed MD5 answer to a 128-byte challenge, written independently with hashlib.

Reads two lines of hex from standard input: the 16-byte start value, then the 128-byte
challenge. Writes the 128-byte answer as upper-case hex.
"""
import hashlib
import sys


def keyed_hash(start: bytes, challenge: bytes) -> bytes:
    state = start
    answer = [b""] * 8
    for piece in list(range(8)) + list(range(7, -1, -1)):
        chunk = challenge[16 * piece:16 * piece + 16]
        state = hashlib.md5(bytes((s + c) & 0xFF for s, c in zip(state, chunk))).digest()
        answer[piece] = state
    return b"".join(answer)


def main() -> int:
    lines = sys.stdin.read().split()
    if len(lines) != 2:
        print("expected two hex lines: start value and challenge", file=sys.stderr)
        return 2
    start, challenge = bytes.fromhex(lines[0]), bytes.fromhex(lines[1])
    if len(start) != 16 or len(challenge) != 128:
        print("start value must be 16 bytes and challenge 128 bytes", file=sys.stderr)
        return 2
    sys.stdout.write(keyed_hash(start, challenge).hex().upper())
    return 0


if __name__ == "__main__":
    sys.exit(main())
