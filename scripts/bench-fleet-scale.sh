#!/usr/bin/env bash
# A fleet at scale: the made-up fleet of bench/tools/ExportFleet (HOSTS
# hosts, each its own name and machine id, DAYS daily snapshots, packages
# upgraded, file systems filling), loaded day by day into SQLite, into one
# ClickHouse server and into a two-shard cluster (private servers on
# 127.0.0.1 and 127.0.0.2, made by the loader with --cluster). Per store:
# each day's load time, the loader's peak memory, the database's size, and
# each shipped question's time and, for ClickHouse, its server memory
# (system.query_log: the query's duration, and the most memory of any
# server's part of it), asked with max_memory_usage at 1 GB.
# Usage: bench-fleet-scale.sh HOSTS DAYS [STORES]
#   STORES: a comma list of sqlite, one, cluster (all three by default);
#   ZV_FLEET_PACKAGES packages a host (200).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
hosts="${1:?usage: bench-fleet-scale.sh HOSTS DAYS [STORES]}"
days="${2:?usage: bench-fleet-scale.sh HOSTS DAYS [STORES]}"
stores="${3:-sqlite,one,cluster}"
packages="${ZV_FLEET_PACKAGES:-200}"
build="$root/build/release"
reader="$build/ZvTarnwickRead"
examples="$root/packaging/examples"
server="$root/tests/clickhouse/clickhouse-server.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/zv-bench-fleet.XXXXXX")"
cleanup() {
    bash "$server" stop "$work/server0" || true
    bash "$server" stop "$work/server1" || true
    rm -rf "$work"
}
trap cleanup EXIT

# Ports nobody listens on, away from a real server's 8123 and 9000.
ports=()
while [ "${#ports[@]}" -lt 5 ]; do
    port=$((20000 + RANDOM % 40000))
    ss -Hltn "sport = :$port" | grep -q . || ports+=("$port")
done
http="${ports[0]}"
tcp=("${ports[1]}" "${ports[2]}")
inter=("${ports[3]}" "${ports[4]}")

# Each day's deliveries apart, as a collector would have them that day.
for ((d = 0; d < days; d++)); do
    "$build/bench/ExportFleet" "$hosts" "$days" "$packages" "$d" >"$work/day$d.stream"
done
echo "fleet: $hosts hosts, $days days, $packages packages each; $(du -ch "$work"/day*.stream | tail -1 | cut -f1) of deliveries"

measure_load() { # store-label, target...
    local label="$1"
    shift
    local total=0 peak=0
    local times=()
    for ((d = 0; d < days; d++)); do
        /usr/bin/time -f "%e %M" -o "$work/time" "$reader" - load "$@" \
            <"$work/day$d.stream" 2>"$work/load.err" >/dev/null || {
            cat "$work/load.err" >&2
            exit 1
        }
        read -r seconds kb <"$work/time"
        times+=("$seconds")
        total="$(awk -v a="$total" -v b="$seconds" 'BEGIN { print a + b }')"
        [ "$kb" -gt "$peak" ] && peak="$kb"
    done
    echo "$label load per day (s): ${times[*]}"
    echo "$label load total ${total} s, loader peak memory $((peak / 1024)) MiB"
    echo "$label" "$total" >>"$work/totals"
}

key="$("$reader" version-key 1.2)"
questions=(package-below-version low-space-on-var changed-since-yesterday stopped-reporting changes-per-day
    changes-per-host-day)
since="$(($(date +%s) - 86400))" # the day before, as the questions' comments ask

if [[ ",$stores," == *,sqlite,* ]]; then
    measure_load sqlite --sqlite "$work/fleet.db"
    echo "sqlite database $(du -m "$work/fleet.db" | cut -f1) MiB, $(sqlite3 "$work/fleet.db" "SELECT count(*) FROM snapshot") snapshots"
    for q in "${questions[@]}"; do
        args=()
        case "$q" in
        package-below-version) args=(-cmd ".parameter set @package pkg1" -cmd ".parameter set @version_key '$key'") ;;
        low-space-on-var) args=(-cmd ".parameter set @mount /var" -cmd ".parameter set @bytes 10000000000") ;;
        changed-since-yesterday) args=(-cmd ".parameter set @host host1" -cmd ".parameter set @since $since") ;;
        stopped-reporting) args=(-cmd ".parameter set @days 2") ;;
        esac
        /usr/bin/time -f "%e %M" -o "$work/time" sqlite3 -readonly "${args[@]}" "$work/fleet.db" \
            <"$examples/sqlite/$q.sql" >"$work/answer"
        read -r seconds kb <"$work/time"
        echo "sqlite question $q: ${seconds} s, $(wc -l <"$work/answer") rows, sqlite3 peak $((kb / 1024)) MiB"
    done
fi

