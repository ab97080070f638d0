#!/usr/bin/env bash
# The speed benchmarks run once each, so that a benchmark that no longer
# runs is found here and not on the day it is needed. Their ratios are
# shown, not judged: this machine is shared, and a limit is read from a
# quiet one. Each runs with a temporary folder of its own, which must be as
# empty after it as before.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="$root/build/release/bench"
out="$(mktemp -t zv-bench-smoke.XXXXXX)"
trap 'rm -f "$out"' EXIT

run() {
    local label="$1"
    shift
    echo "-- $label"
    local status=0
    bash "$root/scripts/no-leftovers.sh" "$@" >"$out" 2>&1 || status=$?
    if [ "$status" -eq 125 ]; then
        cat "$out"
        echo "bench-smoke: $label left files in the temporary folder" >&2
        exit 1
    fi
    if [ "$status" -ne 0 ]; then
        cat "$out"
        echo "bench-smoke: $label did not run to its end" >&2
        exit 1
    fi
    if grep -q "ERROR OCCURRED" "$out"; then
        cat "$out"
        echo "bench-smoke: $label reported an error" >&2
        exit 1
    fi
    if ! grep -q "ratio=" "$out"; then
        cat "$out"
        echo "bench-smoke: $label gave no ratio" >&2
        exit 1
    fi
    grep "ratio=" "$out" | while read -r name rest; do
        echo "$name $(grep -oE "(processors|[a-z_]*ratio)=[0-9.]+" <<<"$rest" | paste -sd ' ' -)"
    done
}

run "delivery against compress2, all processors" \
    bash "$root/scripts/with-test-journal.sh" "$bench/bench_LogEventBench" --benchmark_filter=BM_LogEventOverCompress2
run "capture against a plain write" bash "$root/scripts/bench-capture.sh" "$bench/bench_CaptureBench"
run "start-up against /bin/true" bash "$root/scripts/bench-startup.sh" "$bench/bench_StartupBench"
run "rows against its floor and from document files, 5 snapshots" bash "$root/scripts/bench-rows.sh" 5
run "load into SQLite against the sqlite3 shell's .import, 3 hosts" bash "$root/scripts/bench-load.sh" 3 1
run "load into ClickHouse against clickhouse-client, 3 hosts" bash "$root/scripts/bench-load-clickhouse.sh" 20000 3
run "a fleet day by day into SQLite, one ClickHouse server and a cluster, 5 hosts" \
    bash "$root/scripts/bench-fleet-scale.sh" 5 2
