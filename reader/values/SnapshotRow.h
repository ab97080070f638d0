#pragma once
// What a snapshot is, wherever it came from: its host, its run and its
// time, and the figures its source gives.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::reader::values {

// A host is its name and its machine id together: two clones of one image
// share a machine id, two machines may share a name.
struct HostKey {
    std::u16string name;
    std::u16string machineId;
};

// One per delivery or document.
struct SnapshotRow {
    HostKey host;
    std::u16string runId;  // with the host, what makes a snapshot the same one at a later load
    std::int64_t takenAt = 0; // microseconds since 1970 UTC
    int utcOffsetMinutes = 0; // of the host's clock then, east of UTC: its own time is takenAt shifted by it
    std::int64_t queries = -1; // -1 where the source does not say
    std::int64_t instances = -1;
    std::int64_t properties = -1;
    std::vector<std::u16string> failedClasses;
    std::u16string source; // where it came from: the journal file or the document file
};

} // namespace zv::reader::values
