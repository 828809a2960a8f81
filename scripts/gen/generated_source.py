"""The command line every table generator of one committed source file shares.

    import generated_source
    sys.exit(generated_source.main(__doc__, HERE, {"Table.cpp": make_text}, (MyError,)))

`make_text` returns the file's whole text. Without options the file is written beside the
generator (or into --out DIR); --check makes it in memory and compares it byte for byte with
the committed file. Exit status 0 when written or equal, 1 when it differs or an error of
`errors` is raised, 77 when Unihan's data is not installed (unihan.DataMissing).
"""

import argparse
import os
import sys

import unihan

EXIT_NO_DATA = 77


def main(doc, folder, makers, errors=()):
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--out", default=folder, help="folder to write into")
    parser.add_argument("--check", action="store_true",
                        help="make the files again and compare them with the committed ones")
    args = parser.parse_args()
    try:
        texts = {name: make() for name, make in makers.items()}
    except unihan.DataMissing as e:
        print(f"skipped: {e}", file=sys.stderr)
        return EXIT_NO_DATA
    except tuple(errors) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    if args.check:
        stale = []
        for name, text in texts.items():
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    if f.read() != text.encode("utf-8"):
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        if stale:
            print(f"{', '.join(stale)} in {folder} differs from a fresh run; rerun the generator",
                  file=sys.stderr)
            return 1
        print(f"{', '.join(texts)} is what the generator makes")
        return 0
    os.makedirs(args.out, exist_ok=True)
    for name, text in texts.items():
        path = os.path.join(args.out, name)
        with open(path, "wb") as f:
            f.write(text.encode("utf-8"))
        print(path)
    return 0
