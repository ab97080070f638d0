#pragma once
// A fleet of hosts as the program would capture them, made up: each
// snapshot a document of ZVX_ComputerSystem, ZVX_OperatingSystem, file
// systems and packages, delivered as journal entries at a time of the
// test's choosing, in one export stream for load.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::test {

struct FleetPackage {
    std::string name;
    std::string version;
    std::string description = "a package of the fleet";
};

struct FleetFileSystem {
    std::string mountPoint;
    std::uint64_t size = 0;
    std::uint64_t available = 0;
};

// One snapshot of one host. Texts are as the host would give them; the
// document escapes them.
struct FleetSnapshot {
    std::string host;
    std::string machineId; // 32 hexadecimal digits
    std::uint64_t takenAt = 0; // microseconds since 1970
    std::string os = "Debian GNU/Linux 12 (bookworm)";
    int zoneMinutes = 60;
    std::vector<FleetPackage> packages;
    std::vector<FleetFileSystem> fileSystems;
};

// The document of a snapshot.
std::string fleetDocument(const FleetSnapshot& snapshot);

// The export stream of the snapshots' deliveries, a run id each.
std::string fleetStream(const std::vector<FleetSnapshot>& snapshots);

// Text escaped for a document's value.
std::string xmlEscaped(const std::string& text);

} // namespace zv::test
