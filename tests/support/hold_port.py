#!/usr/bin/python3
"""Keeps a TCP port out of the kernel's hands for outgoing connections while a test run lasts.

A connect() without a bound port may be given any port of the ephemeral range, and when that
connection closes first its TIME_WAIT keeps the port from a server for a minute. The print
relay's tests must serve on a fixed port inside that range; a socket bound to it (with
SO_REUSEADDR, never listening) makes the kernel pass over the port for outgoing connections
while the relay and its test peers, which bind it with SO_REUSEADDR too, can still listen.

    hold_port.py PORT    prints "held" once the port is bound; ends when its parent does.
"""
import os
import socket
import sys
import time

port = int(sys.argv[1])
parent = os.getppid()
holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
deadline = time.monotonic() + 90  # a lingering TIME_WAIT lasts 60 s
while True:
    try:
        holder.bind(("0.0.0.0", port))
        break
    except OSError as error:
        if time.monotonic() > deadline:
            print(f"cannot hold port {port}: {error}", flush=True)
            sys.exit(1)
        time.sleep(0.5)
print("held", flush=True)
while os.getppid() == parent:
    time.sleep(1)
