#!/usr/bin/env bash
# The reader's list over a journal that holds junk beside real deliveries:
# 100 real deliveries of the default class list (runs of the program on a
# private machine and journal) and 1 000 entries of the event source that
# are no deliveries (records declaring the largest record count, stray
# lines, deliveries forged by another account). Side by side: list over the
# real deliveries alone, list over the same with the junk, and journalctl
# exporting the same files, time and peak memory. The junk records of root's
# tool are incomplete deliveries, so list exits 3 with them. Run by hand:
# Usage: bench-read-junk.sh [DELIVERIES [JUNK]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deliveries="${1:-100}"
junk="${2:-1000}"
build="$root/build/release"
work="$(mktemp -d -t zv-bench-read-junk.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The real deliveries, made as a user makes them.
cat >"$work/make.sh" <<SCRIPT
for i in \$(seq $deliveries); do
    "$build/ZvTarnwick" 2>/dev/null || exit 90
done
journalctl --sync
journalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >"$work/real.stream"
SCRIPT
bash "$root/tests/reader/private-machine.sh" bench-host 0123456789abcdef0123456789abcdef bash "$work/make.sh"
"$build/bench/ExportJunk" "$junk" >"$work/junk.stream"
mkdir -p "$work/real" "$work/mixed" "$work/junk"
remote=/lib/systemd/systemd-journal-remote
$remote --split-mode=none --output="$work/real/remote-real.journal" "$work/real.stream" 2>/dev/null
$remote --split-mode=none --output="$work/junk/remote-junk.journal" "$work/junk.stream" 2>/dev/null
cat "$work/real.stream" "$work/junk.stream" >"$work/mixed.stream"
$remote --split-mode=none --output="$work/mixed/remote-mixed.journal" "$work/mixed.stream" 2>/dev/null
echo "$deliveries real deliveries ($(du -sh "$work/real.stream" | cut -f1) exported), $junk junk entries ($(du -sh "$work/junk.stream" | cut -f1) exported)"

# The best of five runs.
measure() {
    local label="$1"
    shift
    local code=0 best="" kb=0 seconds
    for _ in 1 2 3 4 5; do
        code=0
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || code=$?
        read -r seconds kb < <(tail -n 1 "$work/time")
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$seconds"; fi
    done
    printf "%-44s %7.3f s  peak RSS %7d kB  exit %d, %d bytes out\n" "$label" "$best" "$kb" "$code" \
        "$(stat -c %s "$work/out")"
}

reader="$build/ZvTarnwickRead"
for kind in real mixed junk; do
    measure "ZvTarnwickRead --directory ($kind) list" "$reader" --directory "$work/$kind" list
    measure "journalctl -o export ($kind)" journalctl -D "$work/$kind" -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick'
done
for kind in real mixed junk; do
    measure "ZvTarnwickRead - list ($kind stream)" sh -c "'$reader' - list <'$work/$kind.stream'"
done
"$reader" --directory "$work/mixed" list >"$work/out" 2>"$work/err" || true
tail -n 1 "$work/err"
echo "deliveries listed from the mixed journal: $(wc -l <"$work/out"), complete: $(grep -c ' complete$' "$work/out" || true)"
