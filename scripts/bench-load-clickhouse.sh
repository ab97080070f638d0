#!/usr/bin/env bash
# Loading into ClickHouse, on a private server on loopback. First the
# reader's HTTP client inserting rows in batches of several sizes, beside
# clickhouse-client and curl inserting the same rows from a TabSeparated
# file. Then the load itself: HOSTS snapshots of the default class list
# (one capture of this machine, delivered by each host into a journal
# file as a collector writes it) loaded with
# `ZvTarnwickRead load --clickhouse`, parsing included, on one processor
# (taskset -c 0, --jobs 1) and on four (taskset -c 0-3, --jobs 4), the
# server on the processors after them (SERVER=CPUS), so that the loads
# differ in the loader's processors only; then clickhouse-client
# inserting the same rows, dumped from the tables the load filled, into
# the same tables of a fresh database.
# Usage: bench-load-clickhouse.sh [ROWS [HOSTS]]   (ONE=CPUS, FOUR=CPUS:
# the processors of the two loads)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-5000000}"
hosts="${2:-40}"
build="$root/build/release"
work="$(mktemp -d "$root/build/bench-clickhouse.XXXXXX")"
server="$root/tests/clickhouse/clickhouse-server.sh"
cleanup() {
    bash "$server" stop "$work/server" || true
    rm -rf "$work"
}
trap cleanup EXIT

# Three ports nobody listens on, away from a real server's 8123 and 9000.
ports=()
while [ "${#ports[@]}" -lt 3 ]; do
    port=$((20000 + RANDOM % 40000))
    ss -Hltn "sport = :$port" | grep -q . || ports+=("$port")
done
processors="$(nproc --all)"
server_cpus="${SERVER:-}"
[ -n "$server_cpus" ] || [ "$processors" -le 4 ] || server_cpus="4-$((processors - 1))"
echo "server on processors ${server_cpus:-any}"
OWNER_PID=$$ ${server_cpus:+taskset -c "$server_cpus"} bash "$server" start "$work/server" "${ports[0]}" "${ports[1]}" "${ports[2]}"
url="http://127.0.0.1:${ports[0]}/?database=default"
query() {
    curl -sS --fail-with-body --data-binary "$1" "http://127.0.0.1:${ports[0]}/"
}

columns="host String, machine_id String, run_id String, taken_at Int64, class String, path String,
         property String, type String, value String, number Nullable(Int64)"
"$build/bench/ClickHouseInsert" "$rows" --tsv "$work/rows.tsv"
echo "rows: $rows, $(du -h "$work/rows.tsv" | cut -f1) of TabSeparated text"

measure() {
    local label="$1" table="$2"
    shift 2
    query "DROP TABLE IF EXISTS $table"
    query "CREATE TABLE $table ($columns) ENGINE = MergeTree() PARTITION BY intDiv(taken_at, 2592000000000)
           ORDER BY (host, machine_id, class, path, property, taken_at)"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@"
    read -r seconds kb <"$work/time"
    local count
    count="$(query "SELECT count() FROM $table")"
    [ "$count" = "$rows" ] || { echo "$label: $count rows in the table, not $rows" >&2; exit 1; }
    awk -v l="$label" -v s="$seconds" -v k="$kb" -v n="$rows" \
        'BEGIN { printf "%-40s %7.2f s  %9.0f rows/s  peak RSS %7d kB\n", l, s, n / s, k }'
}

measure "clickhouse-client < TSV file" t_client \
    sh -c "clickhouse-client --host 127.0.0.1 --port ${ports[1]} --query 'INSERT INTO t_client FORMAT TabSeparated' <'$work/rows.tsv'"
measure "curl -T TSV file (HTTP)" t_curl \
    sh -c "curl -sS --fail-with-body -X POST -T '$work/rows.tsv' 'http://127.0.0.1:${ports[0]}/?query=INSERT%20INTO%20t_curl%20FORMAT%20TabSeparated'"
for batch in 1048576 8388608 33554432; do
    measure "ClickHouseClient, batches of $((batch / 1048576)) MiB" t_ours \
        "$build/bench/ClickHouseInsert" "$rows" --insert "$url" t_ours "$batch"
done

# The load itself.
mkdir -p "$work/tmp"
document="$work/ZvTarnwick-20260101-120000.xml"
bash "$root/tests/reader/private-machine.sh" bench-host 0123456789abcdef0123456789abcdef /bin/bash -c \
    "TMPDIR='$work/tmp' '$build/ZvTarnwick' /LogMode:file /Config:'$build/ZvTarnwick.cfg' /Output:'$document'" 2>/dev/null
mkdir -p "$work/journal"
"$build/bench/ExportSnapshots" "$document" "$hosts" 1 |
    /lib/systemd/systemd-journal-remote --split-mode=none --output="$work/journal/remote-bench.journal" - 2>/dev/null
load() {
    local jobs="$1" cpus="$2" database="$3"
    query "CREATE DATABASE $database"
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$cpus" "$build/ZvTarnwickRead" --directory "$work/journal" \
        load --clickhouse "http://127.0.0.1:${ports[0]}/?database=$database" --jobs "$jobs" 2>/dev/null
    read -r seconds kb <"$work/time"
    values="$(query "SELECT count() FROM $database.value_history")"
    awk -v s="$seconds" -v k="$kb" -v n="$values" -v h="$hosts" -v l="load --clickhouse, --jobs $jobs (cpus $cpus)" \
        'BEGIN { printf "%-40s %7.2f s  %9.0f rows/s  peak RSS %7d kB  %d hosts, %d values\n", l, s, n / s, k, h, n }'
}
load 1 "${ONE:-0}" zv_load1
one_seconds="$seconds"
load 4 "${FOUR:-0-3}" zv_load
load_seconds="$seconds"
awk -v one="$one_seconds" -v four="$load_seconds" 'BEGIN {
    r = four / one
    printf "jobs_ratio=%.2f jobs_ratio_limit=0.45 jobs_ratio_met=%s\n", r, r <= 0.45 ? "yes" : "no"
}'

query "CREATE DATABASE zv_copy"
tables="host snapshot instance instance_event value_history value_change journal_cursor pending_record"
for table in $tables; do
    query "CREATE TABLE zv_copy.$table AS zv_load.$table"
    query "SELECT * FROM zv_load.$table FORMAT TabSeparated" >"$work/$table.tsv"
done
copy_all() {
    for table in $tables; do
        [ -s "$work/$table.tsv" ] || continue
        clickhouse-client --host 127.0.0.1 --port "${ports[1]}" --database zv_copy \
            --query "INSERT INTO $table FORMAT TabSeparated" <"$work/$table.tsv"
    done
}
/usr/bin/time -f "%e %M" -o "$work/time" bash -c "$(declare -f copy_all); tables='$tables' work='$work' \
    ports=(${ports[*]}); copy_all"
read -r seconds kb <"$work/time"
awk -v s="$seconds" -v n="$values" \
    'BEGIN { printf "%-40s %7.2f s  %9.0f rows/s\n", "clickhouse-client < the same rows (TSV)", s, n / s }'
[ "$(query "SELECT count() FROM zv_copy.value_history")" = "$values" ] || { echo "the copy differs" >&2; exit 1; }
awk -v ours="$load_seconds" -v theirs="$seconds" 'BEGIN { printf "load ratio=%.2f\n", ours / theirs }'

