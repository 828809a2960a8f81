#!/usr/bin/python3
"""Reads a compound file with olefile and prints every element but the root, one per line,
in directory-entry order:  <kind> TAB <path joined by "/"> TAB <size> TAB <hex of a stream>.
Exits 1 when the file is not a compound file."""
import sys

import olefile

if not olefile.isOleFile(sys.argv[1]):
    sys.exit(1)
ole = olefile.OleFileIO(sys.argv[1])
paths = {}
for path in ole.listdir(streams=True, storages=True):
    paths[ole._find(path)] = path
for sid in sorted(paths):
    entry = ole.direntries[sid]
    path = paths[sid]
    if entry.entry_type == olefile.STGTY_STORAGE:
        print("storage\t%s\t0\t" % "/".join(path))
    else:
        data = ole.openstream(path).read()
        print("stream\t%s\t%d\t%s" % ("/".join(path), len(data), data.hex()))
