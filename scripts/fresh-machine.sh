#!/usr/bin/env bash
# The README's two commands on a fresh machine: a minimal Debian 12 root
# bootstrapped from this machine's own apt sources, made to look like a
# machine (/ a mount point, proc, sys with cgroup2, dev, a tmpfs /run and a
# tmpfs /tmp), with the tree copied in without .git and ../shared beside it.
# Both commands are read from README.md and run there as written; the check
# fails (exit code 1) when either fails, and exits with 3 when no fresh root
# can be made here (not root, no bookworm source, debootstrap failed), so
# that the test command can run the suite on this machine instead. Inside,
# ZV_IN_FRESH_MACHINE=1 keeps the test command from starting this check
# again.
set -euo pipefail
if [ "${ZV_IN_FRESH_MACHINE:-}" = 1 ]; then
    echo "fresh-machine check skipped (ZV_IN_FRESH_MACHINE=1)"
    exit 0
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/fresh-machine"
fresh="$work/root"
log="$root/build/fresh-machine.log"

fail() {
    echo "fresh-machine check: $*" >&2
    exit 1
}
# No fresh root here: not a failure of the project.
unavailable() {
    echo "fresh-machine check: unavailable: $*" >&2
    exit 3
}

# The two commands: the first lines of the first two ```sh blocks of the
# Commands section.
readme_commands() {
    awk '/^## / { inside = ($0 ~ /^## Commands/); next }
         inside && /^```sh( |$)/ { block = 1; next }
         block { block = 0; print; if (++n == 2) exit }' "$root/README.md"
}

# The first URI that serves bookworm, and every deb line of the bookworm
# suites for the fresh root's own sources.
apt_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk '$1 == "deb" {
                 i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 uri = $i; suite = $(i + 1); comps = ""
                 for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps " " $j
                 if (suite ~ /^bookworm/) print "deb " uri " " suite comps
             }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'function flush() {
                 if (types ~ /(^| )deb( |$)/ && enabled != "no")
                     for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++)
                         if (suites[s] ~ /^bookworm/) print "deb " uris[u] " " suites[s] comps
                 types = ""; enabled = ""; comps = ""; nu = 0; ns = 0
             }
             /^[ \t]*#/ { next }
             /^[ \t]*$/ { flush(); next }
             { key = tolower($1); sub(/:$/, "", key) }
             key == "types" { types = ""; for (i = 2; i <= NF; i++) types = types " " $i; types = types " " }
             key == "uris" { for (i = 2; i <= NF; i++) uris[++nu] = $i }
             key == "suites" { for (i = 2; i <= NF; i++) suites[++ns] = $i }
             key == "components" { for (i = 2; i <= NF; i++) comps = comps " " $i }
             key == "enabled" { enabled = tolower($2) }
             END { flush() }' "$file"
    done
}

# Everything below the fresh root that is mounted, deepest first.
mounts_below() {
    findmnt -rn -o TARGET | awk -v top="$fresh" 'index($0, top) == 1' | sort -r
}

# Processes whose root is the fresh root: nothing may outlive the check.
end_processes() {
    local signal pid
    for signal in TERM KILL; do
        for pid in /proc/[0-9]*; do
            [ "$(readlink "$pid/root" 2>/dev/null)" = "$fresh" ] && kill "-$signal" "${pid#/proc/}" 2>/dev/null
        done
        sleep 1
    done
    return 0
}

unmount_all() {
    local target
    end_processes
    while read -r target; do
        [ -n "$target" ] || continue
        umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
    done < <(mounts_below)
}

# The part that mounts runs in a mount namespace of its own: the machine
# never sees those mounts, even if this script is killed outright.
if [ "${1:-}" = "--inside" ]; then
    mirror="$2"
    commands_file="$3"
    trap unmount_all EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    started=$SECONDS
    debootstrap --variant=minbase bookworm "$fresh" "$mirror" >>"$log" 2>&1 ||
        unavailable "debootstrap from $mirror failed (log: $log)"
    echo "debootstrap: $((SECONDS - started)) s"
    cp "$work/sources.list" "$fresh/etc/apt/sources.list"
    cp /etc/resolv.conf "$fresh/etc/resolv.conf"
    # The certificates this machine adds to the system's (a network that
    # inspects TLS signs with its own): the root's ca-certificates takes
    # them in when it is installed, as it would on a machine of this site.
    if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
        mkdir -p "$fresh/usr/local/share/ca-certificates"
        cp /usr/local/share/ca-certificates/*.crt "$fresh/usr/local/share/ca-certificates/"
        if [ -x "$fresh/usr/sbin/update-ca-certificates" ]; then
            chroot "$fresh" /usr/sbin/update-ca-certificates >>"$log" 2>&1
        fi
    fi

    mount --bind "$fresh" "$fresh"
    mount -t proc proc "$fresh/proc"
    mount -t sysfs sysfs "$fresh/sys"
    mount -t cgroup2 cgroup2 "$fresh/sys/fs/cgroup"
    mount --rbind /dev "$fresh/dev"
    mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$fresh/run"
    mkdir -m 1777 "$fresh/run/lock"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$fresh/tmp"

    mkdir -p "$fresh/root/work/ZvTarnwick"
    tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./out --exclude=./compile_commands.json -cf - . |
        tar -C "$fresh/root/work/ZvTarnwick" -xf -
    # Its contents, so that a ../shared that is a link still arrives whole.
    mkdir -p "$fresh/root/work/shared"
    cp -a "$root/../shared/." "$fresh/root/work/shared/"

    n=0
    while IFS= read -r command; do
        n=$((n + 1))
        echo "command $n: $command"
        started=$SECONDS
        logged="$(stat -c %s "$log")"
        # A command that hangs fails the check inside the CI limit.
        if ! timeout -k 30 80m chroot "$fresh" /usr/bin/env -i HOME=/root TERM=dumb ZV_IN_FRESH_MACHINE=1 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            /bin/bash -c "cd /root/work/ZvTarnwick && $command" </dev/null >>"$log" 2>&1; then
            tail -n 40 "$log" >&2
            fail "command $n failed after $((SECONDS - started)) s: $command (log: $log)"
        fi
        echo "command $n: passed in $((SECONDS - started)) s"
        # What the test runners said there, and the test command's own
        # table of its steps.
        tail -c +"$((logged + 1))" "$log" | grep -a -E '^[0-9]+% tests passed|^\[  PASSED  \]' | sed 's/^/    /' || true
        tail -c +"$((logged + 1))" "$log" | awk '/^== time of each step$/ { shown = ""; inside = 1 }
            inside { shown = shown $0 "\n" } END { printf "%s", shown }' | sed 's/^/    /'

    done <"$commands_file"
    exit 0
fi

mapfile -t commands < <(readme_commands)
[ "${#commands[@]}" -eq 2 ] || fail "README.md does not give two commands under '## Commands'"
mapfile -t sources < <(apt_sources | awk '!seen[$0]++')
[ "${#sources[@]}" -gt 0 ] || unavailable "no bookworm entry in /etc/apt/sources.list or /etc/apt/sources.list.d"
mirror="$(awk '$3 == "bookworm" { print $2; exit }' <<<"$(printf '%s\n' "${sources[@]}")")"
[ -n "$mirror" ] || unavailable "no apt source serves the suite bookworm"
[ "$(id -u)" -eq 0 ] || unavailable "it needs root"
command -v debootstrap >/dev/null || unavailable "debootstrap is not installed"
[ -d "$root/../shared" ] || fail "../shared is not beside the checkout"

cleanup() {
    # The namespace is gone with its last process; nothing must be mounted
    # here before the folder goes (never delete through a mounted /dev).
    end_processes
    if [ -n "$(mounts_below)" ]; then
        echo "fresh-machine check: mounts left below $fresh, not removing it:" >&2
        mounts_below >&2
        exit 1
    fi
    rm -rf --one-file-system "$work"
}
unmount_stale() {
    unmount_all
    cleanup
}
# A root left by an interrupted run goes first.
[ -e "$work" ] && unmount_stale
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
mkdir -p "$work"
: >"$log"
printf '%s\n' "${sources[@]}" >"$work/sources.list"
printf '%s\n' "${commands[@]}" >"$work/commands"

echo "fresh machine from $mirror ($(nproc) processors), log in $log"
started=$SECONDS
unshare --mount --propagation private bash "$0" --inside "$mirror" "$work/commands"
echo "fresh-machine check passed in $((SECONDS - started)) s"
