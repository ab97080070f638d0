#!/usr/bin/env bash
# Capture speed and peak memory for 10 000 and 1 000 000 generated
# instances, one size per process so that each peak stands on its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_CaptureBench}"
for n in 10000 1000000; do
    /usr/bin/time -v "$bench" --benchmark_filter="CaptureGeneratedInstances/$n/" 2> >(grep -E "Maximum resident|Elapsed" >&2)
done