if [[ ",$stores," == *,one,* || ",$stores," == *,cluster,* ]]; then
    for i in 0 1; do
        ZV_CLICKHOUSE_HOST="127.0.0.$((i + 1))" OWNER_PID=$$ bash "$server" start "$work/server$i" "$http" \
            "${tcp[$i]}" "${inter[$i]}" "127.0.0.1:${tcp[0]}" "127.0.0.2:${tcp[1]}"
    done
fi

ask_clickhouse() { # label, database, server
    local label="$1" database="$2" at="$3"
    for q in "${questions[@]}"; do
        local params=()
        case "$q" in
        package-below-version) printf 'pkg1\t%s\n' "$key" >"$work/params"
            params=(--external --file="$work/params" --name=params --structure='package String, version_key String') ;;
        low-space-on-var) printf '/var\t10000000000\n' >"$work/params"
            params=(--external --file="$work/params" --name=params --structure='mount String, bytes Int64') ;;
        changed-since-yesterday) printf 'host1\t%s\n' "$since" >"$work/params"
            params=(--external --file="$work/params" --name=params --structure='host String, since Int64') ;;
        stopped-reporting) echo 2 >"$work/params"
            params=(--external --file="$work/params" --name=params --structure='days Int64') ;;
        esac
        local id="zvbench-$q-$RANDOM$RANDOM"
        clickhouse-client --host "127.0.0.$((at + 1))" --port "${tcp[$at]}" --database "$database" \
            --max_memory_usage 1000000000 --log_queries 1 --query_id "$id" "${params[@]}" \
            --query "$(cat "$examples/clickhouse/$q.sql")" >"$work/answer" 2>"$work/error" || {
            tail -5 "$work/error" >&2
            exit 1
        }
        # The initial query's time; the most memory of any server's part.
        local seconds memory=0 m
        for i in 0 1; do
            curl -sS --data-binary "SYSTEM FLUSH LOGS" "http://127.0.0.$((i + 1)):$http/" >/dev/null
        done
        seconds="$(curl -sS --data-binary "SELECT query_duration_ms / 1000 FROM system.query_log WHERE type = 2 AND query_id = '$id'" \
            "http://127.0.0.$((at + 1)):$http/")"
        for i in 0 1; do
            m="$(curl -sS --data-binary "SELECT intDiv(max(memory_usage), 1048576) FROM system.query_log WHERE type = 2 AND initial_query_id = '$id'" \
                "http://127.0.0.$((i + 1)):$http/")"
            [[ "$m" =~ ^[0-9]+$ ]] && [ "$m" -gt "$memory" ] && memory="$m"
        done
        echo "$label question $q: ${seconds} s, $(wc -l <"$work/answer") rows, server peak ${memory} MiB"
    done
}

database_size() { # label, server, databases
    echo "$1 database $(curl -sS --data-binary "SELECT intDiv(sum(bytes), 1048576) FROM system.parts WHERE active AND database IN ($3)" \
        "http://127.0.0.$(($2 + 1)):$http/") MiB on server $2"
}

if [[ ",$stores," == *,one,* ]]; then
    measure_load clickhouse-one --clickhouse "http://127.0.0.2:$http/?database=zvfleet_one"
    database_size clickhouse-one 1 "'zvfleet_one'"
    echo "clickhouse-one snapshots $(curl -sS --data-binary "SELECT count() FROM zvfleet_one.snapshot" "http://127.0.0.2:$http/")"
    ask_clickhouse clickhouse-one zvfleet_one 1
fi

if [[ ",$stores," == *,cluster,* ]]; then
    measure_load clickhouse-cluster --clickhouse "http://127.0.0.1:$http/?database=zvfleet" --cluster zv_shards
    database_size clickhouse-cluster-shard 0 "'zvfleet_local'"
    database_size clickhouse-cluster-shard 1 "'zvfleet_local'"
    echo "clickhouse-cluster snapshots $(curl -sS --data-binary "SELECT count() FROM zvfleet.snapshot" "http://127.0.0.1:$http/")"
    ask_clickhouse clickhouse-cluster zvfleet 0
fi

if [ -s "$work/totals" ]; then
    sqlite_total="$(awk '$1 == "sqlite" { print $2 }' "$work/totals")"
    for label in clickhouse-one clickhouse-cluster; do
        total="$(awk -v l="$label" '$1 == l { print $2 }' "$work/totals")"
        if [ -n "$total" ] && [ -n "$sqlite_total" ]; then
            echo "fleet_scale_$label hosts=$hosts days=$days load_ratio=$(awk -v a="$total" -v b="$sqlite_total" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
        fi
    done
    if [ -z "$sqlite_total" ] || ! grep -q clickhouse "$work/totals"; then
        echo "fleet_scale hosts=$hosts days=$days ratio=1"
    fi
fi
