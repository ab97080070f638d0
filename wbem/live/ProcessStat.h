#pragma once
// The fields of proc/<pid>/stat that the process class reports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::wbem::live {

struct ProcessStat {
    std::uint64_t pid = 0;
    std::string command; // the name between the parentheses
    char state = '?';
    std::uint64_t parentPid = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t threads = 0;
    std::uint64_t startTicks = 0; // since boot
    std::uint64_t virtualBytes = 0;
    std::int64_t residentPages = 0;
};

// False when the line is not a complete stat line.
bool parseProcessStat(std::string_view line, ProcessStat& out);

// The CIM ExecutionState of a kernel state letter.
std::uint16_t executionState(char state);

} // namespace zv::wbem::live
