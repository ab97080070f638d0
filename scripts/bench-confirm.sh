#!/usr/bin/env bash
# The delivery with and without reading its records back, against a private
# journal; fails when the read-back makes the delivery more than 1.3 times
# as long.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_ConfirmBench}"
out="$(mktemp -t zv-bench-confirm.XXXXXX)"
trap 'rm -f "$out"' EXIT
# The delivery prints its compression line each time; only the figures matter.
bash "$root/scripts/with-test-journal.sh" "$bench" 2> >(grep -v "^Compressed size from" >&2) | tee "$out"
ratio="$(sed -n 's/^BM_ReadBackOverDelivery.* ratio=\([0-9.]*\).*/\1/p' "$out")"
if [ -z "$ratio" ]; then
    echo "no ratio in the benchmark's output" >&2
    exit 1
fi
echo "delivery with read-back over delivery without: $ratio"
if ! awk -v r="$ratio" 'BEGIN { exit !(r <= 1.3) }'; then
    echo "the read-back costs more than 30% of the delivery" >&2
    exit 1
fi
