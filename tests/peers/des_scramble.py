#!/usr/bin/env python3
"""Reference of the four DES scrambles of the host's 128-byte client-version challenge,
written from the steps of the scramble, not from the terminal's code. DES comes from the
openssl program (openssl enc -des-ecb -nopad -provider legacy), one block at a time, since
the key changes after every block.

Reads JSON from standard input: {"challenge": HEX, "values": {...}}, the values being the
scramble's built-in values under the names builtinkeys::Scramble gives them (byte lists as
lists of numbers, pairs as two-element lists). Writes the 128-byte answer as upper-case hex.

The steps:
 1. W is a copy of the challenge with the patch bytes written in.
 2. The first key is the fixed key text, or the seed block (challenge bytes and built-in
    bytes) encrypted under the seed key with the key patches written over the result. Only
    its first 7 bytes act as the key.
 3. First pass: each of the 16 blocks of W is encrypted into O (all zero before). After block
    b the key byte blockIndex becomes b * step + blockOffset and the key byte outputIndex
    becomes O[b * step + outputOffset].
 4. The swap pairs of O are exchanged; W becomes O.
 5. The check number (sum of W + checkStart) modulo checkModulus, as decimal text T.
 6. The second key is the second key text with key[index] = T[place] for each digit place;
    past the end of T its terminating zero stands in, then O[0], O[1], ...
 7. Second pass: each block of W is encrypted into O under the second key; with
    secondPassChangesKey the key byte secondIndex becomes O[b * step + secondOffset] after
    each block. O is the answer.
Every position into W or O wraps modulo 128, every key index modulo 8.
"""
import json
import subprocess
import sys


def standard_key(key7: bytes) -> bytes:
    """The 56 bits of a 7-byte key, most significant first, as the seven high bits of the
    eight bytes of a standard DES key (parity bits zero)."""
    bits = int.from_bytes(key7, "big")
    return bytes(((bits >> (49 - 7 * i)) & 0x7F) << 1 for i in range(8))


def encrypt(block: bytes, key: bytes) -> bytes:
    """One DES block under the first 7 bytes of key."""
    run = subprocess.run(
        ["openssl", "enc", "-des-ecb", "-nopad", "-provider", "legacy", "-provider", "default",
         "-K", standard_key(bytes(key[:7])).hex()],
        input=bytes(block), capture_output=True, check=True)
    if len(run.stdout) != 8:
        raise RuntimeError("openssl gave %d bytes for one block" % len(run.stdout))
    return run.stdout


def scramble(challenge: bytes, v: dict) -> bytes:
    w = bytearray(challenge)
    for position, value in v["patches"]:
        w[position % 128] = value

    if v["fixedFirstKey"]:
        key = bytearray(v["firstKeyText"])
    else:
        seed = bytes(challenge[b % 128] if from_challenge else b for from_challenge, b in v["seed"])
        key = bytearray(encrypt(seed, bytes(v["seedKey"])))
        for index, value in v["keyPatches"]:
            key[index % 8] = value

    step = v["step"]
    o = bytearray(128)
    for b in range(16):
        o[8 * b:8 * b + 8] = encrypt(w[8 * b:8 * b + 8], key)
        key[v["blockIndex"] % 8] = (b * step + v["blockOffset"]) % 256
        key[v["outputIndex"] % 8] = o[(b * step + v["outputOffset"]) % 128]

    for a, b in v["swaps"]:
        o[a % 128], o[b % 128] = o[b % 128], o[a % 128]
    w = bytearray(o)

    total = sum(w) + v["checkStart"]
    text = str(total % v["checkModulus"] if v["checkModulus"] else total).encode()
    second = bytearray(v["secondKeyText"])
    beyond = text + b"\0"
    for index, place in v["digitPlaces"]:
        second[index % 8] = beyond[place] if place < len(beyond) else o[(place - len(beyond)) % 128]

    for b in range(16):
        o[8 * b:8 * b + 8] = encrypt(w[8 * b:8 * b + 8], second)
        if v["secondPassChangesKey"]:
            second[v["secondIndex"] % 8] = o[(b * step + v["secondOffset"]) % 128]
    return bytes(o)


def main() -> int:
    request = json.load(sys.stdin)
    challenge = bytes.fromhex(request["challenge"])
    if len(challenge) != 128:
        print("the challenge must be 128 bytes", file=sys.stderr)
        return 2
    sys.stdout.write(scramble(challenge, request["values"]).hex().upper())
    return 0


if __name__ == "__main__":
    sys.exit(main())
