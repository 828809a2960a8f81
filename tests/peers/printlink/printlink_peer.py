#!/usr/bin/env python3
"""A scripted peer of the printer links, written from their frame tables.

WirePrint frame: STX 0x02, length L = payload + 1 (16-bit little-endian), kind, payload, ETX 0x03.
DirectPrint frame: 0x01 0x00, total length L counting the 4 header bytes (16-bit big-endian), data.

Usage: printlink_peer.py STEP...   Each step is one argument, run in order:
  listen:HOST:PORT        listen, print "listening", accept one connection
  connect:HOST:PORT[:SRC] connect, from source address SRC when given; print "connected"
  split:N                 later sends go out in N-byte pieces, 20 ms apart (0: whole)
  hold / flush            gather the sends between them into one write
  wire:KIND:HEX           send a WirePrint frame (HEX may be "" or "xN:BYTE" for N copies)
  result:KIND:SLOT:JOB:STATUS:TEXT
                          send a print result frame (kind 4 or 6): the four numbers as "%04d",
                          then TEXT
  relay:HEX               send a DirectPrint frame
  raw:HEX                 send bytes as they stand
  readraw:N               read N bytes, print "raw HEX"
  readwire:N              read N WirePrint frames, print "wire KIND LENGTH HEX"
  readrelay:N             read N DirectPrint frames, print "relay LENGTH HEX"
  expectclose             read until the peer closes, print "closed" (and "extra HEX" first)
  repeat:N:STEP           run STEP N times (STEP in the same form, e.g. "repeat:3:wire:01:")
  sleep:MS                pause
  close                   close the connection
Every line is flushed at once. A read that takes longer than 10 s prints "timeout", exit 1.
"""
import socket
import sys
import time


def payload(text):
    if text.startswith("x"):
        count, byte = text[1:].split(":")
        return bytes([int(byte, 16)]) * int(count)
    return bytes.fromhex(text)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self):
        self.sock = None
        self.piece = 0
        self.held = None

    def send(self, data):
        if self.held is not None:
            self.held += data
            return
        if self.piece <= 0:
            self.sock.sendall(data)
            return
        for at in range(0, len(data), self.piece):
            self.sock.sendall(data[at:at + self.piece])
            time.sleep(0.02)

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise EOFError(data)
            data += chunk
        return data

    def run(self, step):
        name, _, rest = step.partition(":")
        if name == "listen":
            host, port = rest.split(":")
            server = socket.socket()
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            server.bind((host, int(port)))
            server.listen(1)
            say("listening")
            server.settimeout(10)
            self.sock, _ = server.accept()
            server.close()
            self.sock.settimeout(10)
            say("accepted")
        elif name == "connect":
            parts = rest.split(":")
            self.sock = socket.socket()
            if len(parts) > 2:
                self.sock.bind((parts[2], 0))
            self.sock.settimeout(10)
            self.sock.connect((parts[0], int(parts[1])))
            say("connected")
        elif name == "split":
            self.piece = int(rest)
        elif name == "hold":
            self.held = b""
        elif name == "flush":
            data, self.held = self.held, None
            self.send(data)
        elif name == "wire":
            kind, _, hexdata = rest.partition(":")
            body = payload(hexdata)
            length = len(body) + 1
            self.send(bytes([0x02, length & 0xFF, length >> 8, int(kind, 16) & 0xFF]) + body + b"\x03")
        elif name == "result":
            kind, slot, job, status, text = rest.split(":", 4)
            body = ("%04d%04d%04d%04d" % (int(slot), int(job), int(status), int(kind))).encode() + text.encode()
            length = len(body) + 1
            self.send(bytes([0x02, length & 0xFF, length >> 8, int(kind) & 0xFF]) + body + b"\x03")
        elif name == "relay":
            body = payload(rest)
            total = len(body) + 4
            self.send(bytes([0x01, 0x00, total >> 8, total & 0xFF]) + body)
        elif name == "raw":
            self.send(payload(rest))
        elif name == "readraw":
            say("raw " + self.read(int(rest)).hex().upper())
        elif name == "readwire":
            for _ in range(int(rest)):
                head = self.read(3)
                length = head[1] | head[2] << 8
                body = self.read(length + 1)
                if head[0] != 0x02 or body[-1] != 0x03:
                    say("badframe " + (head + body).hex().upper())
                    continue
                say("wire %02X %d %s" % (body[0], length - 1, body[1:-1].hex().upper()))
        elif name == "readrelay":
            for _ in range(int(rest)):
                head = self.read(4)
                total = head[2] << 8 | head[3]
                say("relay %d %s" % (total, self.read(total - 4).hex().upper()))
        elif name == "expectclose":
            extra = b""
            while True:
                try:
                    chunk = self.sock.recv(65536)
                except ConnectionResetError:
                    chunk = b""
                if not chunk:
                    break
                extra += chunk
            if extra:
                say("extra " + extra.hex().upper())
            say("closed")
        elif name == "repeat":
            count, _, inner = rest.partition(":")
            for _ in range(int(count)):
                self.run(inner)
        elif name == "sleep":
            time.sleep(int(rest) / 1000.0)
        elif name == "close":
            self.sock.close()
            self.sock = None
        else:
            raise SystemExit("unknown step " + step)


def main():
    peer = Peer()
    try:
        for step in sys.argv[1:]:
            peer.run(step)
    except (socket.timeout, TimeoutError):
        say("timeout")
        return 1
    except EOFError as e:
        say("eof " + e.args[0].hex().upper())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
