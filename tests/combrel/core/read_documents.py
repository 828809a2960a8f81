#!/usr/bin/python3
"""Reads each document named on the command line as an XML reader would: the bytes decoded
in the encoding the declaration names (GBK when there is none), parsed by xml.etree. Prints,
for each file, one line per element: its path from the root and its own text, then the
stylesheet the document links ("href=..."), all in UTF-8."""
import re
import sys
import xml.etree.ElementTree as ET

for name in sys.argv[1:]:
    data = open(name, "rb").read()
    head = re.match(rb'<\?xml[^?]*encoding="([^"]+)"\?>', data)
    encoding = head.group(1).decode() if head else "gbk"
    if encoding.lower() == "gb2312":
        encoding = "gbk"  # its superset, as the program reads it
    text = data.decode(encoding)
    link = re.search(r'<\?xml-stylesheet[^?]*href="([^"]*)"\?>', text)
    body = re.sub(r"^(<\?[^?]*\?>)*", "", text)
    root = ET.fromstring(body)
    print("== %s %s href=%s" % (name.rsplit("/", 1)[-1], encoding, link.group(1) if link else "-"))

    def walk(element, path):
        path = path + "/" + element.tag
        print("%s=%s" % (path, (element.text or "").strip()))
        for child in element:
            walk(child, path)

    walk(root, "")
