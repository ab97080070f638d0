#pragma once
// The fleet of the report's and the metrics' tests: three fresh hosts
// over three days (one named and holding a package as markup would be),
// one host whose last snapshot is five days old, and what each must show.

#include <cstdint>
#include <string>
#include <vector>

#include "reader/SyntheticFleet.h"

namespace zv::test {

// A host name and a value that would run script if they became markup.
inline const std::string kHostileText = "<img src=x onerror=alert(1)>";

struct ReportFleet {
    std::vector<FleetSnapshot> snapshots;
    std::vector<std::string> fresh; // host names
    std::vector<std::string> stale;
    std::string package;            // one that two hosts run in two versions
};

// Snapshots up to `now` (microseconds since 1970).
ReportFleet reportFleet(std::uint64_t now);

// Microseconds since 1970.
std::uint64_t nowMicroseconds();

} // namespace zv::test
