#!/usr/bin/env bash
# The delivery with and without reading its records back, against a private
# journal; fails when the read-back makes the delivery more than 1.3 times
# as long.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_ConfirmBench}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
# The delivery prints its compression line each time; only the figures matter.
bash "$root/scripts/with-test-journal.sh" "$bench" --benchmark_out="$out" --benchmark_out_format=json \
    2> >(grep -v "^Compressed size from" >&2)
ratio="$(python3 -c 'import json,sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].startswith("BM_ReadBackOverDelivery"):
        print("%.3f" % b["ratio"])' "$out")"
echo "delivery with read-back over delivery without: $ratio"
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= 1.3 else 1)' "$ratio" || {
    echo "the read-back costs more than 30% of the delivery" >&2
    exit 1
}
