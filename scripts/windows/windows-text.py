#!/usr/bin/env python3
"""Writes a text file of the Windows package as Windows tools expect it:
CR LF line ends, and with --utf16 UTF-16LE behind a byte-order mark (as the
registry editor writes .reg files).
Usage: windows-text.py [--utf16] <source> <target>"""
import sys


def main(argv):
    utf16 = argv[:1] == ["--utf16"]
    if utf16:
        argv = argv[1:]
    if len(argv) != 2:
        sys.stderr.write(__doc__ + "\n")
        return 2
    source, target = argv
    with open(source, "rb") as f:
        text = f.read().decode("utf-8")
    text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    data = b"\xff\xfe" + text.encode("utf-16-le") if utf16 else text.encode("utf-8")
    with open(target, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
