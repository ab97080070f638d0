#!/usr/bin/env python3
"""Runs every command of documentation files as a user would paste it.

  run-docs.py SOURCE_DIR BUILD_DIR FILE...

FILEs are relative to SOURCE_DIR: Markdown pages, or shipped example
files whose comments hold commands. Runs inside a private mount namespace
with a private journald (scripts/with-test-journal.sh): environment.sh
makes the environments there, once for all FILEs. A command block passes
when it exits 0; one that a named test covers, or that is marked manual,
is named and not run. Blocks are found by blocks.py, whose conventions a
page must keep.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 300


def say(text):
    print(text, flush=True)


def default_environment(path):
    """The environment of a shipped example's comments: that of its folder."""
    folder = os.path.basename(os.path.dirname(path))
    return {"sqlite": "sqlite", "clickhouse": "clickhouse"}.get(folder, "") if path.startswith("packaging/") else ""


def named_test_exists(source, name):
    if "/" in name:
        return os.path.exists(os.path.join(source, name))
    suite, _, test = name.partition(".")
    if not test:
        return False
    pattern = re.compile(r"TEST(_F|_P)?\(\s*" + re.escape(suite) + r"\s*,\s*" + re.escape(test) + r"\s*\)")
    for folder, _, files in os.walk(os.path.join(source, "tests")):
        for file in files:
            if file.endswith(".cpp"):
                with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as f:
                    if pattern.search(f.read()):
                        return True
    return False


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, build, files = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    listed = subprocess.run([sys.executable, os.path.join(HERE, "blocks.py")] + files, cwd=source,
                            capture_output=True, text=True)
    sys.stderr.write(listed.stderr)
    failures = [] if listed.returncode == 0 else ["the pages do not keep the convention of command blocks"]
    blocks = [json.loads(line) for line in listed.stdout.splitlines()]

    state = tempfile.mkdtemp(prefix="zv-docs.")
    environment = os.path.join(HERE, "environment.sh")
    variables = dict(os.environ, ZV_DOCS_OWNER=str(os.getpid()), LC_ALL="C.UTF-8")
    try:
        subprocess.run(["bash", environment, "base", source, build, state], check=True, env=variables)
        work = os.path.join(state, "work")
        os.mkdir(work)
        ran = 0
        for block in blocks:
            where = f"{block['file']}:{block['line']}"
            if block["covered_by"]:
                if not named_test_exists(source, block["covered_by"]):
                    failures.append(f"{where}: covered-by={block['covered_by']} names no test of this tree")
                say(f"-- {where}: covered by {block['covered_by']}")
                continue
            if block["manual"]:
                say(f"-- {where}: not run: {block['reason']}")
                continue
            name = block["env"] or default_environment(block["file"])
            if name:
                made = subprocess.run(["bash", environment, name, state], env=variables)
                if made.returncode != 0:
                    failures.append(f"{where}: the environment {name} could not be made")
                    continue
            text = block["text"]
            with open(os.path.join(state, "placeholders"), encoding="utf-8") as f:
                for line in f.read().splitlines():
                    placeholder, _, value = line.partition("\t")
                    text = text.replace(placeholder, value)
            cwd_file = os.path.join(state, f"cwd-{name}")
            cwd = open(cwd_file).read().strip() if name and os.path.exists(cwd_file) else work
            if cwd == work and block["file"].startswith("packaging/examples/"):
                # Beside the example, where the package installs it.
                cwd = "/usr/share/doc/zvtarnwick/examples/" + os.path.basename(os.path.dirname(block["file"]))
            say(f"-- {where} ({name or 'base'}):\n{text.rstrip()}")
            try:
                r = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=cwd, env=variables,
                                   capture_output=True, timeout=TIMEOUT)
                status = r.returncode
                output = (r.stdout + r.stderr).decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                status, output = "timeout", ""
            ran += 1
            if status != 0:
                tail = "\n".join(output.splitlines()[-30:])
                failures.append(f"{where}: ended with {status}:\n{text.rstrip()}\n{tail}")
        say(f"-- {ran} command blocks run, {len(blocks) - ran} covered elsewhere or manual")
    finally:
        subprocess.run(["bash", os.path.join(source, "tests/clickhouse/clickhouse-server.sh"), "stop",
                        os.path.join(state, "clickhouse-server")], capture_output=True)
        subprocess.run(["umount", "-R", "-l", os.path.join(state, "overlay")], capture_output=True)
        shutil.rmtree(state, ignore_errors=True)
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
