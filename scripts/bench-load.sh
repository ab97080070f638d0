#!/usr/bin/env bash
# load --sqlite over a collector's journal file of HOSTS x DAYS snapshots of
# the default class list (a document captured on a machine of its own):
# the load beside the sqlite3 shell's .import of the same rows from CSV
# into the same tables and indexes, the example questions over the latest
# view, and the room that 30 unchanged daily snapshots of one host take
# against one. Run it under `taskset -c 2,3` for the 2-processor figures.
# Usage: bench-load.sh [HOSTS [DAYS]]   (needs root for the capture); by
# default as many hosts, one day each, as make about 5 million values.
# JOBS=N passes --jobs N to the load.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
hosts="${1:-}"
days="${2:-1}"
build="$root/build/release"
work="$(mktemp -d -t zv-bench-load.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/journal" "$work/csv"

document="$work/ZvTarnwick-20260101-000000.xml"
cp "$root/data/ZvTarnwick.cfg" "$work/list.cfg"
bash "$root/tests/reader/private-machine.sh" bench 0123456789abcdef0123456789abcdef \
    "$build/ZvTarnwick" /LogMode:file "/Config:$work/list.cfg" "/Output:$document" 2>/dev/null
values="$(grep -c '<PROPERTY' "$document")"
[ -n "$hosts" ] || hosts=$(((5000000 + values - 1) / values))
echo "document: $(stat -c %s "$document") bytes, $values values; $hosts hosts x $days days: $((values * hosts * days)) values"

"$build/bench/ExportSnapshots" "$document" "$hosts" "$days" |
    /lib/systemd/systemd-journal-remote --split-mode=none --output="$work/journal/remote-bench.journal" - 2>/dev/null

measure() {
    local label="$1"
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@"
    read -r seconds kb <"$work/time"
    printf '%-34s %8.2f s  peak RSS %7d kB\n' "$label" "$seconds" "$kb"
    echo "$seconds" >"$work/seconds"
}

measure "ZvTarnwickRead load --sqlite" "$build/ZvTarnwickRead" --directory "$work/journal" load --sqlite "$work/load.sqlite" \
    ${JOBS:+--jobs "$JOBS"}
load_seconds="$(cat "$work/seconds")"

# The same rows as CSV, into a fresh database of the same schema.
tables="host snapshot instance instance_event value_history value_change"
for t in $tables; do
    sqlite3 -csv "$work/load.sqlite" "SELECT * FROM $t;" >"$work/csv/$t.csv"
done
sqlite3 "$work/import.sqlite" "PRAGMA journal_mode=WAL;" >/dev/null
sqlite3 "$work/import.sqlite" <"$root/reader/store/sqlite-schema.sql"
{
    echo "PRAGMA synchronous=NORMAL;"
    echo ".mode csv"
    echo "BEGIN;"
    for t in $tables; do echo ".import $work/csv/$t.csv $t"; done
    echo "COMMIT;"
} >"$work/import.cmd"
measure "sqlite3 .import of the same CSV" sqlite3 "$work/import.sqlite" ".read $work/import.cmd"
import_seconds="$(cat "$work/seconds")"
awk -v l="$load_seconds" -v i="$import_seconds" 'BEGIN { printf "load over .import ratio=%.2f\n", l / i }'
echo "rows: $(sqlite3 "$work/load.sqlite" "SELECT count(*) FROM value_history;") values," \
    "$(sqlite3 "$work/import.sqlite" "SELECT count(*) FROM value_history;") imported"

# The example questions as docs/rows-and-sqlite.md asks them.
examples="$root/packaging/examples/sqlite"
cat >"$work/below.sh" <<'ASK'
sqlite3 -cmd ".parameter set @package zlib1g" -cmd ".parameter set @version_key '$("$1" version-key 2.10)'" \
    "$2" <"$3" >/dev/null
ASK
measure "package below version" bash "$work/below.sh" "$build/ZvTarnwickRead" "$work/load.sqlite" \
    "$examples/package-below-version.sql"
measure "less than 10 GB free on /var" sh -c "sqlite3 '$work/load.sqlite' <'$examples/low-space-on-var.sql' >/dev/null"

# Room: one snapshot of one host, and 30 of it in which nothing changed.
room() {
    rm -rf "$work/one"
    mkdir -p "$work/one"
    "$build/bench/ExportSnapshots" "$document" 1 "$1" |
        /lib/systemd/systemd-journal-remote --split-mode=none --output="$work/one/remote.journal" - 2>/dev/null
    rm -f "$work/room.sqlite"*
    "$build/ZvTarnwickRead" --directory "$work/one" load --sqlite "$work/room.sqlite" 2>/dev/null
    sqlite3 "$work/room.sqlite" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
    sqlite3 "$work/room.sqlite" "VACUUM;"
    stat -c %s "$work/room.sqlite"
}
one="$(room 1)"
thirty="$(room 30)"
awk -v o="$one" -v t="$thirty" 'BEGIN { printf "room: 1 snapshot %d bytes, 30 unchanged %d bytes: %.2f x\n", o, t, t / o }'
