#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t packages < <(cat "$here"/packages/*.txt | sed -e 's/#.*//' -e '/^[[:space:]]*$/d' | sort -u)
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update -qq
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
# The default folder of the diagnostic log belongs to the installation.
mkdir -p /var/log/wbem
