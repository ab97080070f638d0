#pragma once
// Machine facts that need a system call rather than a file read: kernel
// identity, host name, file-system usage, clock and interface addresses.
// Text is handed out as the system gives it (UTF-8 bytes). Linux only (the
// live classes of the embedded service): a POSIX half, no Windows one.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::platform {

struct KernelIdentity {
    std::string sysName; // "Linux"
    std::string release; // "6.1.0-18-amd64"
    std::string version; // the build line
    std::string machine; // "x86_64"
};
bool kernelIdentity(KernelIdentity& out);

// The full host name; false when it cannot be read.
bool hostName(std::string& out);

struct FileSystemStats {
    std::uint64_t blockSize = 0;    // preferred I/O block size
    std::uint64_t fragmentSize = 0; // unit of the block counts
    std::uint64_t totalBlocks = 0;
    std::uint64_t availableBlocks = 0; // free for unprivileged users
    std::uint64_t totalFiles = 0;
    std::uint64_t freeFiles = 0;
    std::uint64_t maxNameLength = 0;
    bool readOnly = false;
};
bool fileSystemStats(const std::string& path, FileSystemStats& out);

// 0 when unknown.
std::uint64_t pageSize();
std::uint64_t clockTicksPerSecond();

struct WallClock {
    std::int64_t unixSeconds = 0;
    std::int32_t microseconds = 0;
};
bool wallClock(WallClock& out);

struct CalendarTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int utcOffsetMinutes = 0; // east of UTC, in effect at that time
};
// The local calendar time of a moment given in seconds since 1970 UTC.
bool localCalendar(std::int64_t unixSeconds, CalendarTime& out);

struct InterfaceAddress {
    std::string interfaceName;
    std::string address; // numeric text: "192.0.2.1", "fe80::1"
};
// IPv4 and IPv6 addresses of every interface, in the system's order.
bool interfaceAddresses(std::vector<InterfaceAddress>& out);

} // namespace zv::platform
