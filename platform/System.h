#pragma once
// System facts: program location, folders, computer name, clock.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::platform {

#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

LocalTime localTimeNow();

// Microseconds since 1970, UTC.
std::int64_t currentTimeMicroseconds();

// Seconds since 1970 of a local date and time (milliseconds ignored);
// false when there is no such time.
bool localTimeToSeconds(const LocalTime& time, std::int64_t& seconds);

std::uint32_t processId();

// The system's text for an error code, in English.
std::string errorText(std::uint32_t error);

// The running program's own path; empty when it cannot be read.
std::u16string programPath();

// Where the default class list and the documents of a run lie, both
// folders ending in their separator. A program run from a folder of its own
// keeps both there; one installed into the system keeps them where the
// system wants configuration and data.
struct ProgramLayout {
    std::u16string configFolder;
    std::u16string documentFolder;
};

ProgramLayout programLayout(std::u16string_view programFolder);

// The temporary folder, ending in its separator: the one the environment
// names when that is an existing folder given by its absolute path, else
// the system's own.
std::u16string tempDirectory();

// The folder the diagnostic log lives in when no setting names one.
std::u16string defaultLogFolder();

// At most 15 characters. Returns 0 or the system error code.
std::uint32_t computerName(std::u16string& name);

// Major version of the running operating system.
std::uint32_t osMajorVersion();

} // namespace zv::platform
