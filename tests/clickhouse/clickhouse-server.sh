#!/usr/bin/env bash
# A private ClickHouse server for the tests: its configuration, data, logs
# and user files under DIR, listening on 127.0.0.1 alone (ZV_CLICKHOUSE_HOST,
# another loopback address, if set) at the given ports.
#
#   clickhouse-server.sh start DIR HTTP_PORT TCP_PORT INTERSERVER_PORT [SHARD_TCP_PORT...]
#   clickhouse-server.sh stop DIR
#
# The shard ports, when given, make the cluster "zv_shards" of one shard per
# port, on 127.0.0.1 or on the address of a HOST:PORT, for a Distributed
# table over these servers.
# Start waits (bounded) until /ping answers; it leaves a watcher behind that
# stops the server when the process that called start (OWNER_PID, else the
# caller's parent) ends, so that a test that dies leaves no server behind.
# The user "default" has no password; the user "zvload" has the password in
# DIR/password, for the tests of credentials.
set -euo pipefail

usage() {
    echo "usage: clickhouse-server.sh start DIR HTTP_PORT TCP_PORT INTERSERVER_PORT [SHARD_TCP_PORT...]" >&2
    echo "       clickhouse-server.sh stop DIR" >&2
    exit 2
}
[ "$#" -ge 2 ] || usage
action="$1"
dir="$2"
shift 2

server=""
for candidate in /usr/sbin/clickhouse-server /usr/bin/clickhouse-server /usr/bin/clickhouse; do
    if [ -x "$candidate" ]; then
        server="$candidate"
        break
    fi
done

# Signals the server of DIR only: a number may since have gone to another
# process.
signal_server() {
    local pid
    pid="$(cat "$dir/server.pid" 2>/dev/null || true)"
    [ -n "$pid" ] || return 1
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$server")" ] || return 1
    grep -qF -- "$dir/config.xml" "/proc/$pid/cmdline" 2>/dev/null || return 1
    kill "-$1" "$pid" 2>/dev/null
}

stop_server() {
    signal_server TERM || true
    for _ in $(seq 100); do
        signal_server 0 || break
        sleep 0.1
    done
    signal_server KILL || true
    for _ in $(seq 50); do
        signal_server 0 || break
        sleep 0.1
    done
    local watcher
    watcher="$(cat "$dir/watcher.pid" 2>/dev/null || true)"
    if [ -n "$watcher" ] && [ "$watcher" != "$$" ] && grep -qF -- "$dir" "/proc/$watcher/cmdline" 2>/dev/null; then
        kill "$watcher" 2>/dev/null || true
    fi
    rm -f "$dir/server.pid" "$dir/watcher.pid"
}

case "$action" in
stop)
    [ -d "$dir" ] || exit 0
    stop_server
    exit 0
    ;;
start)
    ;;
watch)
    # Internal: waits for the owner to end, then stops the server.
    owner="$1"
    while kill -0 "$owner" 2>/dev/null; do
        sleep 0.5
    done
    stop_server
    exit 0
    ;;
*)
    usage
    ;;
esac

[ "$#" -ge 3 ] || usage
if [ -z "$server" ]; then
    echo "clickhouse-server.sh: clickhouse-server not found (package clickhouse-server)" >&2
    exit 1
fi
http_port="$1"
tcp_port="$2"
interserver_port="$3"
shift 3
host="${ZV_CLICKHOUSE_HOST:-127.0.0.1}"
case "$host" in
127.*) ;;
*) echo "clickhouse-server.sh: not a loopback address: $host" >&2; exit 2 ;;
esac
for port in "$http_port" "$tcp_port" "$interserver_port" "${@##*:}"; do
    case "$port" in
    '' | *[!0-9]*) echo "clickhouse-server.sh: not a port: $port" >&2; exit 2 ;;
    esac
done

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
mkdir -p "$dir/data" "$dir/tmp" "$dir/user_files" "$dir/log" "$dir/format_schemas"
[ -s "$dir/password" ] || head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password"
password_sha="$(tr -d '\n' <"$dir/password" | sha256sum | cut -d' ' -f1)"

