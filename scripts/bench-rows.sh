#!/usr/bin/env bash
# rows over COUNT deliveries of the default class list (a document captured
# on a machine of its own) in a collector's journal file, beside its floor:
# the same deliveries read and inflated once into expat with no handlers
# (bench/tools/RowsFloor). Then rows over the same snapshots as document
# files (--document), beside rows from the journal.
# Usage: bench-rows.sh [COUNT]   (needs root for the capture)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-100}"
build="$root/build/release"
cpus="${ZV_BENCH_CPUS:-4}"
work="$(mktemp -d -t zv-bench-rows.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/journal" "$work/documents"

document="$work/ZvTarnwick-20260101-000000.xml"
cp "$root/data/ZvTarnwick.cfg" "$work/list.cfg"
bash "$root/tests/reader/private-machine.sh" bench 0123456789abcdef0123456789abcdef \
    "$build/ZvTarnwick" /LogMode:file "/Config:$work/list.cfg" "/Output:$document" 2>/dev/null
echo "document: $(stat -c %s "$document") bytes, $(grep -c '<PROPERTY' "$document") values; $count snapshots"

"$build/bench/ExportSnapshots" "$document" "$count" 1 |
    /lib/systemd/systemd-journal-remote --split-mode=none --output="$work/journal/remote-bench.journal" - 2>/dev/null
documents=()
for k in $(seq 1 "$count"); do
    name="$work/documents/ZvTarnwick-20260101-$(printf '%02d%02d%02d' "$((k / 3600))" "$((k / 60 % 60))" "$((k % 60))").xml"
    cp "$document" "$name"
    documents+=(--document "$name")
done

# The best of three runs each, pinned to one processor.
measure() {
    local label="$1" best="" seconds kb
    shift
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$cpus" "$@" >/dev/null 2>"$work/err" ||
            { cat "$work/err" >&2; exit 1; }
        read -r seconds kb < <(tail -n 1 "$work/time")
        if [ -z "$best" ] || awk -v s="$seconds" -v b="$best" 'BEGIN { exit !(s < b) }'; then best="$seconds"; fi
    done
    printf '%-40s %8.2f s  peak RSS %8d kB\n' "$label" "$best" "$kb" >&2
    echo "$best"
}

floor="$(measure "inflate and expat (the floor)" "$build/bench/RowsFloor" "$work/journal")"
rows="$(measure "ZvTarnwickRead rows" "$build/ZvTarnwickRead" --directory "$work/journal" rows)"
files="$(measure "ZvTarnwickRead rows --document" "$build/ZvTarnwickRead" "${documents[@]}" rows)"
lines="$("$build/ZvTarnwickRead" --directory "$work/journal" rows | wc -l)"
echo "rows: $lines lines"
awk -v r="$rows" -v f="$floor" -v d="$files" \
    'BEGIN { printf "rows over its floor ratio=%.2f, rows --document over rows document_ratio=%.2f\n", r / f, d / r }'
