#!/usr/bin/env bash
# Installs, builds and passes the whole test suite: the unit, component and
# end-to-end tests under the sanitizers, the Windows compile of the core,
# and every further check in scripts/ci-steps.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
bash "$root/scripts/build.sh" sanitize
bash "$root/scripts/check-portable.sh"
bash "$root/scripts/run-tests.sh" "$root/build/sanitize"
for step in "$root"/scripts/ci-steps/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step")"
    bash "$step"
done
