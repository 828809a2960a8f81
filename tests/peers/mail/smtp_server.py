#!/usr/bin/python3
"""A real SMTP server for the mail tests, on aiosmtpd.

    smtp_server.py --port P --out DIR [--auth USER:PASSWORD] [--starttls CERT KEY]
                   [--reject-rcpt ADDRESS]

Each delivered message is kept as DIR/message-N.eml with DIR/message-N.json (MAIL FROM and
RCPT TO). DIR/commands.log gets every command line the client sent (AUTH data lines too).
Writes DIR/ready once it accepts connections; runs until SIGTERM.
"""
import argparse
import json
import logging
import os
import signal
import ssl
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--auth")
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--reject-rcpt")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    log_path = os.path.join(args.out, "commands.log")
    count = [0]

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.reject_rcpt and address == args.reject_rcpt:
                return "550 No such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            base = os.path.join(args.out, "message-%d" % count[0])
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".json", "w") as f:
                json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                           "tls": session.ssl is not None,
                           "authenticated": bool(session.authenticated)}, f)
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not args.auth or not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False)
        user, password = args.auth.split(":", 1)
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        return AuthResult(success=ok, handled=False)

    class LoggingSMTP(SMTP):
        async def push(self, status):
            await super().push(status)

        def _log_line(self, line):
            with open(log_path, "ab") as f:
                f.write(line.rstrip(b"\r\n") + b"\n")

        async def _handle_client(self):
            # Every line the client sends reaches the log through the reader.
            original = self._reader.readuntil

            async def readuntil(separator=b"\n"):
                line = await original(separator)
                self._log_line(line)
                return line

            self._reader.readuntil = readuntil
            await super()._handle_client()

    kwargs = {}
    if args.auth:
        kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if args.starttls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.starttls[0], args.starttls[1])
        kwargs.update(tls_context=context)

    class LoggingController(Controller):
        def factory(self):
            return LoggingSMTP(self.handler, **self.SMTP_kwargs)

    controller = LoggingController(Handler(), hostname="127.0.0.1", port=args.port, **kwargs)
    controller.start()
    with open(os.path.join(args.out, "ready"), "w") as f:
        f.write(str(args.port))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
