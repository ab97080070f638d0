# Sourced by the package tests, in a mount namespace of their own: a
# throwaway copy of this machine, an overlay of / whose changes live in a
# tmpfs, in which the package can be installed. The machine never changes.
#
# package_root SCRATCH PACKAGE.deb mounts the copy at SCRATCH/root with the
# machine's /proc, /sys and /dev bound in and the .deb in its /mnt; it sets
# r (the copy's root) and package (the .deb's path in the copy) and leaves
# SCRATCH/out for the test's files. in_root runs a command in the copy;
# fail counts a failed check in failures.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

package_root() {
    local scratch="$1" deb="$2" api
    mount -t tmpfs -o size=2g zv-package-test "$scratch"
    mkdir "$scratch"/upper "$scratch"/work "$scratch"/root "$scratch"/debs "$scratch"/out
    mount -t overlay zv-package-test -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root"
    r="$scratch/root"
    for api in proc sys dev; do
        mount --rbind "/$api" "$r/$api"
    done
    # The machine's journal files are not seen.
    if [ -d "$r/var/log/journal" ]; then
        mount -t tmpfs zv-package-test "$r/var/log/journal"
    fi
    # The copy starts as a machine that never had the package: what this one
    # keeps in the package's folders is not seen.
    rm -rf "$r/var/log/wbem" "$r/var/lib/zvtarnwick" "$r/etc/zovrent" "$r"/run/lock/Global_*
    cp "$deb" "$scratch/debs/"
    mount --bind "$scratch/debs" "$r/mnt"
    package="/mnt/$(basename "$deb")"
}

in_root() {
    chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"
}
