#!/usr/bin/env bash
# Reading the records back must stay a small part of the delivery; the
# benchmark leaves nothing in the temporary folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
status=0
bash "$root/scripts/no-leftovers.sh" bash "$root/scripts/bench-confirm.sh" || status=$?
if [ "$status" -eq 125 ]; then
    echo "confirm-bench: the benchmark left files in the temporary folder" >&2
    exit 1
fi
exit "$status"
