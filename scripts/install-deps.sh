#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need; with
# the names of lists in scripts/packages (fresh-machine, ...), only those.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lists=("$here"/packages/*.txt)
if [ "$#" -gt 0 ]; then
    lists=()
    for name in "$@"; do
        [ -f "$here/packages/$name.txt" ] || { echo "install-deps: no list scripts/packages/$name.txt" >&2; exit 2; }
        lists+=("$here/packages/$name.txt")
    done
fi
mapfile -t packages < <(cat "${lists[@]}" | sed -e 's/#.*//' -e '/^[[:space:]]*$/d' | sort -u)
# Debian's npm goes with Debian's nodejs; a Node.js from elsewhere brings
# its own npm and refuses Debian's.
if printf '%s\n' "${packages[@]}" | grep -qx nodejs && ! command -v npm >/dev/null; then
    packages+=(npm)
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update -qq
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
# The default folder of the diagnostic log belongs to the installation.
[ "$#" -gt 0 ] || mkdir -p /var/log/wbem
