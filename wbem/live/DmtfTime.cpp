/*
 * Formats a calendar time as the 25-character DMTF text, either from ready fields or by first
 * converting Unix seconds through the machine's localCalendar function.
 */
#include "wbem/live/DmtfTime.h"

#include <cstdio>

namespace zv::wbem::live {

std::u16string dmtfDateTime(const platform::CalendarTime& time, std::int32_t microseconds) {
    const int offset = time.utcOffsetMinutes;
    const char sign = offset < 0 ? '-' : '+';
    // The sign is printed on its own, so the digits need the absolute value: -300 minutes gives
    // "-300" and 60 gives "+060".
    const int magnitude = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d.%06d%c%03d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, static_cast<int>(microseconds), sign, magnitude % 1000);
    std::u16string text;
    for (const char* p = buffer; *p != '\0'; ++p)
        text.push_back(static_cast<char16_t>(*p));
    return text;
}

std::optional<std::u16string> localDmtfDateTime(const LiveMachine& machine, std::int64_t unixSeconds,
                                                std::int32_t microseconds) {
    platform::CalendarTime time;
    // A machine without a calendar function is treated like a failed conversion.
    if (machine.localCalendar == nullptr || !machine.localCalendar(unixSeconds, time))
        return std::nullopt;
    return dmtfDateTime(time, microseconds);
}

} // namespace zv::wbem::live
