#pragma once
// Where the live classes read the machine from. Production uses the defaults;
// tests point the roots at a fixture tree and replace the machine calls.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MachineInfo.h"

namespace zv::wbem::live {

struct LiveMachine {
    bool (*kernelIdentity)(platform::KernelIdentity&) = platform::kernelIdentity;
    bool (*hostName)(std::string&) = platform::hostName;
    bool (*fileSystemStats)(const std::string&, platform::FileSystemStats&) = platform::fileSystemStats;
    std::uint64_t (*pageSize)() = platform::pageSize;
    std::uint64_t (*clockTicksPerSecond)() = platform::clockTicksPerSecond;
    bool (*wallClock)(platform::WallClock&) = platform::wallClock;
    bool (*localCalendar)(std::int64_t, platform::CalendarTime&) = platform::localCalendar;
    bool (*interfaceAddresses)(std::vector<platform::InterfaceAddress>&) = platform::interfaceAddresses;
};

struct LiveSources {
    std::filesystem::path proc{"/proc"};
    std::filesystem::path sys{"/sys"};
    std::filesystem::path etc{"/etc"};
    std::filesystem::path usr{"/usr"}; // os-release falls back to usr/lib
    std::filesystem::path dpkg{"/var/lib/dpkg"};
    LiveMachine machine;
};

} // namespace zv::wbem::live
