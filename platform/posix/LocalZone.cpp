#include "platform/LocalZone.h"

#include <ctime>

#include "text/CivilDays.h"

namespace zv::platform {

namespace {

std::int32_t offsetAt(std::int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

} // namespace

bool zoneOffsetsOf(const LocalTime& time, ZoneOffsets& found) {
    found = ZoneOffsets{};
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
        time.minute > 59 || time.second < 0 || time.second > 60)
        return false;
    const std::int64_t days =
        daysFromCivil(time.year, static_cast<unsigned>(time.month), static_cast<unsigned>(time.day));
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    if (year != time.year || month != static_cast<unsigned>(time.month) || day != static_cast<unsigned>(time.day))
        return false;
    // The local time read as if it were UTC; the instant lies within a day of it.
    const std::int64_t wall = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    tzset();
    found.before = offsetAt(wall - 86400);
    const std::int32_t candidates[3] = {found.before, offsetAt(wall), offsetAt(wall + 86400)};
    for (const std::int32_t offset : candidates) {
        // An offset fits when the instant it names is read back with it.
        if (offsetAt(wall - offset) != offset)
            continue;
        if (found.count == 1 && found.offsets[0] == offset)
            continue;
        if (found.count == 2 && (found.offsets[0] == offset || found.offsets[1] == offset))
            continue;
        if (found.count < 2)
            found.offsets[found.count++] = offset;
    }
    // A larger offset east names an earlier instant.
    if (found.count == 2 && found.offsets[0] < found.offsets[1]) {
        const std::int32_t first = found.offsets[1];
        found.offsets[1] = found.offsets[0];
        found.offsets[0] = first;
    }
    return true;
}

} // namespace zv::platform
