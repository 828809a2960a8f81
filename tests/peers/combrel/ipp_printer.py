#!/usr/bin/python3
"""A small IPP printer on 127.0.0.1 for the tests: Print-Job keeps each job's document bytes
as job-N.prn (with job-N.name holding the job name) in the spool folder; Get-Printer-Attributes
answers the state and reasons it was started with. --refuse answers every Print-Job with
client-error-document-format-not-supported."""
import argparse
import http.server
import os
import struct

PRINT_JOB = 0x0002
GET_PRINTER_ATTRIBUTES = 0x000B
STATES = {"idle": 3, "processing": 4, "stopped": 5}


def parse(body):
    """(operation, request id, {name: [bytes values]}, document)"""
    _version, operation, request_id = struct.unpack(">HHI", body[:8])
    at, attributes, name = 8, {}, None
    while at < len(body):
        tag = body[at]
        at += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            continue
        (name_length,) = struct.unpack(">H", body[at:at + 2])
        at += 2
        if name_length:
            name = body[at:at + name_length].decode()
        at += name_length
        (value_length,) = struct.unpack(">H", body[at:at + 2])
        at += 2
        attributes.setdefault(name, []).append(body[at:at + value_length])
        at += value_length
    return operation, request_id, attributes, body[at:]


def attribute(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name.encode() + struct.pack(">H", len(value)) + value


def response(status, request_id, groups=b""):
    head = struct.pack(">BBHI", 2, 0, status, request_id)
    operation = b"\x01" + attribute(0x47, "attributes-charset", b"utf-8") + \
        attribute(0x48, "attributes-natural-language", b"en")
    return head + operation + groups + b"\x03"


class Printer(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    jobs = 0

    def log_message(self, *args):
        pass

    def do_POST(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().strip(), 16)
                if size == 0:
                    self.rfile.readline()
                    break
                body += self.rfile.read(size)
                self.rfile.readline()
        else:
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        operation, request_id, attributes, document = parse(body)
        options = self.server.options
        if operation == PRINT_JOB:
            if options.refuse:
                answer = response(0x040A, request_id)
            else:
                Printer.jobs += 1
                stem = os.path.join(options.spool, "job-%d" % Printer.jobs)
                with open(stem + ".prn", "wb") as out:
                    out.write(document)
                with open(stem + ".name", "wb") as out:
                    out.write(b"".join(attributes.get("job-name", [b""])))
                answer = response(0, request_id, b"\x02" + attribute(0x21, "job-id", struct.pack(">i", Printer.jobs)) +
                                  attribute(0x23, "job-state", struct.pack(">i", 9)))
        elif operation == GET_PRINTER_ATTRIBUTES:
            group = b"\x04" + attribute(0x23, "printer-state", struct.pack(">i", STATES[options.state]))
            for i, reason in enumerate(options.reasons.split(",")):
                group += attribute(0x44, "" if i else "printer-state-reasons", reason.encode())
            answer = response(0, request_id, group)
        else:
            answer = response(0x0501, request_id)
        self.send_response(200)
        self.send_header("Content-Type", "application/ipp")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--state", default="idle", choices=sorted(STATES))
    parser.add_argument("--reasons", default="none")
    parser.add_argument("--refuse", action="store_true")
    options = parser.parse_args()
    server = http.server.HTTPServer(("127.0.0.1", options.port), Printer)
    server.options = options
    server.serve_forever()


if __name__ == "__main__":
    main()
