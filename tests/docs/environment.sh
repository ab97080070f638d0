#!/usr/bin/env bash
# The environments that the documentation's commands run in, the one place
# where they are made. Run inside a private mount namespace with a private
# journald (scripts/with-test-journal.sh):
#
#   environment.sh base SOURCE_DIR BUILD_DIR STATE
#   environment.sh NAME STATE
#
# base lays private, writable copies over /etc, /usr, /var/lib, /var/log
# and /srv (overlays whose changes live in a tmpfs of this namespace) and
# installs the built programs and the package's files there as the package
# puts them. Each NAME makes what its commands need and appends to
# STATE/placeholders the texts of the documentation that stand for what
# only the environment knows (TEXT, a tab, the value); STATE/cwd-NAME is
# the folder its commands run in. A NAME is made once per STATE, but for
# clickhouse and those ending in -empty or -earlier, made again before
# every command that names them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

placeholder() {
    printf '%s\t%s\n' "$1" "$2" >>"$state/placeholders"
}

env_base() {
    local source="$1" build="$2" top folder
    [ "$(readlink /proc/1/ns/mnt)" != "$(readlink /proc/self/ns/mnt)" ] ||
        { echo "environment: not in a private mount namespace" >&2; exit 1; }
    top="$state/overlay"
    mkdir -p "$top"
    mount -t tmpfs zv-docs "$top"
    for folder in /etc /usr /var/lib /var/log /srv; do
        local name="${folder//\//_}"
        mkdir -p "$top/$name/upper" "$top/$name/work"
        mount -t overlay zv-docs -o "lowerdir=$folder,upperdir=$top/$name/upper,workdir=$top/$name/work" "$folder"
    done
    # The overlay of /var/log shows the machine's journal again: hide it.
    mkdir -p /var/log/journal
    mount -t tmpfs -o mode=0755 zv-docs /var/log/journal

    # What the package installs (scripts/make-deb.sh), from this build.
    DESTDIR=/ cmake --install "$build" --prefix /usr --component programs >/dev/null
    install -D -m 0644 "$source/data/ZvTarnwick.cfg" /etc/zovrent/ZvTarnwick.cfg
    install -D -m 0644 "$source/packaging/wbem.reg" /etc/zovrent/wbem.reg
    install -D -m 0644 "$source/data/drift-ignore.cfg" /etc/zovrent/drift-ignore.cfg
    install -d -m 0755 /var/log/wbem /var/lib/zvtarnwick
    install -d -m 0700 /var/lib/zvtarnwick/tmp
    local doc=/usr/share/doc/zvtarnwick
    install -d "$doc/examples" /usr/share/zvtarnwick
    cp -r "$source"/packaging/examples/. "$doc/examples/"
    install -m 0644 "$source"/reader/store/*.sql /usr/share/zvtarnwick/
    install -d /usr/share/bash-completion/completions
    install -m 0644 "$source"/packaging/bash-completion/* /usr/share/bash-completion/completions/
    mkdir -p /etc/prometheus
    : >"$state/placeholders"
}

# Two deliveries of this machine in the journal, as the daily service
# makes them; the newest one's run ID stands for the documentation's.
env_journal() {
    local run
    for run in 1 2; do
        ZvTarnwick >"$state/run-$run.out" 2>&1 ||
            { cat "$state/run-$run.out" >&2; echo "environment: ZvTarnwick failed" >&2; exit 1; }
    done
    journalctl --sync
    local id
    id="$(ZvTarnwickRead list --json --complete | sed -n 's/.*"run_id":"\([0-9a-f]*\)".*/\1/p' | tail -n 1)"
    [ -n "$id" ] || { echo "environment: no delivery in the journal" >&2; exit 1; }
    placeholder "3f0c...e1" "$id"
    placeholder "web01" "$(ZvTarnwickRead list | awk '{ print $1; exit }')"
}

