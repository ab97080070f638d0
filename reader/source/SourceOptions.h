#pragma once
// Where deliveries are read from, and the filters that select them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/DocumentParser.h"

namespace zv::reader {

// Documents: files that mode "file" wrote, not deliveries.
enum class SourceKind { Local, Directory, Files, Stream, Documents };

struct SourceOptions {
    SourceKind source = SourceKind::Local;
    std::string directory;
    std::vector<std::string> files;
    // Each kind given more than once selects any of its values.
    std::vector<std::string> hosts; // the raw _HOSTNAME or its shown form
    std::vector<std::string> runIds;
    std::optional<std::int64_t> since; // microseconds since 1970
    std::optional<std::int64_t> until;
    bool completeOnly = false; // --complete
    // Only records of this account's tool count as deliveries.
    std::uint32_t uid = 0;
    // --document files, and the machine they come from.
    std::vector<std::string> documents;
    std::string machineId;
    // What one snapshot may cost; one that costs more is set aside.
    document::DocumentLimits limits;
    // Threads that inflate and parse deliveries (--jobs); 0: one per
    // processor the process may use.
    std::size_t jobs = 0;
};

} // namespace zv::reader
