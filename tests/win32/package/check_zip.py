#!/usr/bin/env python3
"""Checks the Windows zip as an administrator unpacks it: its name carries
the version, it holds the files the install text names, every text file
has CR LF line ends, and the sample of the log settings is UTF-16LE behind
its byte-order mark, as the registry editor writes it.
Usage: check_zip.py <zip> <version>"""
import os
import re
import sys
import zipfile

FILES = {"ZvTarnwick.exe", "zlib1.dll", "ZvTarnwick.cfg", "ZvTarnwick-cimv2.cfg", "README-windows.txt",
         "register-event-source.cmd", "wbem-settings.reg"}
RUN = "ZvTarnwick.exe /Namespace:root\\cimv2 /Config:ZvTarnwick-cimv2.cfg /LogMode:both"


def crlf_problem(text):
    if re.search(r"(?<!\r)\n", text) or re.search(r"\r(?!\n)", text):
        return "a line end other than CR LF"
    if not text.endswith("\r\n"):
        return "no line end after the last line"
    return None


def main(path, version):
    problems = []
    if os.path.basename(path) != "ZvTarnwick-%s-win64.zip" % version:
        problems.append("the zip is named %s, not for version %s" % (os.path.basename(path), version))
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        if names != FILES:
            problems.append("files %s, expected %s" % (sorted(names), sorted(FILES)))
        texts = {}
        for name in sorted(names & FILES):
            data = z.read(name)
            if name.endswith((".exe", ".dll")):
                continue
            if name.endswith(".reg"):
                if not data.startswith(b"\xff\xfe"):
                    problems.append(name + ": no UTF-16LE byte-order mark")
                    continue
                text = data[2:].decode("utf-16-le")
                if not text.startswith("Windows Registry Editor Version 5.00\r\n"):
                    problems.append(name + ": not a registry editor file")
            else:
                text = data.decode("ascii")
            problem = crlf_problem(text)
            if problem:
                problems.append(name + ": " + problem)
            texts[name] = text
    readme = texts.get("README-windows.txt", "")
    for needed in (RUN, "REG_SZ", "LogLevel", "LogMaxSize", "LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)", "root\\ZVX",
                   "wbem-settings.reg", "run identifier"):
        if needed not in readme:
            problems.append("README-windows.txt does not say " + needed)
    cimv2 = texts.get("ZvTarnwick-cimv2.cfg", "")
    if re.search(r"^Win32_Product\s*$", cimv2, re.M | re.I):
        problems.append("ZvTarnwick-cimv2.cfg lists Win32_Product")
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__ + "\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
