#!/usr/bin/env bash
# Installs the package into a throwaway copy of this machine (an overlay of
# / whose changes live in memory, in a mount namespace of its own), runs the
# service's command line in the sandbox its unit asks for, reads the
# snapshots back from the journal with the packaged reader, upgrades over an
# edited class list and purges, alone in the log folder and beside another
# program's log. The machine itself is never changed. Run it through
# with-test-journal.sh, so that the snapshots go to the private journal.
# Usage: package-install-test.sh PACKAGE.deb
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
deb="$(realpath "$1")"
dtd="$root/../shared/cim/CIM_DTD_V22.dtd"

if [ "${ZV_TEST_JOURNAL:-}" != private ]; then
    echo "package-install-test: run through with-test-journal.sh" >&2
    exit 1
fi
if [ -z "${ZV_PACKAGE_TEST_INNER:-}" ]; then
    exec unshare --mount --propagation private env ZV_PACKAGE_TEST_INNER=1 bash "$0" "$@"
fi

scratch="$(mktemp -d -t zv-package-install-test.XXXXXX)"
trap 'umount -R "$scratch" 2>/dev/null || umount -R -l "$scratch"; rmdir "$scratch"' EXIT
# shellcheck source=scripts/package-root.sh
source "$here/package-root.sh"
package_root "$scratch" "$deb"
# The private journal: its socket, its files; no machine journal is seen.
# Where /run is a file system of its own, the copy has no mount points yet.
mkdir -p "$r/run/systemd" "$r/run/log"
mount --bind /run/systemd "$r/run/systemd"
mount --bind /run/log "$r/run/log"

# Runs a command line as zvtarnwick.service runs it: the system read-only
# but for the unit's ReadWritePaths, a private /tmp and /var/tmp, the
# unit's environment and no other, its group and its umask.
unit="$r/lib/systemd/system/zvtarnwick.service"
as_service() {
    local writable environment group mask
    writable="$(sed -n 's/^ReadWritePaths=//p' "$unit")"
    environment="$(sed -n 's/^Environment=//p' "$unit")"
    group="$(sed -n 's/^Group=//p' "$unit")"
    mask="$(sed -n 's/^UMask=//p' "$unit")"
    unshare --mount --propagation private bash -c '
        set -e
        r="$1"; writable="$2"; environment="$3"; group="$4"; mask="$5"; shift 5
        for path in $writable; do
            # A leading "-": the folder may be missing.
            case "$path" in
            -*) path="${path#-}"; [ -d "$r$path" ] || continue ;;
            esac
            mount --bind "$r$path" "$r$path"
        done
        mount -t tmpfs -o mode=1777 zv-private-tmp "$r/tmp"
        mount -t tmpfs -o mode=1777 zv-private-tmp "$r/var/tmp"
        mount -o remount,bind,ro "$r"
        [ -z "$mask" ] || umask "$mask"
        [ -z "$group" ] || set -- setpriv --regid="$group" --clear-groups "$@"
        exec chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin $environment "$@"
    ' as-service "$r" "$writable" "$environment" "$group" "$mask" "$@"
}

# as_service under strace; the trace lands in $scratch/out/trace-NAME.
traced_service() {
    local name="$1" status=0
    shift
    as_service strace -f -qq -o "/var/lib/zvtarnwick/trace-$name" "$@" || status=$?
    mv "$r/var/lib/zvtarnwick/trace-$name" "$scratch/out/trace-$name"
    return "$status"
}

# The packaged reader, run in the copy of the machine against the journal.
read_back() {
    in_root ZvTarnwickRead "$@"
}

valid_document() {
    xmllint --noout --dtdvalid "$dtd" "$1" 2>"$scratch/out/xmllint" || {
        head -5 "$scratch/out/xmllint" >&2
        return 1
    }
}

echo "-- install"
in_root dpkg -i "$package" >"$scratch/out/install" 2>&1 || { cat "$scratch/out/install" >&2; fail "dpkg -i"; }
for folder in /var/log/wbem /var/lib/zvtarnwick /var/lib/zvtarnwick/tmp; do
    [ -d "$r$folder" ] || fail "the package did not make $folder"
done
[ "$(stat -c %a "$r/var/lib/zvtarnwick/tmp")" = 700 ] || fail "the service's temporary folder is not 0700"
for file in /usr/bin/ZvTarnwick /usr/bin/ZvTarnwickRead /etc/zovrent/ZvTarnwick.cfg /etc/zovrent/wbem.reg \
    /etc/zovrent/drift-ignore.cfg; do
    [ -f "$r$file" ] || fail "$file is not installed"
