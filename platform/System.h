#pragma once
// System facts: program location, folders, computer name, clock.

#include <cstdint>
#include <string>

namespace zv::platform {

inline constexpr char16_t kPathSeparator = u'/';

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

// Seconds since 1970 of a local date and time (milliseconds ignored);
// false when there is no such time.
bool localTimeToSeconds(const LocalTime& time, std::int64_t& seconds);

std::uint32_t processId();

// The system's text for an error code, in English.
std::string errorText(std::uint32_t error);

// The running program's own path; empty when it cannot be read.
std::u16string programPath();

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
