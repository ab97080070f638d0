#!/usr/bin/env bash
# Runs a command with a private systemd journal: in a mount namespace of its
# own, a journald of its own listens at the usual socket and keeps its
# entries in memory, so the machine's journal, if there is one, is neither
# written nor read. Usage: with-test-journal.sh COMMAND [ARGUMENT...]
set -euo pipefail
if [ "$#" -eq 0 ]; then
    echo "usage: with-test-journal.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
journald=""
for candidate in /lib/systemd/systemd-journald /usr/lib/systemd/systemd-journald; do
    if [ -x "$candidate" ]; then
        journald="$candidate"
        break
    fi
done
if [ -z "$journald" ]; then
    echo "with-test-journal: systemd-journald not found (package systemd)" >&2
    exit 1
fi

namespace="$(readlink /proc/self/ns/mnt)"
if [ -z "${ZV_TEST_JOURNAL_OUTER:-}" ]; then
    # Without root, a user namespace grants the mounts.
    userns=()
    [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
    exec unshare --mount --propagation private "${userns[@]}" \
        env ZV_TEST_JOURNAL_OUTER="$namespace" bash "$0" "$@"
fi
# Never mount over the folders of the namespace we were started in.
if [ "$namespace" = "$ZV_TEST_JOURNAL_OUTER" ]; then
    echo "with-test-journal: not in a private mount namespace" >&2
    exit 1
fi
unset ZV_TEST_JOURNAL_OUTER

# From here on every mount is private to this namespace. Missing mount
# points are made on the real file system: empty folders in /run only.
mkdir -p /run/systemd /run/log
mount -t tmpfs -o mode=0755 zv-test-journal /run/systemd
mount -t tmpfs -o mode=0755,size=1g zv-test-journal /run/log
if [ -d /var/log/journal ]; then
    mount -t tmpfs -o mode=0755 zv-test-journal /var/log/journal
fi
mkdir -p /run/systemd/journald.conf.d
cat >/run/systemd/journald.conf.d/zv-test.conf <<'CONF'
[Journal]
Storage=volatile
RuntimeMaxUse=768M
RateLimitIntervalSec=0
RateLimitBurst=0
ReadKMsg=no
ForwardToSyslog=no
ForwardToKMsg=no
ForwardToConsole=no
ForwardToWall=no
CONF

# Signals only a journald of this namespace: a number may have been taken
# by another process since.
signal_ours() {
    [ "$(readlink "/proc/$2/ns/mnt" 2>/dev/null)" = "$(readlink /proc/self/ns/mnt)" ] || return 0
    [ "$(readlink "/proc/$2/exe" 2>/dev/null)" = "$(readlink -f "$journald")" ] || return 0
    kill "-$1" "$2" 2>/dev/null || true
}
journald_pid=""
stop_journal() {
    for pid in "$journald_pid" "$(cat "$output/journald.pid" 2>/dev/null || true)"; do
        [ -n "$pid" ] || continue
        signal_ours CONT "$pid"
        signal_ours TERM "$pid"
    done
    for _ in $(seq 100); do
        [ -n "$journald_pid" ] && kill -0 "$journald_pid" 2>/dev/null || break
        sleep 0.05
    done
    rm -rf "$output"
}
output="$(mktemp -d -t zv-test-journal.XXXXXX)"
trap stop_journal EXIT
# journald's own messages go to its standard error (kept in journald.out),
# not to the kernel log of the machine.
SYSTEMD_LOG_TARGET=console "$journald" >"$output/journald.out" 2>&1 &
journald_pid=$!
# Tests may kill it; the shell has no word to say about that.
disown "$journald_pid"
# Tests that stop, kill or restart the private journald find it here; a
# restarted one writes its own number into the file.
echo "$journald_pid" >"$output/journald.pid"

# The socket alone proves little: journald binds it before the rest of its
# start-up, which can still fail (without /sys/fs/cgroup, for one). Ready
# means listening, with its runtime journal open, and still alive.
started=""
for _ in $(seq 200); do
    kill -0 "$journald_pid" 2>/dev/null || break
    if [ -S /run/systemd/journal/socket ] && compgen -G '/run/log/journal/*/system.journal' >/dev/null; then
        started=yes
        break
    fi
    sleep 0.05
done
if [ -n "$started" ]; then
    sleep 0.2
    kill -0 "$journald_pid" 2>/dev/null || started=""
fi
if [ -z "$started" ]; then
    echo "with-test-journal: the private journald did not start:" >&2
    cat "$output/journald.out" >&2
    exit 1
fi

# Tests write to a journal only when told that it is this private one.
export ZV_TEST_JOURNAL=private
export ZV_TEST_JOURNALD="$journald"
export ZV_TEST_JOURNALD_PIDFILE="$output/journald.pid"
ZV_TEST_JOURNAL_NAMESPACE="$(readlink /proc/self/ns/mnt)"
export ZV_TEST_JOURNAL_NAMESPACE
status=0
"$@" || status=$?
exit "$status"
