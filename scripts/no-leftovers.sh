#!/usr/bin/env bash
# Runs a command with a temporary folder of its own (TMPDIR), which no
# other process writes to, and looks in it afterwards: what the command
# left there it leaves in the machine's temporary folder on every run.
# Exits with the command's status when it failed, with 125 when it ended
# well but left something (named on standard error), with 0 otherwise.
# Usage: no-leftovers.sh COMMAND [ARGUMENT...]
set -euo pipefail
if [ "$#" -eq 0 ]; then
    echo "usage: no-leftovers.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
tmp="$(mktemp -d -t zv-no-leftovers.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
status=0
TMPDIR="$tmp" "$@" || status=$?
if [ -n "$(find "$tmp" -mindepth 1 -maxdepth 1 -print -quit)" ]; then
    echo "no-leftovers: left in the temporary folder by $(basename "$1"):" >&2
    (cd "$tmp" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | while IFS= read -r name; do
        printf '  %s (%s)\n' "$name" "$(du -sh -- "$name" | cut -f1)"
    done) >&2
    [ "$status" -ne 0 ] || status=125
fi
exit "$status"
