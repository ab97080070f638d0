#!/usr/bin/env bash
# Installs the package into a throwaway copy of this machine (see
# package-root.sh), boots that copy under a real systemd (systemd-nspawn:
# systemd the container's first process, a journal and a network of its
# own, neither of the machine) and tries the units there: the service
# delivers a snapshot that the journal confirms, with the classes and the
# counts that root sees outside the unit, rates at most 2.0 in
# "systemd-analyze security", creates its log for the group adm and not for
# everyone, and keeps a document that it could not deliver, which the
# package's tmpfiles.d rule removes after 30 days; the timer is scheduled
# within two hours after midnight. Needs root; PID 1 need not be systemd.
# Usage: package-unit-test.sh PACKAGE.deb
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
deb="$(realpath "$1")"

if [ -z "${ZV_UNIT_TEST_INNER:-}" ]; then
    exec unshare --mount --propagation private env ZV_UNIT_TEST_INNER=1 bash "$0" "$@"
fi

alive() {
    local state
    state="$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}
# Shuts the booted system down (nspawn turns SIGTERM into systemd's
# SIGRTMIN+3) and waits for nspawn to end, at most 20 s.
nspawn=""
stop_machine() {
    local _
    kill -TERM "$nspawn" 2>/dev/null || true
    for _ in $(seq 200); do
        alive "$nspawn" || return 0
        sleep 0.1
    done
    return 1
}
# Ends whatever is left in the test's cgroups, removes them and the copy.
cgroups=()
work=""
teardown() {
    local cgroup pid _
    if [ -n "$nspawn" ] && alive "$nspawn"; then
        stop_machine || true
    fi
    for cgroup in "${cgroups[@]}"; do
        [ -d "$cgroup" ] || continue
        if [ -e "$cgroup/cgroup.kill" ]; then
            echo 1 >"$cgroup/cgroup.kill" 2>/dev/null || true
        else
            find "$cgroup" -name cgroup.procs -exec cat {} + | while read -r pid; do
                kill -KILL "$pid" 2>/dev/null || true
            done
        fi
    done
    for cgroup in "${cgroups[@]}"; do
        for _ in $(seq 50); do
            [ -d "$cgroup" ] || break
            find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null || sleep 0.1
        done
        [ -d "$cgroup" ] && echo "package-unit-test: cannot remove $cgroup" >&2
    done
    if [ -n "$work" ]; then
        umount -R "$work" 2>/dev/null || umount -R -l "$work" 2>/dev/null || true
        rmdir "$work" 2>/dev/null || true
    fi
}
trap teardown EXIT

work="$(mktemp -d -t zv-package-unit-test.XXXXXX)"
# shellcheck source=scripts/package-root.sh
source "$here/package-root.sh"
package_root "$work" "$deb"
out="$work/out"
in_root dpkg -i "$package" >"$out/install" 2>&1 || { cat "$out/install" >&2; exit 1; }
# nspawn brings the booted system's own /proc, /sys and /dev.
umount -R "$r/proc" "$r/sys" "$r/dev" "$r/mnt"

# nspawn puts the container and itself into cgroups below its own; below a
# cgroup of this test's, removed afterwards, and not below the machine's
# root cgroup where nothing would clean them up. The unified hierarchy, and
# the named systemd one of a hybrid or legacy host.
own_cgroup() {
    local mountpoint="$1" controllers="$2" path
    path="$(awk -F: -v want="$controllers" '$2 == want { print $3; exit }' /proc/self/cgroup)"
    if [ -z "$path" ] || [ ! -d "$mountpoint$path" ]; then
        echo "package-unit-test: no cgroup of this process below $mountpoint" >&2
        exit 1
    fi
    cgroups+=("${mountpoint}${path%/}/zv-unit-test-$$")
    mkdir "${cgroups[-1]}"
}
if [ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ]; then
    own_cgroup /sys/fs/cgroup ""
else
    [ "$(stat -f -c %T /sys/fs/cgroup/unified 2>/dev/null)" = cgroup2fs ] && own_cgroup /sys/fs/cgroup/unified ""
    [ -d /sys/fs/cgroup/systemd ] && own_cgroup /sys/fs/cgroup/systemd name=systemd
fi

echo "-- boot"
started=$SECONDS
# Only what the service needs is started: sysinit.target (the journal, the
# tmpfiles.d rules), no services of the machine's multi-user target.
(
    for cgroup in "${cgroups[@]}"; do
        echo "$BASHPID" >"$cgroup/cgroup.procs"
    done
    exec systemd-nspawn --quiet --register=no --keep-unit --boot --directory="$r" --machine=zv-unit-test \
        --private-network --link-journal=no --console=pipe --kill-signal=SIGRTMIN+3 -- systemd.unit=sysinit.target
) </dev/null >"$out/nspawn.log" 2>&1 &
nspawn=$!

# The container's first process is nspawn's child in a process namespace of
# its own, once it runs systemd; which answers when its start-up is done.
leader=""
state=""
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ] && alive "$nspawn"; do
    if [ -z "$leader" ]; then
        for pid in $(cat "/proc/$nspawn/task/$nspawn/children" 2>/dev/null || true); do
            if [ "$(readlink "/proc/$pid/ns/pid")" != "$(readlink /proc/self/ns/pid)" ] &&
                [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = systemd ]; then
                leader="$pid"
            fi
        done
    fi
    if [ -n "$leader" ]; then
        state="$(timeout 30 nsenter --target "$leader" --all --root --wd systemctl is-system-running --wait 2>/dev/null || true)"
        case "$state" in
        running | degraded) break ;;
        esac
    fi
    sleep 0.1
