#!/usr/bin/env bash
# Delivery of a 100 MB document against compress2 alone, on one, two,
# three, four and all usable processors, through a private journal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_LogEventBench}"
all="$(nproc)"
for n in 1 2 3 4 "$all"; do
    [ "$n" -le "$all" ] || continue
    echo "== $n processor(s)"
    bash "$root/scripts/with-test-journal.sh" taskset -c "0-$((n - 1))" "$bench" \
        --benchmark_filter=BM_LogEventOverCompress2 2>&1 | grep -E 'BM_LogEventOverCompress2'
done
