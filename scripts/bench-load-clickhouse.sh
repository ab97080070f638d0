#!/usr/bin/env bash
# Inserting rows into ClickHouse: the reader's HTTP client in batches
# beside clickhouse-client inserting the same rows from a TabSeparated
# file, into the same table of a private server on loopback. Run pinned,
# as the figures in the README were: taskset -c 2,3 bash scripts/bench-load-clickhouse.sh
# Usage: bench-load-clickhouse.sh [ROWS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-5000000}"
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
OWNER_PID=$$ bash "$server" start "$work/server" "${ports[0]}" "${ports[1]}" "${ports[2]}"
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
