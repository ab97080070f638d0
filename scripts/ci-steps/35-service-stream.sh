#!/usr/bin/env bash
# Streaming a million instances through the embedded service must take no
# more memory than streaming ten thousand: each size runs in its own process.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="$root/build/release/bench/bench_ServiceStreamBench"
peak() {
    if ! /usr/bin/time -f "%M" -o "$2" "$bench" --benchmark_filter="StreamGeneratedInstances/$1/" >/dev/null 2>"$2.err"; then
        cat "$2.err" >&2
        echo "the streaming benchmark of $1 instances failed" >&2
        return 1
    fi
    cat "$2"
}
out="$(mktemp -d -t zv-service-stream.XXXXXX)"
trap 'rm -rf "$out"' EXIT
small="$(peak 10000 "$out/small")"
large="$(peak 1000000 "$out/large")"
echo "peak RSS: 10000 instances ${small} kB, 1000000 instances ${large} kB"
# A few bytes kept per instance would show as megabytes here.
if [ "$large" -gt $((small + 8192)) ]; then
    echo "streaming keeps memory per instance" >&2
    exit 1
fi
