#!/usr/bin/python3
"""Scripted peers for the mail tests, where the behaviour under test needs replies that a
real server would not give on demand.

    raw_peer.py MODE --port P --out DIR [--cert CERT KEY] [--target PORT]

Modes:
  split-greeting   an SMTP server whose multi-line greeting and EHLO reply arrive in
                   pieces
  silent           accepts and never speaks
  bad-starttls     offers STARTTLS and AUTH LOGIN, then shakes hands with CERT (from a CA
                   the client does not trust); records all plain bytes it got
  socks-merged     a SOCKS5 proxy (method 00) that sends its connect reply and the target's
                   first bytes in one write; forwards to 127.0.0.1:--target
  socks-refuse     a SOCKS5 proxy that answers 05 FF
DIR/received gets every byte read from the client; DIR/ready is written when listening.
"""
import argparse
import os
import select
import socket
import ssl
import time


def recv_line(conn, log):
    data = b""
    while not data.endswith(b"\n"):
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    log(data)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert", nargs=2)
    parser.add_argument("--target", type=int)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    received = open(os.path.join(args.out, "received"), "ab", buffering=0)

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(4)
    with open(os.path.join(args.out, "ready"), "w") as f:
        f.write(str(args.port))
    conn, _ = listener.accept()
    log = received.write

    def send(*pieces):
        for piece in pieces:
            conn.sendall(piece)
            time.sleep(0.05)

    if args.mode == "split-greeting":
        send(b"220-mail.test ESMTP\r\n220-second ", b"line\r\n", b"220 ready\r\n")
        recv_line(conn, log)                              # EHLO
        send(b"250-mail.test\r\n250-SIZE 1000", b"0\r\n250 8BITMIME\r\n")
        for reply in (b"250 sender ok\r\n", b"250 rcpt ok\r\n", b"354 go ahead\r\n"):
            recv_line(conn, log)                          # MAIL FROM, RCPT TO, DATA
            conn.sendall(reply)
        data = b""
        while not data.endswith(b"\r\n.\r\n"):
            chunk = conn.recv(4096)
            if not chunk:
                break
            data += chunk
        log(data)
        conn.sendall(b"250 queued\r\n")
        recv_line(conn, log)                              # QUIT
        conn.sendall(b"221 bye\r\n")
    elif args.mode == "silent":
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                break
            log(chunk)
    elif args.mode == "bad-starttls":
        conn.sendall(b"220 mail.test ESMTP\r\n")
        recv_line(conn, log)
        conn.sendall(b"250-mail.test\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n")
        line = recv_line(conn, log)
        if line.upper().startswith(b"STARTTLS"):
            conn.sendall(b"220 go ahead\r\n")
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.cert[0], args.cert[1])
            try:
                tls = context.wrap_socket(conn, server_side=True)
                while True:
                    chunk = tls.recv(4096)
                    if not chunk:
                        break
                    log(b"TLS:" + chunk)
            except (ssl.SSLError, OSError):
                pass
        conn.settimeout(1)
        try:
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                log(chunk)
        except OSError:
            pass
    elif args.mode in ("socks-merged", "socks-refuse"):
        greeting = conn.recv(2)
        greeting += conn.recv(greeting[1])
        log(greeting)
        if args.mode == "socks-refuse":
            conn.sendall(b"\x05\xff")
            time.sleep(0.5)
        else:
            conn.sendall(b"\x05\x00")
            head = conn.recv(4)
            rest = b""
            if head[3] == 1:
                rest = conn.recv(6)
            elif head[3] == 3:
                n = conn.recv(1)
                rest = n + conn.recv(n[0] + 2)
            log(head + rest)
            upstream = socket.create_connection(("127.0.0.1", args.target))
            first = upstream.recv(4096)
            # Connect reply and the server's greeting leave in one write.
            conn.sendall(b"\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x19" + first)
            sockets = [conn, upstream]
            while True:
                readable, _, _ = select.select(sockets, [], [], 5)
                if not readable:
                    break
                done = False
                for s in readable:
                    chunk = s.recv(65536)
                    if not chunk:
                        done = True
                        break
                    (upstream if s is conn else conn).sendall(chunk)
                if done:
                    break
    conn.close()


if __name__ == "__main__":
    main()
