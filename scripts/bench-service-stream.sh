#!/usr/bin/env bash
# Peak memory of streaming generated instances through the embedded service,
# one size per process so that each peak stands on its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_ServiceStreamBench}"
for n in 10000 1000000; do
    /usr/bin/time -v "$bench" --benchmark_filter="StreamGeneratedInstances/$n/" 2> >(grep -E "Maximum resident|Elapsed" >&2)
done
