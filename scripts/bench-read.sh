#!/usr/bin/env bash
# The reader over a directory of journal files holding 1 000 deliveries of
# about 3 MB each: extracting them all, time per delivery and peak memory,
# beside journalctl reading the same entries to /dev/null.
# Usage: bench-read.sh [COUNT [DOCUMENT_BYTES]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-1000}"
size="${2:-3000000}"
build="$root/build/release"
work="$(mktemp -d -t zv-bench-read.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/journal" "$work/out"

"$build/bench/ExportDeliveries" "$count" "$size" |
    /lib/systemd/systemd-journal-remote --split-mode=none --output="$work/journal/remote-bench.journal" - 2>/dev/null
echo "journal files: $(du -sh "$work/journal" | cut -f1) in $(ls "$work/journal" | wc -l) files, $count deliveries of $size bytes"

measure() {
    local label="$1"
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@"
    read -r seconds kb <"$work/time"
    awk -v l="$label" -v s="$seconds" -v k="$kb" -v n="$count" \
        'BEGIN { printf "%-28s %8.2f s  %8.2f ms per delivery  peak RSS %7d kB\n", l, s, s * 1000 / n, k }'
}

measure "ZvTarnwickRead extract" "$build/ZvTarnwickRead" --directory "$work/journal" extract --output "$work/out" 2>/dev/null
echo "documents written: $(ls "$work/out" | wc -l), $(du -sh "$work/out" | cut -f1)"
rm -rf "$work/out"
measure "ZvTarnwickRead list" sh -c "'$build/ZvTarnwickRead' --directory '$work/journal' list >/dev/null"
measure "journalctl -o export" sh -c "journalctl -D '$work/journal' -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >/dev/null"
# Read from journal files, the peaks above hold libsystemd's mapping of
# them (journalctl's as well); from an export stream the reader maps
# nothing, and its peak is its own.
journalctl -D "$work/journal" -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >"$work/stream"
rm -rf "$work/journal"
mkdir -p "$work/out"
measure "ZvTarnwickRead - extract" sh -c "'$build/ZvTarnwickRead' - extract --output '$work/out' <'$work/stream' 2>/dev/null"
