#!/usr/bin/env bash
# load --sqlite over a collector's journal file of HOSTS x DAYS snapshots of
# the default class list (a document captured on a machine of its own):
# the load on one processor (taskset -c 0, --jobs 1) and on four
# (taskset -c 0-3, --jobs 4), each beside the processor time of its writing
# thread (the writer's own time) and the time SQLite itself took in it
# (inside sqlite3_step and sqlite3_exec), both counted by a preloaded
# library; the load beside the sqlite3 shell's .import of the same rows
# from CSV into the same tables and indexes, the example questions over
# the latest view, and the room that 30 unchanged daily snapshots of one
# host take against one.
# Usage: bench-load.sh [HOSTS [DAYS]]   (needs root for the capture); by
# default as many hosts, one day each, as make about 5 million values.
# ONE=CPUS and FOUR=CPUS choose the processors of the two loads.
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

# The load on one processor and on four; the goal of the second: no longer
# than its writer's own time plus 20 %, the rest of the work done beside
# the writer.
load() {
    local jobs="$1" cpus="$2" file="$work/load-$1.sqlite"
    rm -f "$file"*
    ZV_SQLITE_TIME_FILE="$work/sqlite-time" LD_PRELOAD="$build/bench/libSqliteTime.so" \
        measure "load --sqlite, --jobs $jobs (cpus $cpus)" taskset -c "$cpus" \
        "$build/ZvTarnwickRead" --directory "$work/journal" load --sqlite "$file" --jobs "$jobs"
    local own writer
    own="$(sed -n 's/^sqlite_seconds=\([0-9.]*\).*/\1/p' "$work/sqlite-time")"
    writer="$(sed -n 's/.*writer_seconds=\([0-9.]*\).*/\1/p' "$work/sqlite-time")"
    awk -v l="$(cat "$work/seconds")" -v o="$own" -v w="$writer" -v j="$jobs" \
        'BEGIN { printf "  writing thread %.2f s of processor time, SQLite itself %.2f s of it; jobs_%d_over_writer=%.2f\n", w, o, j, l / w }'
    echo "$own" >"$work/own-$jobs"
    echo "$writer" >"$work/writer-$jobs"
}
load 1 "${ONE:-0}"
one_seconds="$(cat "$work/seconds")"
load 4 "${FOUR:-0-3}"
load_seconds="$(cat "$work/seconds")"
awk -v l="$load_seconds" -v o="$(cat "$work/own-4")" -v w="$(cat "$work/writer-4")" -v s="$one_seconds" 'BEGIN {
    r = l / w
    printf "jobs_speedup=%.2f writer_ratio=%.2f writer_ratio_limit=1.20 writer_ratio_met=%s sqlite_ratio=%.2f\n", s / l, r, r <= 1.2 ? "yes" : "no", l / o
}'
mv "$work/load-4.sqlite" "$work/load.sqlite"
rm -f "$work/load-1.sqlite"* "$work/load-4.sqlite"*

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
