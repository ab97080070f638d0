#!/usr/bin/env bash
# Reading the records back must stay a small part of the delivery.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bash "$root/scripts/bench-confirm.sh"