done
# A command in the booted system, as root outside any unit, for at most two
# minutes.
in_machine() {
    timeout -k 5 120 nsenter --target "$leader" --all --root --wd \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"
}
case "$state" in
running) ;;
degraded) in_machine systemctl --failed --no-pager --no-legend >&2 || true ;;
*)
    cat "$out/nspawn.log" >&2
    echo "package-unit-test: the root did not boot (state: ${state:-none})" >&2
    exit 1
    ;;
esac
echo "booted in $((SECONDS - started)) s"

# The booted system has a network of its own: a pair of ports in it, one
# with an address of the documentation range, shows whether the service
# sees the machine's network or one of its own.
if ! { in_machine ip link add zv-port0 type veth peer name zv-port1 &&
    in_machine ip address add 192.0.2.1/24 dev zv-port0; } 2>"$out/ip.err"; then
    echo "note: no veth pair ($(cat "$out/ip.err")); the loopback alone is compared" >&2
fi

# Units started by hand: the result, the main process's status.
start_unit() {
    in_machine systemctl start "$1" 2>"$out/start.err" || true
    in_machine systemctl show -p Result -p ExecMainStatus --value "$1" | tr '\n' ' '
}
unit_output() {
    in_machine journalctl -u zvtarnwick.service -o cat --no-pager
}

echo "-- the service"
result="$(start_unit zvtarnwick.service)"
unit_output >"$out/service.out"
if [ "$result" != "success 0 " ]; then
    cat "$out/start.err" "$out/service.out" >&2
    fail "zvtarnwick.service: result and status $result"
fi
grep -q "Saved to 'Zv Tarnwick' event log." "$out/service.out" || fail "the service reports no delivery"
grep -q "could not be confirmed" "$out/service.out" && fail "the service could not confirm its delivery"
in_machine ZvTarnwickRead list >"$out/list" 2>"$out/list.err" || { cat "$out/list.err" >&2; fail "ZvTarnwickRead list"; }
if [ "$(wc -l <"$out/list")" -ne 1 ] || ! grep -Eq ' records ([0-9]+)/\1 .* complete$' "$out/list"; then
    cat "$out/list" >&2
    fail "the journal does not hold the service's one delivery complete"
fi
in_machine ZvTarnwickRead extract --stdout >"$out/service.xml" 2>"$out/extract.err" ||
    { cat "$out/extract.err" >&2; fail "ZvTarnwickRead extract"; }
log="$r/var/log/wbem/ZvWBEMServer.log"
if [ -f "$log" ]; then
    [ "$(stat -c %G "$log")" = adm ] || fail "the service's log belongs to the group $(stat -c %G "$log"), not adm"
    [ $((0$(stat -c %a "$log") & 07)) -eq 0 ] || fail "the service's log is open to everyone: $(stat -c %a "$log")"
else
    fail "the service wrote no log"
fi

echo "-- root outside the unit"
in_machine /usr/bin/ZvTarnwick /LogMode:file /Output:/root/zv-outside.xml >/dev/null 2>"$out/outside.err" ||
    { cat "$out/outside.err" >&2; fail "the run outside the unit"; }
# Instances per class, the interfaces' addresses, the processes'
# executables, whether the first process is there.
census() {
    tr -d '\r' <"$1" | awk '
        /<INSTANCE CLASSNAME="/ { match($0, /CLASSNAME="[^"]*"/); count[substr($0, RSTART + 11, RLENGTH - 12)]++ }
        /<PROPERTY.ARRAY NAME="NetworkAddresses"/ { addresses = 1 }
        addresses && /<VALUE>/ { value = $0; gsub(/.*<VALUE>|<\/VALUE>.*/, "", value); print "address", value }
        addresses && /<\/PROPERTY.ARRAY>/ { addresses = 0 }
        /<PROPERTY NAME="ExecutablePath"/ { executables++ }
        handle { if ($0 ~ /<VALUE>1<\/VALUE>/) print "first-process"; handle = 0 }
        /<PROPERTY NAME="Handle"/ { handle = 1 }
        END { for (c in count) print "class", c, count[c]; print "executables", executables + 0 }' | sort
}
census "$out/service.xml" >"$out/service.census"
census "$r/root/zv-outside.xml" >"$out/outside.census"
classes() { awk '$1 == "class" { print $2 }' "$1"; }
if ! diff <(classes "$out/service.census") <(classes "$out/outside.census") >"$out/classes.diff"; then
    cat "$out/classes.diff" >&2
    fail "the service's document and root's hold other classes"
