#!/usr/bin/env bash
# Runs a command as on a machine of its own: its own host name and machine
# ID, a private journal (scripts/with-test-journal.sh), and empty folders
# over the diagnostic log, the settings and the locks, so that nothing of
# the real machine is read or written.
# Usage: private-machine.sh HOSTNAME MACHINE_ID COMMAND [ARGUMENT...]
set -euo pipefail
if [ "$#" -lt 3 ]; then
    echo "usage: private-machine.sh HOSTNAME MACHINE_ID COMMAND [ARGUMENT...]" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${ZV_PRIVATE_MACHINE_OUTER:-}" ]; then
    exec unshare --mount --uts --propagation private \
        env ZV_PRIVATE_MACHINE_OUTER="$(readlink /proc/self/ns/mnt)" bash "$0" "$@"
fi
if [ "$(readlink /proc/self/ns/mnt)" = "$ZV_PRIVATE_MACHINE_OUTER" ]; then
    echo "private-machine: not in a private mount namespace" >&2
    exit 1
fi
unset ZV_PRIVATE_MACHINE_OUTER
host="$1"
machine_id="$2"
shift 2

hostname "$host"
mount -t tmpfs -o mode=0755 zv-private-machine /var/log
mkdir -p /var/log/wbem
printf '%s\n' "$machine_id" >/var/log/.machine-id
mount --bind /var/log/.machine-id /etc/machine-id
mkdir -p /etc/zovrent /run/lock
mount -t tmpfs -o mode=0755 zv-private-machine /etc/zovrent
mount -t tmpfs -o mode=1777 zv-private-machine /run/lock
exec bash "$root/scripts/with-test-journal.sh" "$@"
