#!/usr/bin/python3
"""Reads a delivered message with Python's email module and prints what the tests compare
as JSON: headers, recipients, the body as hex of its GB2312 bytes, attachments by name."""
import email
import email.policy
import email.utils
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.compat32)

out = {
    "from": message.get("From"),
    "to": message.get_all("To", []),
    "cc": [address for _, address in email.utils.getaddresses(message.get_all("CC", []))],
    "subject": message.get("Subject"),
    "bcc": message.get_all("Bcc", []),
    "headers": list(message.keys()),
    "attachments": [],
}
for part in message.walk():
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True)
    if part.get_content_type() == "text/plain" and part.get_filename() is None:
        out["charset"] = part.get_content_charset()
        out["body"] = payload.hex()
    else:
        out["attachments"].append({"name": part.get_filename(), "data": payload.hex()})
print(json.dumps(out))
