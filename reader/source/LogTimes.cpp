/*
 * Turns the local time stamp at the start of a log line into UTC microseconds and an ISO 8601
 * text. The digits are split first, then the platform gives the offsets possible for that local
 * time, and one is chosen with the help of the stamp read before. Lines must therefore reach one
 * LogTimes in file order.
 */
#include "reader/source/LogTimes.h"

#include <cstdio>

#include "platform/LocalZone.h"
#include "reader/source/DocumentTime.h"

namespace zv::reader {

namespace {

// Takes digits alone, no sign or blank; callers ask for at most six, so the int cannot overflow.
bool number(std::u16string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + (text[i] - u'0');
    }
    return true;
}

// "MM/DD/YYYY HH:MM:SS.mmm", the year with as many digits as it has.
bool parseStamp(std::u16string_view line, platform::LocalTime& t, std::size_t& length) {
    if (!number(line, 0, 2, t.month) || line.size() < 6 || line[2] != u'/' || !number(line, 3, 2, t.day) ||
        line[5] != u'/')
        return false;
    std::size_t at = 6;
    std::size_t digits = 0;
    // A seventh digit is left standing and fails the test for a blank below.
    while (at + digits < line.size() && digits < 6 && line[at + digits] >= u'0' && line[at + digits] <= u'9')
        ++digits;
    if (digits == 0 || !number(line, at, digits, t.year))
        return false;
    at += digits;
    // The length is tested first, so the fixed indexes after it stay inside the line.
    if (line.size() < at + 13 || line[at] != u' ' || line[at + 3] != u':' || line[at + 6] != u':' ||
        line[at + 9] != u'.' || !number(line, at + 1, 2, t.hour) || !number(line, at + 4, 2, t.minute) ||
        !number(line, at + 7, 2, t.second) || !number(line, at + 10, 3, t.milliseconds))
        return false;
    length = at + 13;
    return length == line.size() || line[length] == u' ';
}

std::string shownTime(const platform::LocalTime& t, std::int32_t offset) {
    const char sign = offset < 0 ? '-' : '+';
    // The sign is printed apart, so the divisions need a positive count: -12600 gives '-', 03 and
    // 30.
    const std::int32_t east = offset < 0 ? -offset : offset;
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month, t.day,
                          t.hour, t.minute, t.second, t.milliseconds, sign, east / 3600, east / 60 % 60);
    // Zones of old times were not always whole minutes off.
    if (east % 60 != 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ":%02d", east % 60);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

} // namespace

bool LogTimes::read(std::u16string_view line, LogStamp& stamp) {
    platform::LocalTime t;
    std::size_t length = 0;
    platform::ZoneOffsets zone;
    if (!parseStamp(line, t, length) || !platform::zoneOffsetsOf(t, zone))
        return false;
    const std::int64_t wall = civilSeconds(t) * 1000000 + t.milliseconds * 1000;
    std::int32_t offset = zone.before;
    if (zone.count > 0) {
        offset = zone.offsets[0];
        // With offsets 7200 and 3600, 02:30 is first taken as 00:30 UTC; if the last record was at
        // 00:45 UTC, that would run backwards, so 3600 is used and gives 01:30 UTC.
        if (zone.count == 2 && last_ && wall - std::int64_t{offset} * 1000000 < *last_)
            offset = zone.offsets[1];
    }
    stamp.length = length;
    stamp.microseconds = wall - std::int64_t{offset} * 1000000;
    stamp.shown = shownTime(t, offset);
    last_ = stamp.microseconds;
    return true;
}

} // namespace zv::reader
