/*
 * Writes the fleet's figures as one Prometheus text, every metric a gauge. For each metric, head
 * writes the HELP and TYPE lines and the samples follow: one line for a fleet-wide count, or one
 * line per host with the labels from hostLabels.
 */
#include "reader/report/FleetMetrics.h"

#include <cstdio>

#include "reader/report/Escape.h"

namespace zv::reader::report {

namespace {

// The name and help go out unescaped, so they must hold no line feed or backslash.
void head(std::string& out, const char* name, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " gauge\n";
}

void hostLabels(std::string& out, const store::FleetHost& h) {
    out += "{host=\"";
    appendLabelValue(out, h.name);
    out += "\",machine_id=\"";
    appendLabelValue(out, h.machineId);
    out += "\"}";
}

std::string seconds(std::int64_t microseconds) {
    char text[48];
    const bool negative = microseconds < 0;
    // Negated as unsigned because the lowest int64 has no positive counterpart. The sign is kept
    // apart so that -500000 gives -0.500000 and does not lose it.
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(microseconds) : static_cast<std::uint64_t>(microseconds);
    std::snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "", static_cast<unsigned long long>(m / 1000000),
                  static_cast<unsigned long long>(m % 1000000));
    return text;
}

} // namespace

std::string fleetMetrics(const std::vector<HostMetrics>& hosts, const store::FleetDeliveries& deliveries) {
    std::string out;
    head(out, "zvtarnwick_hosts", "Hosts with a snapshot in the history.");
    out += "zvtarnwick_hosts " + std::to_string(hosts.size()) + "\n";
    head(out, "zvtarnwick_last_snapshot_timestamp_seconds",
         "The time of the host's latest complete snapshot in the history, in seconds since 1970.");
    // The hosts are walked once per metric, as the format wants all samples of a metric in one
    // group under its head. The host pointer is followed without a test and must be set.
    for (const HostMetrics& h : hosts) {
        out += "zvtarnwick_last_snapshot_timestamp_seconds";
        hostLabels(out, *h.host);
        out += ' ' + seconds(h.host->takenAt) + "\n";
    }
    head(out, "zvtarnwick_changes_last_day",
         "Values of the host that changed and instances that appeared or were removed in the last 24 hours.");
    for (const HostMetrics& h : hosts) {
        out += "zvtarnwick_changes_last_day";
        hostLabels(out, *h.host);
        out += ' ' + std::to_string(h.changesDay) + "\n";
    }
    head(out, "zvtarnwick_incomplete_deliveries", "Deliveries whose records are not all loaded yet.");
    out += "zvtarnwick_incomplete_deliveries " + std::to_string(deliveries.incomplete) + "\n";
    head(out, "zvtarnwick_set_aside_snapshots",
         "Snapshots older than their host's newest when they were loaded, kept without their values.");
    out += "zvtarnwick_set_aside_snapshots " + std::to_string(deliveries.setAside) + "\n";
    return out;
}

} // namespace zv::reader::report
