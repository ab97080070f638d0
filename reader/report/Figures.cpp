/*
 * Turns times, ages and sizes into short text for the pages, charts and CSV files. The functions
 * hold no state and none calls another.
 */
#include "reader/report/Figures.h"

#include <cstdio>

#include "text/CivilDays.h"
#include "reader/common/Shown.h"

namespace zv::reader::report {

std::string dayText(std::int64_t day) {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned dayOfMonth = 0;
    civilFromDays(day, year, month, dayOfMonth);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, dayOfMonth);
    return text;
}

std::string hostTime(std::int64_t microseconds, const std::optional<int>& zoneMinutes) {
    if (!zoneMinutes)
        return "-";
    // Adding the zone and formatting the sum as UTC gives the local clock: zone 330 adds 5 h 30
    // min and ends in +05:30. A sum before 1970 is shown as 1970.
    const std::int64_t local = microseconds + static_cast<std::int64_t>(*zoneMinutes) * 60 * kSecond;
    std::string text = utcTime(static_cast<std::uint64_t>(local < 0 ? 0 : local));
    text[10] = ' ';
    text.pop_back(); // the Z
    // The sign is written apart from the digits, so -90 gives -01:30.
    const int zone = *zoneMinutes < 0 ? -*zoneMinutes : *zoneMinutes;
    char offset[16];
    std::snprintf(offset, sizeof offset, " %c%02d:%02d", *zoneMinutes < 0 ? '-' : '+', zone / 60, zone % 60);
    return text + offset;
}

std::string ageText(std::int64_t microseconds) {
    const std::int64_t minutes = microseconds < 0 ? 0 : microseconds / (60 * kSecond);
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::int64_t hours = minutes / 60;
    // 47 hours stay "47 h"; 48 become "2 d 0 h".
    if (hours < 48)
        return std::to_string(hours) + " h";
    return std::to_string(hours / 24) + " d " + std::to_string(hours % 24) + " h";
}

std::string bytesText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes < 0 ? -bytes : bytes);
    std::size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    // Keeps about three figures: 1234 gives 1.23 kB, 12500 gives 12.5 kB and 950000 gives 950 kB.
    // Plain bytes have no decimals.
    if (unit == 0 || value >= 100)
        std::snprintf(text, sizeof text, "%s%.0f %s", bytes < 0 ? "-" : "", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%s%.*f %s", bytes < 0 ? "-" : "", value >= 10 ? 1 : 2, value, kUnits[unit]);
    return text;
}

} // namespace zv::reader::report