fi
stable='^(class (ZVX_ComputerSystem|ZVX_OperatingSystem|ZVX_SoftwareIdentity|ZVX_LocalFileSystem|ZVX_Processor|ZVX_NetworkPort|ZVX_RunningOS) |address )'
if ! diff <(grep -E "$stable" "$out/service.census") <(grep -E "$stable" "$out/outside.census") >"$out/counts.diff"; then
    cat "$out/counts.diff" >&2
    fail "the service's document and root's differ in the stable classes' instances or the addresses"
fi
# Every process, the machine's first among them, and each one's executable:
# none is hidden from the service or unreadable to it.
processes="$(awk '$1 == "class" && $2 == "ZVX_Process" { print $3 }' "$out/service.census")"
executables="$(awk '$1 == "executables" { print $2 }' "$out/service.census")"
if [ "${processes:-0}" -eq 0 ] || [ "$processes" != "$executables" ]; then
    fail "the service read the executables of $executables of $processes processes"
fi
grep -qx first-process "$out/service.census" || fail "the service does not see the first process"

echo "-- systemd-analyze security"
in_machine systemd-analyze security --no-pager zvtarnwick.service >"$out/security" 2>&1 || true
exposure="$(sed -n 's/.*Overall exposure level for zvtarnwick.service: \([0-9.]*\).*/\1/p' "$out/security")"
echo "exposure ${exposure:-none}"
if [ -z "$exposure" ] || ! awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
    grep '✗' "$out/security" >&2 || cat "$out/security" >&2
    fail "the service's exposure is ${exposure:-not rated}, above 2.0"
fi

echo "-- a document the journal does not take"
dropin="/run/systemd/system/zvtarnwick.service.d"
in_machine mkdir -p "$dropin"
printf '[Service]\nInaccessiblePaths=/run/systemd/journal/socket\n' | in_machine tee "$dropin/zv-no-journal.conf" >/dev/null
in_machine systemctl daemon-reload
result="$(start_unit zvtarnwick.service)"
kept=("$r"/var/lib/zvtarnwick/tmp/ZvTarnwick-*.xml)
if [ "$result" != "exit-code 4 " ]; then
    unit_output >&2
    fail "without the journal the service ended with $result, not 4"
elif [ ! -f "${kept[0]}" ] || [ "${#kept[@]}" -ne 1 ]; then
    fail "the undelivered document is not kept in /var/lib/zvtarnwick/tmp"
else
    unit_output | grep -q "The document was kept as ${kept[0]#"$r"}" || fail "the service does not name its kept document"
    [ "$(stat -c %a "${kept[0]}")" = 600 ] || fail "the kept document is $(stat -c %a "${kept[0]}")"
    [ "$(stat -c %a "$r/var/lib/zvtarnwick/tmp")" = 700 ] || fail "the service's temporary folder is not 0700"
    # The package's tmpfiles.d rule: a document last written 31 days ago
    # goes, one of today stays.
    touch -m -d '31 days ago' "${kept[0]}"
    : >"$r/var/lib/zvtarnwick/tmp/ZvTarnwick-today.xml"
    in_machine systemd-tmpfiles --clean zvtarnwick.conf
    [ -e "${kept[0]}" ] && fail "systemd-tmpfiles --clean keeps a document of 31 days"
    [ -e "$r/var/lib/zvtarnwick/tmp/ZvTarnwick-today.xml" ] || fail "systemd-tmpfiles --clean removes today's document"
fi

echo "-- the timer"
in_machine systemctl start zvtarnwick.timer
next="$(in_machine systemctl show -p NextElapseUSecRealtime --value zvtarnwick.timer)"
echo "next run: $next"
# For example "Sat 2026-12-26 01:23:45 UTC".
hour="$(awk '{ split($3, t, ":"); print t[1] }' <<<"$next")"
case "$hour" in
00 | 01) ;;
*) fail "the timer is not scheduled within two hours after midnight: '$next'" ;;
esac

echo "-- shutdown"
if ! stop_machine; then
    fail "the container did not shut down within 20 s"
else
    status=0
    wait "$nspawn" || status=$?
    [ "$status" -eq 0 ] || { tail -20 "$out/nspawn.log" >&2; fail "systemd-nspawn ended with $status"; }
fi
echo "booted, tried and shut down in $((SECONDS - started)) s"

if [ "$failures" -ne 0 ]; then
    echo "package unit test: $failures failed" >&2
    exit 1
fi
echo "package unit test: passed"
