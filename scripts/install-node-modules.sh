#!/usr/bin/env bash
# Installs the npm packages of the report's browser tests (puppeteer-core,
# axe-core; tests/browser/package.json, versions pinned by its lock file)
# into BUILD/node with `npm ci`, once per lock file. puppeteer-core drives
# Debian's chromium-headless-shell and downloads no browser of its own.
# Without npm it says so and leaves the tests to skip.
# Usage: install-node-modules.sh BUILD
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: install-node-modules.sh BUILD}"
from="$root/tests/browser"
to="$build/node"
if ! command -v npm >/dev/null; then
    echo "install-node-modules: npm is not installed (scripts/install-deps.sh report); the browser tests will skip" >&2
    exit 0
fi
stamp="$to/node_modules/.zv-lock"
if [ -f "$stamp" ] && cmp -s "$stamp" "$from/package-lock.json"; then
    exit 0
fi
mkdir -p "$to"
cp "$from/package.json" "$from/package-lock.json" "$to/"
export PUPPETEER_SKIP_DOWNLOAD=1
# Node trusts only the certificates it was built with; the registry is
# reached with the system's too, as apt reaches its mirrors.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
(cd "$to" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
cp "$from/package-lock.json" "$stamp"
