#!/usr/bin/env bash
# ZvTarnwickRead diff beside xmllint --stream --noout parsing the same two
# documents, in one run: two documents of the default class list made by
# the program a second apart on a machine of its own, then two of about
# 100 MB each made of copies of those (each copy's classes renamed, so that
# every instance stays one of its own). Time and peak memory of each.
# Usage: bench-diff.sh [COPIES]   (run as root: the machine needs namespaces)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
copies="${1:-30}"
build="$root/build/release"
cpus="${ZV_BENCH_CPUS:-4,5}"
work="$(mktemp -d -t zv-bench-diff.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

cat >"$work/runs.sh" <<SCRIPT
set -e
export TMPDIR='$work/tmp'
'$build/ZvTarnwick' /LogMode:file /Output:'$work/old.xml' 2>/dev/null
sleep 1
'$build/ZvTarnwick' /LogMode:file /Output:'$work/new.xml' 2>/dev/null
SCRIPT
bash "$root/tests/reader/private-machine.sh" benchhost 33333333333333333333333333333333 bash "$work/runs.sh"

# The header (8 lines after the byte-order mark), the instances, the trailer (3 lines).
enlarge() {
    local from="$1" to="$2" lines
    lines="$(wc -l <"$from")"
    head -n 8 "$from" >"$to"
    sed -n "9,$((lines - 3))p" "$from" >"$work/body"
    for k in $(seq 1 "$copies"); do
        sed "s/ZVX_/C${k}_ZVX_/g" "$work/body" >>"$to"
    done
    tail -n 3 "$from" >>"$to"
}

measure() {
    local label="$1"
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$cpus" "$@" >/dev/null 2>"$work/err" || [ $? -lt 16 ] ||
        { cat "$work/err" >&2; exit 1; }
    read -r seconds kb < <(tail -n 1 "$work/time")
    printf '%-34s %8.3f s  peak RSS %8d kB\n' "$label" "$seconds" "$kb"
}

compare() {
    local old="$1" new="$2"
    echo "documents: $(stat -c %s "$old") and $(stat -c %s "$new") bytes"
    measure "xmllint --stream --noout (both)" xmllint --stream --noout "$old" "$new"
    measure "ZvTarnwickRead diff" "$build/ZvTarnwickRead" diff "$old" "$new"
    measure "ZvTarnwickRead diff --all --json" "$build/ZvTarnwickRead" diff --all --json "$old" "$new"
}

compare "$work/old.xml" "$work/new.xml"
enlarge "$work/old.xml" "$work/old-large.xml"
enlarge "$work/new.xml" "$work/new-large.xml"
compare "$work/old-large.xml" "$work/new-large.xml"
