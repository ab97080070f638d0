#!/usr/bin/env bash
# Capture speed against a plain write of the same bytes, and peak memory,
# for the generated class (10 000 and 1 000 000 instances) and the class
# shaped like live data (10 000 and 300 000), one size per process so that
# each peak stands on its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_CaptureBench}"
for run in CaptureGeneratedInstances/10000 CaptureGeneratedInstances/1000000 \
    CaptureLiveShapedInstances/10000 CaptureLiveShapedInstances/300000; do
    /usr/bin/time -v "$bench" --benchmark_filter="$run/" 2> >(grep -E "Maximum resident|Elapsed" >&2)
done
