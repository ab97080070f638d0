#pragma once
// What the fleet's report and metrics ask of a database that load wrote,
// the same questions of SQLite (SqliteFleet) and of ClickHouse
// (ClickHouseFleet): each host's newest snapshot, the changes, a host's
// current values and history, the packages. Times are microseconds since
// 1970 UTC; texts are UTF-8 as the database holds them.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv::reader::store {

// A host with its newest snapshot in the history.
struct FleetHost {
    std::int64_t hostId = 0;
    std::string name;
    std::string machineId;
    std::int64_t takenAt = 0;
    std::string runId;
    std::string os;                   // ZVX_OperatingSystem.Caption, else its Name; empty without one
    std::optional<int> zoneMinutes;   // ZVX_OperatingSystem.CurrentTimeZone: east of UTC
};

// Changes (of values, and instances added or removed) of one host on one
// UTC day (days since 1970), and how many of them are newer than the two
// bounds the question named.
struct FleetChangeCount {
    std::int64_t hostId = 0;
    std::int64_t day = 0;
    std::int64_t count = 0;
    std::int64_t sinceDay = 0;  // at or after the day bound
    std::int64_t sinceWeek = 0; // at or after the week bound
};

enum class ChangeKind { Added, Removed, Changed };

// One change of a host, as the views changes and instance_changes hold it.
struct FleetChange {
    std::int64_t takenAt = 0;
    ChangeKind kind = ChangeKind::Changed;
    std::string className;
    std::string path;
    std::string property;               // Changed only
    std::optional<std::string> oldValue; // Changed only; absent: NULL
    std::optional<std::string> newValue;
};

// A current value of one of a host's instances, shown as text: integers
// and reals printed, booleans true or false, datetimes and intervals as
// the document's text, arrays as JSON.
struct FleetValue {
    std::int64_t instanceId = 0;
    std::string className;
    std::string path;
    std::string property;
    std::optional<std::string> value; // absent: the property has no value
};

// A file system's free space as of a snapshot where it stood so.
struct FleetSpacePoint {
    std::int64_t instanceId = 0;
    std::string name; // its mount point
    std::int64_t takenAt = 0;
    std::optional<std::int64_t> availableBytes;
};

// A package that a host's newest snapshot has, with its version.
struct FleetPackage {
    std::string name;
    std::string version;
    std::string versionKey; // orders the versions as dpkg does
    std::int64_t hostId = 0;
};

// What the loads left outside the history.
struct FleetDeliveries {
    std::int64_t incomplete = 0; // deliveries whose records are not all there yet
    std::int64_t setAside = 0;   // snapshots older than their host's newest when loaded, kept without values
};

template <class T>
using FleetRows = std::function<void(const T&)>;

// Every question fails with false and error() saying why.
template <class F>
concept FleetReading = requires(F f, std::vector<FleetHost>& hosts, std::int64_t t, std::int64_t id,
                                FleetDeliveries& deliveries) {
    // Hosts with a snapshot in the history, by name and machine id.
    { f.hosts(hosts) } -> std::same_as<bool>;
    // Counts of changes at or after `since`, by host and day; the two
    // bounds of sinceDay and sinceWeek.
    { f.changeCounts(t, t, t, FleetRows<FleetChangeCount>{}) } -> std::same_as<bool>;
    // A host's changes, newest first.
    { f.hostChanges(id, FleetRows<FleetChange>{}) } -> std::same_as<bool>;
    // A host's current values, by class, instance and property.
    { f.hostValues(id, FleetRows<FleetValue>{}) } -> std::same_as<bool>;
    // The free space of a host's file systems, by file system and time.
    { f.freeSpace(id, FleetRows<FleetSpacePoint>{}) } -> std::same_as<bool>;
    // Every package of the hosts' newest snapshots.
    { f.packages(FleetRows<FleetPackage>{}) } -> std::same_as<bool>;
    { f.deliveries(deliveries) } -> std::same_as<bool>;
    { f.error() } -> std::convertible_to<std::string>;
};

} // namespace zv::reader::store