done
# The README and every page it links to, compressed or not.
for page in README.md $(cd "$root" && ls docs/*.md); do
    [ -f "$r/usr/share/doc/zvtarnwick/$page" ] || [ -f "$r/usr/share/doc/zvtarnwick/$page.gz" ] ||
        fail "/usr/share/doc/zvtarnwick/$page is not installed"
done
for program in "$r"/usr/bin/ZvTarnwick*; do
    name="$(basename "$program")"
    in_root man --warnings=all -l "/usr/share/man/man1/$name.1.gz" >/dev/null 2>"$scratch/out/man" || fail "man $name"
    [ -s "$scratch/out/man" ] && { cat "$scratch/out/man" >&2; fail "man $name warns"; }
done

echo "-- the service's run"
command="$(sed -n 's/^ExecStart=//p' "$unit")"
status=0
traced_service default $command >"$scratch/out/run.out" 2>"$scratch/out/run.err" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/out/run.err" >&2
    fail "the service's command line ($command) ended with $status"
fi
grep -q "Saved to 'Zv Tarnwick' event log." "$scratch/out/run.err" || fail "no snapshot reported as delivered"
grep -q "ConfigFileName=/etc/zovrent/ZvTarnwick.cfg" "$scratch/out/run.err" || fail "not the installed class list"
grep -q "^registry: " "$scratch/out/run.err" && fail "the sample log settings are rejected"
grep -q "could not be confirmed" "$scratch/out/run.err" && fail "the service cannot read its records back"
[ -s "$r/var/log/wbem/ZvWBEMServer.log" ] || fail "the service wrote no diagnostic log"
if read_back extract --stdout >"$scratch/out/snapshot.xml" 2>"$scratch/out/read.err"; then
    valid_document "$scratch/out/snapshot.xml" || fail "the snapshot read back is not a valid document"
    echo "snapshot read back: $(stat -c %s "$scratch/out/snapshot.xml") bytes"
    grep -q '<INSTANCE CLASSNAME="ZVX_SoftwareIdentity">' "$scratch/out/snapshot.xml" ||
        fail "the snapshot lacks the installed packages"
else
    cat "$scratch/out/read.err" >&2
    fail "no snapshot reads back from the journal"
fi

echo "-- the service's run keeping the document too"
status=0
traced_service both /usr/bin/ZvTarnwick /LogMode:both >/dev/null 2>"$scratch/out/both.err" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/out/both.err" >&2; fail "mode both in the service's sandbox ended with $status"; }
documents=("$r"/var/lib/zvtarnwick/ZvTarnwick-*.xml)
if [ -f "${documents[0]}" ]; then
    valid_document "${documents[0]}" || fail "the kept document is not valid"
    mkdir "$scratch/debs/extracted"
    read_back extract --output /mnt/extracted 2>"$scratch/out/read.err" || { cat "$scratch/out/read.err" >&2; fail "extract"; }
    same=no
    for extracted in "$scratch"/debs/extracted/*.xml; do
        cmp -s "$extracted" "${documents[0]}" && same=yes
    done
    [ "$same" = yes ] || fail "no snapshot in the journal equals the kept document"
else
    fail "no document in /var/lib/zvtarnwick"
fi

echo "-- what changed between the two runs, by the installed list"
status=0
read_back diff >"$scratch/out/diff.out" 2>"$scratch/out/diff.err" || status=$?
[ "$status" -lt 16 ] || { cat "$scratch/out/diff.err" >&2; fail "diff ended with $status"; }
grep -q "what changes on every run" "$scratch/out/diff.err" && fail "diff does not find /etc/zovrent/drift-ignore.cfg"
grep -q "^ZVX_Process:" "$scratch/out/diff.out" && fail "diff reports the processes that the installed list leaves out"

echo "-- the unit's system call filter and socket families"
# Without systemd here, what the unit allows is checked against what the
# traced runs used.
syscalls() {
    systemd-analyze syscall-filter "$1" | sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' | tail -n +2 |
        while read -r name; do
            case "$name" in
            @*) syscalls "$name" ;;
            *) echo "$name" ;;
            esac
        done
}
# The calls of a list of names and groups.
expand_calls() {
    local name
    for name in "$@"; do
        case "$name" in
        @*) syscalls "$name" ;;
        *) echo "$name" ;;
        esac
    done | sort -u
}
# The first line allows its calls; a later one adds its calls, or takes
# them away when it starts with "~".
: >"$scratch/out/allowed-calls"
while read -r line; do
    case "$line" in
    "~"*)
        # shellcheck disable=SC2086 # the names are words
        expand_calls ${line#"~"} >"$scratch/out/filter-line"
        comm -23 "$scratch/out/allowed-calls" "$scratch/out/filter-line" >"$scratch/out/filter-sum"
        ;;
    *)
        # shellcheck disable=SC2086
        expand_calls $line | sort -u - "$scratch/out/allowed-calls" >"$scratch/out/filter-sum"
        ;;
    esac
    mv "$scratch/out/filter-sum" "$scratch/out/allowed-calls"
done < <(sed -n 's/^SystemCallFilter=//p' "$unit")
sed -E -n 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$scratch"/out/trace-* | sort -u >"$scratch/out/used-calls"
[ -s "$scratch/out/used-calls" ] || fail "the trace shows no system call"
denied="$(comm -23 "$scratch/out/used-calls" "$scratch/out/allowed-calls" | tr '\n' ' ')"
[ -z "$denied" ] || fail "SystemCallFilter= denies system calls of the runs: $denied"
sed -n 's/^RestrictAddressFamilies=//p' "$unit" | tr ' ' '\n' | sort -u >"$scratch/out/allowed-families"
cat "$scratch"/out/trace-* | grep -o 'socket(AF_[A-Z0-9]*' | sed 's/^socket(//' | sort -u >"$scratch/out/used-families"
denied="$(comm -23 "$scratch/out/used-families" "$scratch/out/allowed-families" | tr '\n' ' ')"
[ -z "$denied" ] || fail "RestrictAddressFamilies= denies socket families of the runs: $denied"

echo "-- upgrade over an edited class list"
printf 'ZVX_ComputerSystem\n' >"$r/etc/zovrent/ZvTarnwick.cfg"
mkdir "$scratch/repack"
dpkg-deb -R "$deb" "$scratch/repack/tree"
sed -i 's/^Version: .*/&+upgrade1/' "$scratch/repack/tree/DEBIAN/control"
dpkg-deb --root-owner-group -b "$scratch/repack/tree" "$scratch/debs/upgrade.deb" >/dev/null
in_root dpkg -i /mnt/upgrade.deb </dev/null >"$scratch/out/upgrade" 2>&1 ||
    { cat "$scratch/out/upgrade" >&2; fail "the upgrade"; }
in_root dpkg-query -W -f='${Version}' zvtarnwick | grep -q '+upgrade1$' || fail "the upgrade did not install"
[ "$(cat "$r/etc/zovrent/ZvTarnwick.cfg")" = ZVX_ComputerSystem ] || fail "the upgrade lost the edited class list"

echo "-- remove, then purge"
systemctl --root="$r" enable zvtarnwick.timer >/dev/null 2>&1 || fail "the timer cannot be enabled"
[ -L "$r/etc/systemd/system/timers.target.wants/zvtarnwick.timer" ] || fail "enabling made no link"
in_root dpkg --remove zvtarnwick >"$scratch/out/remove" 2>&1 || { cat "$scratch/out/remove" >&2; fail "dpkg --remove"; }
[ -f "$r/etc/zovrent/ZvTarnwick.cfg" ] || fail "remove took the class list"
[ -d "$r/var/log/wbem" ] || fail "remove took the log folder"
# The log folder holds the log, its previous generation and its lock.
: >"$r/var/log/wbem/ZvWBEMServer.lo_"
in_root dpkg --purge zvtarnwick >"$scratch/out/purge" 2>&1 || { cat "$scratch/out/purge" >&2; fail "dpkg --purge"; }
for gone in /var/log/wbem /var/lib/zvtarnwick /etc/zovrent/ZvTarnwick.cfg /etc/zovrent/wbem.reg /etc/zovrent/drift-ignore.cfg \
    /usr/bin/ZvTarnwick; do
    [ -e "$r$gone" ] && fail "the purge left $gone"
done
# Another program's log in the shared folder outlives a purge, and so does
# the folder: the package's purge script once more, without a second
# install.
mkdir "$r/var/log/wbem"
for name in ZvWBEMServer.log ZvWBEMServer.lo_ ZvWBEMServer.lock OtherServer.log; do
    : >"$r/var/log/wbem/$name"
done
cp "$scratch/repack/tree/DEBIAN/postrm" "$scratch/debs/postrm"
in_root sh /mnt/postrm purge >"$scratch/out/purge" 2>&1 || { cat "$scratch/out/purge" >&2; fail "postrm purge again"; }
[ "$(ls -A "$r/var/log/wbem" 2>&1)" = OtherServer.log ] || fail "the purge left in /var/log/wbem: $(ls -A "$r/var/log/wbem" 2>&1)"
rm -rf "$r/var/log/wbem"
# What the purge left is what the overlay still holds beyond the records of
# dpkg and the index that man-db's trigger rebuilds whenever manual pages
# come or go: files, links, and folders that the machine does not have.
leftovers="$(cd "$scratch/upper" && find . -mindepth 1 \( -path ./var/lib/dpkg -o -path ./var/log/dpkg.log -o -path ./var/cache/man \) -prune -o \
    \( -type f -o -type l \) -print -o -type d -print | while read -r path; do
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            [ -d "/$path" ] || echo "$path"
        else
            echo "$path"
        fi
    done)"
[ -z "$leftovers" ] || fail "the purge left: $(tr '\n' ' ' <<<"$leftovers")"

if [ "$failures" -ne 0 ]; then
    echo "package install test: $failures failed" >&2
    exit 1
fi
echo "package install test: passed"
