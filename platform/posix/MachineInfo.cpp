/*
 * Answers questions about the machine by asking the kernel and the C library directly. Each
 * function stands alone and keeps nothing between calls. Those that return bool fill the caller's
 * output only after the system call has succeeded, so a false leaves it as it was; the exception
 * is an empty host name, which is stored and still reported as false. The page size and clock tick
 * queries report failure as 0.
 */
#include "platform/MachineInfo.h"

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <memory>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zv::platform {

bool kernelIdentity(KernelIdentity& out) {
    utsname u{};
    if (::uname(&u) != 0)
        return false;
    out.sysName = u.sysname;
    out.release = u.release;
    out.version = u.version;
    out.machine = u.machine;
    return true;
}

bool hostName(std::string& out) {
    char buffer[HOST_NAME_MAX + 1] = {};
    // One byte of the zeroed buffer is held back, so the name ends in a zero even if gethostname
    // cuts it short.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    out = buffer;
    return !out.empty();
}

bool fileSystemStats(const std::string& path, FileSystemStats& out) {
    struct statvfs s{};
    if (::statvfs(path.c_str(), &s) != 0)
        return false;
    out.blockSize = s.f_bsize;
    // The block counts below are in fragment units, so 1000 blocks of 4096 bytes make 4,096,000
    // bytes; a file system that reports no fragment size falls back to its block size.
    out.fragmentSize = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
    out.totalBlocks = s.f_blocks;
    out.availableBlocks = s.f_bavail;
    out.totalFiles = s.f_files;
    out.freeFiles = s.f_ffree;
    out.maxNameLength = s.f_namemax;
    out.readOnly = (s.f_flag & ST_RDONLY) != 0;
    return true;
}

std::uint64_t pageSize() {
    const long n = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, which the cast alone would turn into an enormous size.
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::uint64_t clockTicksPerSecond() {
    const long n = ::sysconf(_SC_CLK_TCK);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

bool wallClock(WallClock& out) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    out.unixSeconds = now.tv_sec;
    out.microseconds = static_cast<std::int32_t>(now.tv_nsec / 1000);
    return true;
}

bool localCalendar(std::int64_t unixSeconds, CalendarTime& out) {
    const time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return false;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    // The offset is in seconds east of UTC with daylight saving included: 19800 gives 330 minutes.
    out.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return true;
}

bool interfaceAddresses(std::vector<InterfaceAddress>& out) {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return false;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
    for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
        // An interface without an address is listed with a null ifa_addr.
        if (a->ifa_addr == nullptr || a->ifa_name == nullptr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        bool converted = false;
        if (a->ifa_addr->sa_family == AF_INET) {
            sockaddr_in v4{};
            std::memcpy(&v4, a->ifa_addr, sizeof v4);
            if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr)
                converted = true;
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, a->ifa_addr, sizeof v6);
            if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) != nullptr)
                converted = true;
        }
        // Entries of other families stay unconverted and are skipped. An interface with several
        // addresses gives one entry for each, appended to what `out` already holds.
        if (converted)
            out.push_back({a->ifa_name, text});
    }
    return true;
}

} // namespace zv::platform