shards=""
for shard in "$@"; do
    shard_host=127.0.0.1
    [ "${shard%:*}" = "$shard" ] || shard_host="${shard%:*}"
    shards="$shards
            <shard><replica><host>$shard_host</host><port>${shard##*:}</port></replica></shard>"
done

cat >"$dir/config.xml" <<CONFIG
<?xml version="1.0"?>
<yandex>
    <logger>
        <level>${ZV_CLICKHOUSE_LOG_LEVEL:-warning}</level>
        <log>$dir/log/server.log</log>
        <errorlog>$dir/log/server.err.log</errorlog>
        <size>10M</size>
        <count>1</count>
        <console>0</console>
    </logger>
    <listen_host>$host</listen_host>
    <listen_try>0</listen_try>
    <http_port>$http_port</http_port>
    <tcp_port>$tcp_port</tcp_port>
    <interserver_http_port>$interserver_port</interserver_http_port>
    <interserver_http_host>$host</interserver_http_host>
    <path>$dir/data/</path>
    <tmp_path>$dir/tmp/</tmp_path>
    <user_files_path>$dir/user_files/</user_files_path>
    <format_schema_path>$dir/format_schemas/</format_schema_path>
    <users_config>$dir/users.xml</users_config>
    <default_profile>default</default_profile>
    <default_database>default</default_database>
    <timezone>UTC</timezone>
    <mlock_executable>false</mlock_executable>
    <max_concurrent_queries>50</max_concurrent_queries>
    <mark_cache_size>67108864</mark_cache_size>
    <uncompressed_cache_size>67108864</uncompressed_cache_size>
    <builtin_dictionaries_reload_interval>0</builtin_dictionaries_reload_interval>
    <!-- For the benchmarks' query times and memory (log_queries=1). -->
    <query_log>
        <database>system</database>
        <table>query_log</table>
        <flush_interval_milliseconds>1000</flush_interval_milliseconds>
    </query_log>
    <remote_servers>
        <zv_shards>$shards
        </zv_shards>
    </remote_servers>
</yandex>
CONFIG

cat >"$dir/users.xml" <<USERS
<?xml version="1.0"?>
<yandex>
    <profiles>
        <default>
            <max_memory_usage>2000000000</max_memory_usage>
        </default>
    </profiles>
    <users>
        <default>
            <password></password>
            <networks><ip>127.0.0.0/8</ip></networks>
            <profile>default</profile>
            <quota>default</quota>
        </default>
        <zvload>
            <password_sha256_hex>$password_sha</password_sha256_hex>
            <networks><ip>127.0.0.0/8</ip></networks>
            <profile>default</profile>
            <quota>default</quota>
        </zvload>
    </users>
    <quotas><default></default></quotas>
</yandex>
USERS

if signal_server 0; then
    echo "clickhouse-server.sh: a server of $dir runs already" >&2
    exit 1
fi
owner="${OWNER_PID:-$PPID}"
# Its own working folder: the server writes status and preprocessed files
# beside its configuration.
(cd "$dir" && exec "$server" --config-file="$dir/config.xml" >"$dir/log/console.out" 2>&1 </dev/null) &
echo "$!" >"$dir/server.pid"
disown "$!" 2>/dev/null || true
setsid bash "$0" watch "$dir" "$owner" >/dev/null 2>&1 </dev/null &
echo "$!" >"$dir/watcher.pid"
disown "$!" 2>/dev/null || true

# Bounded: 30 seconds.
for _ in $(seq 300); do
    if ! signal_server 0; then
        break
    fi
    if [ "$(curl -s --max-time 1 "http://$host:$http_port/ping" 2>/dev/null || true)" = "Ok." ]; then
        exit 0
    fi
    sleep 0.1
done
echo "clickhouse-server.sh: the server of $dir did not answer on $host:$http_port:" >&2
tail -n 20 "$dir/log/server.err.log" "$dir/log/console.out" >&2 2>/dev/null || true
stop_server
exit 1
