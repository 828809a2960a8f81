#!/usr/bin/env python3
"""A host-side MATIP Type A peer written from RFC 2351 alone, to hold the transport against.

It accepts one connection, skips the host's 162-byte sign-in block that comes before any
packet, and checks the Session Open field by field as the RFC lays it out:

  bytes 0-3   0 0 0 0 0 | Ver (001), 1 | SO (1111110), length (network order)
  byte 4      0 0 0 1 0 | CD (3 bits: 000 padded baudot, 010 IPARS, 100 ASCII, 110 EBCDIC)
  byte 5      STYP (4 bits; 0001 Type A conversational) | 0000
  byte 6      RFU
  byte 7      MPX (2) | HDR (2) | PRES (4: 0001 P1024B, 0010 P1024C, 0011 3270)
  bytes 8-9   H1, H2
  bytes 10-11 RFU
  byte 12     Reserved
  bytes 13-14 RFU
  bytes 15-16 Number of ASCUs (0: the ASCUs come with the Open Confirm)
  17..        ASCU list: A1 A2 each, or H1 H2 A1 A2 each when MPX is 00

A good Session Open is accepted with an Open Confirm (cause 0), a bad one refused (cause 1).
Data packets are sent back as they came; a Session Close ends the peer. Every finding goes to
the report file, one line each: "SO ok CD=4 ...", "SO bad: why", "DATA n", "SC".
"""
import argparse
import os
import socket
import sys

SIGN_IN_SIZE = 162
VERSION = 1
SO, OC, SC = 0xFE, 0xFD, 0xFC  # command byte with the control bit set


def read_exact(conn: socket.socket, count: int) -> bytes:
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_packet(conn: socket.socket):
    header = read_exact(conn, 4)
    if header[0] >> 3 != 0 or header[0] & 0x07 != VERSION:
        raise ValueError("not a version 1 MATIP header: %s" % header.hex())
    length = int.from_bytes(header[2:4], "big")
    if length < 4:
        raise ValueError("length %d below the header" % length)
    return header[1], header + read_exact(conn, length - 4)


def check_session_open(packet: bytes) -> str:
    """The fields of a Type A Session Open, or raises ValueError with what is wrong."""
    if len(packet) < 17:
        raise ValueError("%d bytes, the fixed part alone is 17" % len(packet))
    if packet[4] >> 3 != 0b00010:
        raise ValueError("byte 4 does not start 00010")
    cd = packet[4] & 0x07
    if cd not in (0b000, 0b010, 0b100, 0b110):
        raise ValueError("CD %d unassigned" % cd)
    styp = packet[5] >> 4
    if styp != 0b0001 or packet[5] & 0x0F:
        raise ValueError("byte 5 is not Type A conversational: %02X" % packet[5])
    if packet[6] or packet[10] or packet[11] or packet[13] or packet[14]:
        raise ValueError("RFU bytes not zero")
    mpx, hdr, pres = packet[7] >> 6, (packet[7] >> 4) & 0x03, packet[7] & 0x0F
    if mpx == 0b11:
        raise ValueError("MPX 11 unassigned")
    if pres not in (0b0001, 0b0010, 0b0011):
        raise ValueError("PRES %d unassigned" % pres)
    count = int.from_bytes(packet[15:17], "big")
    entry = 4 if mpx == 0b00 else 2
    if len(packet) != 17 + count * entry:
        raise ValueError("%d ASCUs of %d bytes do not fill the %d bytes" % (count, entry, len(packet)))
    return "CD=%d STYP=%d MPX=%d HDR=%d PRES=%d H1=%d H2=%d ASCUS=%d" % (
        cd, styp, mpx, hdr, pres, packet[8], packet[9], count)


def serve(conn: socket.socket, report) -> None:
    read_exact(conn, SIGN_IN_SIZE)
    command, packet = read_packet(conn)
    if command != SO:
        report("SO bad: first packet has command %02X" % command)
        return
    try:
        report("SO ok " + check_session_open(packet))
        conn.sendall(bytes([VERSION, OC, 0, 5, 0]))
    except ValueError as why:
        report("SO bad: %s" % why)
        conn.sendall(bytes([VERSION, OC, 0, 5, 1]))
        return
    while True:
        command, packet = read_packet(conn)
        if command == SC:
            report("SC")
            return
        if command & 0x80 == 0:
            report("DATA %d" % (len(packet) - 4))
            conn.sendall(packet)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready-file", required=True, help="gets the port once listening")
    parser.add_argument("--report", required=True)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(args.ready_file + ".tmp", "w") as ready:
        ready.write(str(listener.getsockname()[1]))
    os.rename(args.ready_file + ".tmp", args.ready_file)
    conn, _ = listener.accept()
    with open(args.report, "w", buffering=1) as out:
        try:
            serve(conn, lambda line: out.write(line + "\n"))
        except (EOFError, ValueError) as why:
            out.write("END %s\n" % (why or "connection closed"))
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
