#pragma once
// Machine-wide figures of /proc shared by the operating system and the
// process classes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

// The "btime" line of proc/stat: seconds since 1970 UTC.
std::optional<std::int64_t> bootTime(const LiveSources& sources);

// The numeric entries of proc, counted without keeping them.
std::optional<std::uint64_t> countProcesses(const LiveSources& sources);

bool isProcessId(std::string_view name);

// Values of proc/meminfo in KiB.
struct MemoryInfo {
    std::optional<std::uint64_t> memTotal;
    std::optional<std::uint64_t> memAvailable;
    std::optional<std::uint64_t> swapTotal;
    std::optional<std::uint64_t> swapFree;
};
MemoryInfo readMemoryInfo(const LiveSources& sources);

} // namespace zv::wbem::live
