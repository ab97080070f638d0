#!/usr/bin/env bash
# The report of a made-up fleet: HOSTS hosts with DAYS daily snapshots
# each (bench/tools/ExportFleet: 40 packages, a few upgraded every day,
# three file systems filling), loaded into SQLite by load from an export
# stream, then written by report. Time and peak memory of both, the size
# of the front page and of the whole site.
# Usage: bench-report.sh [HOSTS [DAYS]]   (the release build: scripts/build.sh release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
hosts="${1:-1000}"
days="${2:-30}"
build="$root/build/release"
cpus="${ZV_BENCH_CPUS:-2,3}"
work="$(mktemp -d -t zv-bench-report.XXXXXX)"
trap 'rm -rf "$work"' EXIT

measure() {
    local label="$1"
    shift
    /usr/bin/time -v -o "$work/time" taskset -c "$cpus" "$@" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    local seconds kb
    seconds="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time")"
    kb="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")"
    printf '%-28s %8.2f s  peak RSS %8d kB\n' "$label" "$seconds" "$kb"
}

"$build/bench/ExportFleet" "$hosts" "$days" >"$work/fleet.export"
echo "fleet: $hosts hosts x $days days, export stream $(stat -c %s "$work/fleet.export") bytes"
measure "load --sqlite" "$build/ZvTarnwickRead" - load --sqlite "$work/fleet.sqlite" <"$work/fleet.export"
echo "database: $(stat -c %s "$work/fleet.sqlite") bytes"
measure "report" "$build/ZvTarnwickRead" report --sqlite "$work/fleet.sqlite" --output "$work/site"
measure "metrics" "$build/ZvTarnwickRead" metrics --sqlite "$work/fleet.sqlite" --output "$work/fleet.prom"
echo "front page: $(stat -c %s "$work/site/index.html") bytes; software page: $(stat -c %s "$work/site/software.html") bytes"
echo "site: $(find "$work/site" -type f | wc -l) files, $(du -sb "$work/site" | cut -f1) bytes"
