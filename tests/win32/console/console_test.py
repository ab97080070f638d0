#!/usr/bin/env python3
"""The real ZvTarnwick.exe under Wine on a console, which Wine makes of the
terminal it runs on:
- text outside any code page reaches the console intact (wide output);
- Ctrl+C in the middle of a capture removes the half-made document, and the
  program ends as console programs do on Ctrl+C (0xC000013A, of which a Unix
  exit status keeps the low byte, 58). Wine turns the byte 0x03 on its
  terminal into the console's Ctrl+C; without a terminal it has no console
  to send the event to.

Usage: console_test.py <wine-run.sh> <wine folder> <fixture dll> <program>
"""
import glob
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

wine_run, folder, dll, program = sys.argv[1:5]
prefix = os.path.join(folder, "fixture")
# Made (or waited for) as every test of the prefix does.
subprocess.run(["bash", os.path.join(os.path.dirname(wine_run), "wine-prefix.sh"), folder, "fixture", dll], check=True)
temp = os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"), "Temp")
work = tempfile.mkdtemp()
with open(os.path.join(work, "classes.cfg"), "w") as f:
    f.write("Fixture_Base\r\n")
target = os.path.join(work, "out.xml")
before = set(glob.glob(os.path.join(temp, "ZvTarnwick-*.xml")))

failures = []
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8")

# Wide text on the console: a class list whose name no code page holds.
missing = "Z:" + work.replace("/", "\\") + "\\Gr\u00fc\u00dfe-\u4e2d.cfg"
pid, fd = pty.fork()
if pid == 0:
    os.execvpe("wine", ["wine", program, "/Config:" + missing], env)
seen = b""
while True:
    ready, _, _ = select.select([fd], [], [], 20)
    if not ready:
        break
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
_, status = os.waitpid(pid, 0)
if os.waitstatus_to_exitcode(status) != 2:
    failures.append("a missing class list ended with %d, not 2" % os.waitstatus_to_exitcode(status))
if ("File open error, file=" + missing + ".").encode() not in seen:
    failures.append("the console did not show the name intact: %r" % seen[-200:])

env["ZV_FIXTURE_PAUSE_MS"] = "8000"
pid, fd = pty.fork()
if pid == 0:
    os.execvpe("wine", ["wine", program, "/LogMode:file", "/Config:Z:" + work.replace("/", "\\") + "\\classes.cfg",
                        "/Output:Z:" + target.replace("/", "\\")], env)

def drain(seconds):
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                if not os.read(fd, 4096):
                    return
            except OSError:
                return

started = time.time()
document = set()
while time.time() - started < 30 and not document:
    drain(0.1)
    document = set(glob.glob(os.path.join(temp, "ZvTarnwick-*.xml"))) - before
if not document:
    failures.append("the document never appeared in " + temp)
else:
    os.write(fd, b"\x03")
drain(20)
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
left = set(glob.glob(os.path.join(temp, "ZvTarnwick-*.xml"))) - before
if code != 0xC000013A & 0xFF:
    failures.append("exit status %d, not 58" % code)
if left:
    failures.append("left behind: %s" % sorted(left))
if os.path.exists(target):
    failures.append("the stopped run still moved the document to " + target)
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
