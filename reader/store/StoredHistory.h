#pragma once
// The history as a reader gets it back from a store: its hosts, their
// snapshots, and what changed from one snapshot of a host to a later one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/values/SnapshotRow.h"
#include "reader/values/TypedValue.h"

namespace zv::reader::store {

// A host with at least one snapshot in its history.
struct StoredHost {
    std::int64_t hostId = 0;
    values::HostKey host;
};

// Where a snapshot stands in its host's history: its time, and among
// snapshots of the same time its id.
struct HistoryPlace {
    std::int64_t takenAt = std::numeric_limits<std::int64_t>::max();
    std::int64_t snapshotId = std::numeric_limits<std::int64_t>::max();
    auto operator<=>(const HistoryPlace&) const = default;
};

// A snapshot of a host's history (one that load kept with its values).
struct StoredSnapshot {
    std::int64_t snapshotId = 0;
    std::int64_t hostId = 0;
    values::SnapshotRow row; // host, run id, time, failed classes, source; no figures
    HistoryPlace place() const { return {row.takenAt, snapshotId}; }
};

// Which snapshots of hosts a reader asks for.
struct SnapshotWindow {
    std::vector<std::int64_t> hostIds;
    std::optional<std::int64_t> since; // taken at or after, microseconds since 1970 UTC
    std::optional<std::int64_t> until; // taken at or before
    HistoryPlace upTo;                 // at or before this place in the host's history
    std::size_t newest = 0;            // only each host's newest so many of them; 0: all
};

// An instance of a host's history.
struct StoredInstance {
    std::int64_t instanceId = 0;
    std::u16string className; // as first written
    std::u16string classKey;  // folded
    std::u16string path;      // empty for a keyless one
    std::u16string identity;  // values::InstanceIdentity::key
};

// A property's value as of a snapshot: its newest value row there.
struct StoredProperty {
    std::u16string propertyKey; // folded
    std::u16string property;    // as written in that row
    std::u16string type;
    bool array = false;
    values::TypedValue value; // as the columns hold it (valueFromColumns)
};

// What a host's history says changed from one of its snapshots to a later
// one.
struct HistoryStep {
    // An instance that stands in one of the two snapshots only, with each of
    // its properties as of the snapshot it stands in.
    struct Standing {
        StoredInstance instance;
        bool inNewer = false; // appeared; else disappeared
        std::vector<StoredProperty> properties;
    };
    // A property with a value row after the older snapshot, up to the newer
    // one, of an instance that stands in both: its value as of each.
    struct Touched {
        std::size_t instance = 0; // in `instances`
        std::optional<StoredProperty> before; // none: no row as of the older one
        StoredProperty after;
    };
    std::vector<Standing> standing;
    std::vector<StoredInstance> instances;
    std::vector<Touched> touched;

    void clear() {
        standing.clear();
        instances.clear();
        touched.clear();
    }
};

// Whether the instances of a class are left out of a step: their values
// need not be read.
using SkipsClass = std::function<bool(std::u16string_view className)>;

} // namespace zv::reader::store
