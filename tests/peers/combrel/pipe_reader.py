#!/usr/bin/env python3
"""Plays the printing program's side of the terminal's pipe: connects to the Unix socket
PATH (polling until it is served, at most 10 s), reads one message framed as LocalPipe
frames it (a 4-byte little-endian length, then the bytes), prints "message LENGTH HEX",
then waits for the terminal to close the pipe and prints "closed" (or "extra HEX" for
anything more). Usage: pipe_reader.py PATH"""
import socket
import struct
import sys
import time


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main():
    path = sys.argv[1]
    deadline = time.time() + 10
    while True:
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(path)
            break
        except OSError:
            sock.close()
            if time.time() > deadline:
                say("timeout")
                return 1
            time.sleep(0.02)
    sock.settimeout(10)
    header = read_exactly(sock, 4)
    if header is None:
        say("closed")
        return 0
    length = struct.unpack("<I", header)[0]
    body = read_exactly(sock, length)
    if body is None:
        say("cut")
        return 1
    say("message %d %s" % (length, body.hex()))
    rest = sock.recv(65536)
    if rest:
        say("extra " + rest.hex())
        return 1
    say("closed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
