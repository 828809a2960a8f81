#!/usr/bin/python3
# A ticketing data program for the print console's tests: records its arguments, reads the
# input job file, writes it as the output job file (LEDGER_MODE "nooutput" writes none, "big"
# adds 70,000 bytes of lines) and tells the console by calling LedgerDone on the session bus
# with gdbus. The tests that need an operator's program use the real IssueLedger.
import json
import os
import subprocess
import sys

BUS = "BrimquellPrinterServerConsole.BrimquellPrinterServer"
PATH = "/BrimquellPrinterServer/LedgerNotify"
METHOD = "BrimquellPrinterServerConsole.ILedgerNotify.LedgerDone"


def main():
    args = sys.argv[1:]
    values = {"ID": "-1", "I": "", "O": "", "H": "0"}
    for arg in args:
        body = arg[1:] if arg[:1] in "/-" else ""
        for key in ("ID", "I", "O", "H"):
            if body.upper().startswith(key + ":"):
                values[key] = body[len(key) + 1:]
                break
    folder = os.path.dirname(os.path.abspath(sys.argv[0]))
    with open(os.path.join(folder, "ledger-calls.jsonl"), "a") as record:
        record.write(json.dumps({"argv": args}) + "\n")
    mode = os.environ.get("LEDGER_MODE", "copy")
    if mode != "nooutput":
        with open(values["I"], "rb") as source:
            data = source.read()
        with open(values["O"], "wb") as target:
            target.write(data)
            if mode == "big":
                target.write((b"X" * 98 + b"\n") * 707)
    subprocess.run(["gdbus", "call", "--session", "--dest", BUS, "--object-path", PATH,
                    "--method", METHOD, values["H"], values["ID"]],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
