#!/usr/bin/env bash
# node-exporter's textfile collector serving WORK/textfile on a loopback
# port, and a prometheus of its own (configuration and data in WORK)
# scraping it every second with the rules of RULES, their `for:` cut to a
# second. Prints the collector's node_textfile_scrape_error line, then
# "firing HOST" for each host the stale-host alert fires for, once it
# fires (or after 60 s). Both servers end with the script.
# Usage: prometheus-alert.sh WORK RULES
set -euo pipefail
work="$1"
rules="$2"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT

promtool check rules "$rules" >/dev/null
sed 's/^\( *for:\).*/\1 1s/' "$rules" >"$work/rules.yml"
promtool check rules "$work/rules.yml" >/dev/null

# Two free loopback ports.
read -r exporter_port prometheus_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$work/textfile" >"$work/exporter.log" 2>&1 &
pids+=($!)
served=""
for _ in $(seq 1 100); do
    served="$(curl -sf "http://127.0.0.1:$exporter_port/metrics" || true)"
    grep -q '^zvtarnwick_hosts ' <<<"$served" && break
    sleep 0.2
done
grep '^node_textfile_scrape_error' <<<"$served" || { cat "$work/exporter.log" >&2; exit 1; }

cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $work/rules.yml
scrape_configs:
  - job_name: zvtarnwick
    static_configs:
      - targets: ["127.0.0.1:$exporter_port"]
CONFIG
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
    --web.listen-address="127.0.0.1:$prometheus_port" >"$work/prometheus.log" 2>&1 &
pids+=($!)

firing() {
    curl -sf "http://127.0.0.1:$prometheus_port/api/v1/alerts" 2>/dev/null | python3 -c '
import json, sys
for a in json.load(sys.stdin)["data"]["alerts"]:
    if a["labels"]["alertname"] == "ZvTarnwickSnapshotMissing" and a["state"] == "firing":
        print("firing " + a["labels"]["host"])' 2>/dev/null || true
}
answer=""
for _ in $(seq 1 300); do
    answer="$(firing)"
    [ -n "$answer" ] && break
    sleep 0.2
done
[ -n "$answer" ] || tail -n 20 "$work/prometheus.log" >&2
# A few evaluations more: the others stay quiet.
sleep 2
firing