# The diagnostic log of those runs and of one that failed, so that it
# holds an Error record; commands run in the log's folder.
env_log() {
    made journal
    ! ZvTarnwick /Config:/nonexistent/ZvTarnwick.cfg >"$state/run-failed.out" 2>&1 ||
        { echo "environment: a run without its class list did not fail" >&2; exit 1; }
    grep -q '\[Error\]' <(ZvTarnwickRead log) || { echo "environment: no Error record in the log" >&2; exit 1; }
    echo /var/log/wbem >"$state/cwd-log"
}

# A collector's folder as systemd-journal-remote writes it, from the
# journal's export stream.
env_collector() {
    made journal
    mkdir -p /var/log/journal/remote
    journalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' |
        /lib/systemd/systemd-journal-remote --output=/var/log/journal/remote/remote-127.0.0.1.journal - 2>"$state/remote.err" ||
        { cat "$state/remote.err" >&2; echo "environment: systemd-journal-remote failed" >&2; exit 1; }
}

# A second host beside this machine in the collector's folder and in the
# SQLite database: golden, the same deliveries under another host name,
# machine ID and run IDs. In the folder the commands run in, golden.xml
# (this machine's document under golden's machine ID) and this machine's
# document under its host's name; one more in the folder of documents.
env_fleet() {
    made collector
    local golden=9a7e15c2d3b84f60a1e2c3d4b5a69788 machine host work="$state/fleet"
    machine="$(ZvTarnwickRead list --json | sed -n 's/.*"machine_id":"\([0-9a-f]*\)".*/\1/p' | tail -n 1)"
    host="$(ZvTarnwickRead list | awk '{ print $1; exit }')"
    journalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' |
        LC_ALL=C sed -e 's/^_HOSTNAME=.*/_HOSTNAME=golden/' -e "s/^_MACHINE_ID=.*/_MACHINE_ID=$golden/" \
            -e 's/^RUN_ID=................/RUN_ID=0000000000000000/' |
        /lib/systemd/systemd-journal-remote --output=/var/log/journal/remote/remote-192.0.2.7.journal - 2>"$state/remote.err" ||
        { cat "$state/remote.err" >&2; echo "environment: systemd-journal-remote failed" >&2; exit 1; }
    placeholder "OLD_RUN_ID" "$(ZvTarnwickRead --directory /var/log/journal/remote list --json --host golden |
        sed -n 's/.*"run_id":"\([0-9a-f]*\)".*/\1/p' | tail -n 1)"
    placeholder "NEW_RUN_ID" "$(ZvTarnwickRead list --json | sed -n 's/.*"run_id":"\([0-9a-f]*\)".*/\1/p' | tail -n 1)"
    made sqlite
    mkdir -p "$work"
    ZvTarnwick /LogMode:file "/Output:$work/$host.xml" >"$state/run-file.out" 2>&1 ||
        { cat "$state/run-file.out" >&2; echo "environment: ZvTarnwick /LogMode:file failed" >&2; exit 1; }
    sed "s/$machine/$golden/g" "$work/$host.xml" >"$work/golden.xml"
    ZvTarnwick /LogMode:file >"$state/run-file.out" 2>&1 ||
        { cat "$state/run-file.out" >&2; echo "environment: ZvTarnwick /LogMode:file failed" >&2; exit 1; }
    placeholder "ZvTarnwick-20270104-041920.xml" "$(cd /var/lib/zvtarnwick && ls ZvTarnwick-*.xml | tail -n 1)"
    echo "$work" >"$state/cwd-fleet"
}

