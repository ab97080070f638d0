#!/usr/bin/env bash
# The Debian package: lintian finds no error in it, systemd accepts its
# units, its manual pages render without a warning, and in a throwaway copy
# of this machine it installs, delivers a snapshot as its service would,
# keeps an edited class list over an upgrade and leaves nothing of its own
# behind when purged; booted in another copy under a real systemd, its
# service runs with the least privilege its unit grants.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
deb="$(bash "$root/scripts/build.sh" deb | tail -n 1)"
work="$(mktemp -d -t zv-package.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Lintian refuses to be quiet about running as root; that line is no finding.
lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' >"$work/lintian" || true
cat "$work/lintian"
if grep -q '^E: ' "$work/lintian"; then
    echo "lintian reports errors" >&2
    exit 1
fi

dpkg-deb -x "$deb" "$work/tree"
units=()
for unit in "$work"/tree/lib/systemd/system/zvtarnwick.*; do
    units+=("${unit#"$work/tree"}")
done
[ "${#units[@]}" -eq 2 ] || { echo "the package holds ${#units[@]} units, not 2" >&2; exit 1; }
# The collector's example units, verified where a user copies them.
for unit in "$work"/tree/usr/share/doc/zvtarnwick/examples/systemd/*; do
    install -D -m 0644 "$unit" "$work/tree/etc/systemd/system/$(basename "$unit")"
    units+=("/etc/systemd/system/$(basename "$unit")")
done
# The targets the units hang on come with systemd, and the manual page
# that they name from the package.
cp -an /lib/systemd/system/. "$work/tree/lib/systemd/system/"
if ! MANPATH="$work/tree/usr/share/man" SYSTEMD_LOG_LEVEL=notice \
    systemd-analyze verify --root="$work/tree" "${units[@]}" 2>"$work/verify"; then
    cat "$work/verify" >&2
    echo "systemd-analyze verify rejects the units" >&2
    exit 1
fi
if [ -s "$work/verify" ]; then
    cat "$work/verify" >&2
    echo "systemd-analyze verify warns about the units" >&2
    exit 1
fi

for page in "$work"/tree/usr/share/man/man1/*.1.gz; do
    if zcat "$page" | groff -ww -man -Tutf8 -z 2>&1 | grep .; then
        echo "groff warns about $(basename "$page")" >&2
        exit 1
    fi
done

bash "$root/scripts/with-test-journal.sh" bash "$root/scripts/package-install-test.sh" "$deb"
# systemd-nspawn needs no systemd as the machine's first process.
bash "$root/scripts/package-unit-test.sh" "$deb"
