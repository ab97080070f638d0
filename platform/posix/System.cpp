/*
 * Supplies the time, process, path and host facts the program asks of the system, turning system
 * bytes into UTF-16 where text is returned. The functions keep no state of their own: the clock,
 * the environment and the host name are read again on each call. Failure shows as an error code,
 * false, 0 or an empty path, depending on the function.
 */
#include "platform/System.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/posix/Locations.h"
#include "text/Utf.h"

namespace zv::platform {

LocalTime localTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

std::int64_t currentTimeMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Widened before multiplying, so the product has 64 bits; 5 seconds and 2,500 nanoseconds give
    // 5,000,002.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool localTimeToSeconds(const LocalTime& time, std::int64_t& seconds) {
    tm local{};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // A negative value lets mktime work out from the time zone whether daylight saving applies.
    local.tm_isdst = -1;
    const time_t t = ::mktime(&local);
    if (t == static_cast<time_t>(-1))
        return false;
    // mktime moves 31 February to March; that date does not exist.
    if (local.tm_mday != time.day || local.tm_mon != time.month - 1 || local.tm_year != time.year - 1900)
        return false;
    seconds = static_cast<std::int64_t>(t);
    return true;
}

std::string errorText(std::uint32_t error) {
    // The description is null for a number the C library does not know, and the text is then the
    // number itself, as in "error 99999".
    return ::strerrordesc_np(static_cast<int>(error)) != nullptr ? ::strerrordesc_np(static_cast<int>(error))
                                                                : "error " + std::to_string(error);
}

std::uint32_t processId() {
    return static_cast<std::uint32_t>(::getpid());
}

std::u16string programPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no closing zero and cuts a long path silently, so a completely filled buffer
    // may hold only part of the path and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return {};
    return fromSystemBytes(std::string_view(buffer, static_cast<std::size_t>(n)));
}

ProgramLayout programLayout(std::u16string_view programFolder) {
    // Nothing under /usr may be written at run time, nor does configuration
    // belong there.
    if (programFolder.starts_with(u"/usr/"))
        return {u"/etc/zovrent/", u"/var/lib/zvtarnwick/"};
    // Outside /usr/ both folders are the program's own: "/opt/tool/" is used for configuration and
    // for data alike.
    return {std::u16string(programFolder), std::u16string(programFolder)};
}

std::u16string tempDirectory() {
    // Only an absolute TMPDIR naming a folder counts; anything else would
    // put the document wherever the run happens to be started.
    std::string folder = "/tmp";
    if (const char* configured = std::getenv("TMPDIR"); configured != nullptr && configured[0] == '/') {
        struct stat st {};
        if (::stat(configured, &st) == 0 && S_ISDIR(st.st_mode))
            folder = configured;
    }
    std::u16string text = fromSystemBytes(folder);
    // Callers append a file name directly, as ScratchFile does, so the separator must be there;
    // "/tmp" becomes "/tmp/".
    if (text.back() != kPathSeparator)
        text.push_back(kPathSeparator);
    return text;
}

std::u16string defaultLogFolder() {
    return posix::defaultLogFolder();
}

std::uint32_t computerName(std::u16string& name) {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return static_cast<std::uint32_t>(errno);
    std::string host(buffer);
    // Keeps the part before the first dot; without a dot, find gives npos and the whole name
    // stays. With the cut and capitals below, "web-frontend-server01.example" becomes
    // "WEB-FRONTEND-SE".
    host = host.substr(0, host.find('.'));
    if (host.size() > 15)
        host.resize(15);
    for (char& c : host)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name = fromUtf8(host);
    return 0;
}

std::uint32_t osMajorVersion() {
    utsname u{};
    if (::uname(&u) != 0)
        return 0;
    // Parsing stops at the first character that is not a digit, so "6.8.0-45" gives 6; a release
    // without leading digits gives 0, the same as a failed uname.
    return static_cast<std::uint32_t>(std::strtoul(u.release, nullptr, 10));
}

} // namespace zv::platform
