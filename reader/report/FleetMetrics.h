#pragma once
// The fleet in Prometheus' text format (version 0.0.4), as node-exporter's
// textfile collector reads it: HELP and TYPE before each metric, label
// values through the one label escaper, no timestamps.

#include <cstdint>
#include <string>
#include <vector>

#include "reader/store/FleetReading.h"

namespace zv::reader::report {

struct HostMetrics {
    const store::FleetHost* host = nullptr;
    std::int64_t changesDay = 0;
};

std::string fleetMetrics(const std::vector<HostMetrics>& hosts, const store::FleetDeliveries& deliveries);

} // namespace zv::reader::report