# The collector loaded into SQLite where the documented units keep it, and
# a folder with the example questions and a copy of the database.
env_sqlite() {
    made collector
    mkdir -p "$state/sqlite"
    ZvTarnwickRead --directory /var/log/journal/remote load --sqlite /var/lib/zvtarnwick/snapshots.sqlite 2>"$state/load.err" ||
        { cat "$state/load.err" >&2; echo "environment: load --sqlite failed" >&2; exit 1; }
    cp /usr/share/doc/zvtarnwick/examples/sqlite/*.sql "$state/sqlite/"
    sqlite3 /var/lib/zvtarnwick/snapshots.sqlite ".backup $state/sqlite/snapshots.sqlite"
    echo "$state/sqlite" >"$state/cwd-sqlite"
}

# A private ClickHouse server on loopback, the client's default, and a
# folder with the example questions. The server is also the one shard of
# the cluster zv_shards.
env_clickhouse_server() {
    made collector
    local server="$state/clickhouse-server" http tcp inter
    read -r http tcp inter < <(python3 -c '
import socket
held = [socket.socket() for _ in range(3)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')
    OWNER_PID="$ZV_DOCS_OWNER" bash "$here/../clickhouse/clickhouse-server.sh" start "$server" "$http" "$tcp" "$inter" "$tcp" \
        >"$state/clickhouse.out" 2>&1 || { cat "$state/clickhouse.out" >&2; exit 1; }
    mkdir -p /etc/clickhouse-client
    printf '<config>\n    <host>127.0.0.1</host>\n    <port>%s</port>\n</config>\n' "$tcp" >/etc/clickhouse-client/config.xml
    placeholder "clickhouse.example:8123" "127.0.0.1:$http"
    placeholder "HOST:8123" "127.0.0.1:$http"
    placeholder "CLUSTER" "zv_shards"
    echo "$http" >"$state/clickhouse-http"
    mkdir -p "$state/clickhouse"
    cp /usr/share/doc/zvtarnwick/examples/clickhouse/*.sql "$state/clickhouse/"
}

# The collector loaded into the database zv of that server: again before
# every command, since commands before it may have dropped it (loading
# again adds nothing).
env_clickhouse() {
    made clickhouse-server
    ZvTarnwickRead --directory /var/log/journal/remote load \
        --clickhouse "http://127.0.0.1:$(cat "$state/clickhouse-http")/?database=zv" \
        2>"$state/load.err" || { cat "$state/load.err" >&2; echo "environment: load --clickhouse failed" >&2; exit 1; }
    echo "$state/clickhouse" >"$state/cwd-clickhouse"
}

# The same server without the databases that commands make by hand.
env_clickhouse_empty() {
    made clickhouse-server
    local database
    for database in zv zv_local; do
        clickhouse-client --query "DROP DATABASE IF EXISTS $database" >/dev/null
    done
}

# The server with a cluster's databases zv and zv_local as a loader left
# them before it kept the host's own time: no column taken_local. Made
# again before every command that names it.
env_clickhouse_earlier() {
    made clickhouse-server
    env_clickhouse_empty
    ZvTarnwickRead --directory /var/log/journal/remote load \
        --clickhouse "http://127.0.0.1:$(cat "$state/clickhouse-http")/?database=zv" --cluster zv_shards \
        2>"$state/load.err" || { cat "$state/load.err" >&2; echo "environment: load --cluster failed" >&2; exit 1; }
    local database
    for database in zv zv_local; do
        clickhouse-client --database "$database" --query "ALTER TABLE snapshot DROP COLUMN taken_local" >/dev/null
    done
}

made() {
    [ -e "$state/made-$1" ] && return 0
    "env_${1//-/_}"
    case "$1" in clickhouse | *-empty | *-earlier) ;; *) : >"$state/made-$1" ;; esac
}

case "${1:-}" in
    base)
        [ "$#" -eq 4 ] || { echo "usage: environment.sh base SOURCE_DIR BUILD_DIR STATE" >&2; exit 2; }
        state="$4"
        env_base "$2" "$3"
        ;;
    journal | log | collector | fleet | sqlite | clickhouse | clickhouse-empty | clickhouse-earlier)
        [ "$#" -eq 2 ] || { echo "usage: environment.sh NAME STATE" >&2; exit 2; }
        state="$2"
        made "$1"
        ;;
    *)
        echo "environment: no environment ${1:-}; there are journal, log, collector, fleet, sqlite, clickhouse, clickhouse-empty, clickhouse-earlier" >&2
        exit 2
        ;;
esac
