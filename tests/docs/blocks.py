#!/usr/bin/env python3
"""Lists the command blocks of a documentation file, one JSON object a line.

Markdown: every command a user would paste stands in a fenced block whose
info string begins with its shell: ```sh for Linux, ```bat or
```powershell for Windows. After the shell the info string may say
  env=NAME          the prepared environment the block needs (see
                    environment.sh; the file's own by default)
  covered-by=TEST   a named test (Suite.Name, or a script's path) runs this
                    command; the rest of the info string says how
  manual: REASON    no test runs it (named in every run of the check)
Other fenced blocks (```text, ```ini, ```sql, ...) are no commands. A fenced
block without a language, an indented code block and a fence that does not
begin its line are refused, so that no command can stand outside the
convention.

Shipped example files: a comment line that begins with three blanks after
the comment mark ("--   " in SQL, "#   " elsewhere) is a command, continued
on the next comment line after a trailing backslash or pipe.

Output: {"file", "line", "shell", "env", "covered_by", "manual", "reason", "text"};
problems go to standard error and make the exit status 1.
"""
import json
import re
import sys

SHELLS = {"sh", "bat", "powershell"}


def markdown_blocks(path, lines):
    blocks, problems = [], []
    fence = None
    previous = ""
    for number, line in enumerate(lines, 1):
        if fence is not None:
            if line.startswith("```") and line.strip() == "```":
                blocks.append(fence)
                fence = None
            else:
                fence["text"] += line + "\n"
            continue
        if line.startswith("```"):
            words = line[3:].split()
            if not words:
                problems.append(f"{path}:{number}: a fenced block names no language (```sh for commands, ```text else)")
            fence = {"file": path, "line": number, "shell": words[0] if words else "", "env": "",
                     "covered_by": "", "manual": False, "reason": "", "text": ""}
            rest = []
            for word in words[1:]:
                if word.startswith("env=") and not fence["env"]:
                    fence["env"] = word[4:]
                elif word == "manual:" and not fence["manual"]:
                    fence["manual"] = True
                elif word.startswith("covered-by=") and not fence["covered_by"]:
                    fence["covered_by"] = word[len("covered-by="):]
                else:
                    rest.append(word)
            fence["reason"] = " ".join(rest)
            continue
        # A fence inside a list item would not be read as one here.
        if re.match(r"^\s+```", line):
            problems.append(f"{path}:{number}: a fence that does not begin its line; begin it there, "
                            "outside the list item")
        # An indented code block opens after a blank line, outside a list.
        if line.startswith("    ") and line.strip() and previous == "" and not list_context(lines, number - 1):
            problems.append(f"{path}:{number}: an indented code block; fence it (```sh for commands)")
        previous = line if line.strip() else ""
    if fence is not None:
        problems.append(f"{path}:{fence['line']}: a fenced block that never ends")
    commands = [b for b in blocks if b["shell"] in SHELLS]
    for block in commands:
        if (block["covered_by"] or block["manual"]) and not block["reason"]:
            problems.append(f"{block['file']}:{block['line']}: a block not run here gives no reason")
        if block["shell"] != "sh" and not block["covered_by"] and not block["manual"]:
            problems.append(f"{block['file']}:{block['line']}: a {block['shell']} block must name the Wine test "
                            "that runs it (covered-by=)")
    return commands, problems


def list_context(lines, index):
    """Whether the line at index (0-based) continues a list item."""
    for line in reversed(lines[:index]):
        if not line.strip():
            continue
        return bool(re.match(r"^(\s*[-*] |\s*\d+\. |  \S)", line))
    return False


def comment_blocks(path, lines):
    mark = "--" if path.endswith(".sql") else "#"
    blocks, current = [], None
    for number, line in enumerate(lines, 1):
        if current is not None:
            if line.startswith(mark):
                current["text"] += line[len(mark):].strip() + "\n"
                if not re.search(r"[\\|]\s*$", line):
                    blocks.append(current)
                    current = None
                continue
            blocks.append(current)
            current = None
        if line.startswith(mark + "   ") and line[len(mark) + 3:].strip():
            text = line[len(mark) + 3:].rstrip()
            block = {"file": path, "line": number, "shell": "sh", "env": "", "covered_by": "", "manual": False,
                     "reason": "",
                     "text": text + "\n"}
            if re.search(r"[\\|]\s*$", text):
                current = block
            else:
                blocks.append(block)
    if current is not None:
        blocks.append(current)
    return blocks, []


def main():
    problems = []
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        blocks, found = (markdown_blocks if path.endswith(".md") else comment_blocks)(path, lines)
        problems += found
        for block in blocks:
            print(json.dumps(block))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
