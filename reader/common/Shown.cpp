/*
 * Turns names, dates and times into the text shown for them. Host names and machine IDs both pass
 * through safeName, which replaces characters and limits the length. Times are split into whole
 * days, which civilFromDays makes into a date, and a rest within the day, which is divided into
 * hours, minutes and seconds. Where a time can lie before 1970, the rest is first brought to zero
 * or more.
 */
#include "reader/common/Shown.h"

#include <algorithm>
#include <cstdio>

#include "text/CivilDays.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

constexpr std::int64_t kMicrosPerDay = 86400ll * 1000000;

constexpr std::size_t kLongestHost = 64;

bool kept(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'-' || c == u'_';
}

} // namespace

// One '_' per character, a surrogate pair being one.
std::string safeName(std::string_view text, std::size_t longest) {
    const std::u16string wide = fromUtf8(text);
    std::string name;
    // Only ASCII is appended, so the size of `name` counts characters as well as bytes.
    for (std::size_t i = 0; i < wide.size() && name.size() < longest; ++i) {
        const char16_t c = wide[i];
        name.push_back(kept(c) ? static_cast<char>(c) : '_');
        // The second half of a pair is skipped, as its '_' is already written; a half standing
        // alone gets one of its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i;
    }
    return name;
}

bool runDate(const std::string& date, std::string& iso) {
    if (date.size() != 8 || date[2] != '-' || date[5] != '-')
        return false;
    // The century is taken to be 20: "03-09-24" gives "2024-03-09".
    iso = "20" + date.substr(6, 2) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
    return true;
}

std::string isoDate(const std::string& date) {
    std::string iso;
    return runDate(date, iso) ? iso : printable(date);
}

std::string utcTime(std::uint64_t microseconds) {
    // Dividing while still unsigned brings any count into the signed range, so the days and the
    // rest below cannot be negative.
    const auto seconds = static_cast<std::int64_t>(microseconds / 1000000);
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(seconds / 86400, year, month, day);
    const std::int64_t inDay = seconds % 86400;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60));
    return text;
}

std::string printable(std::string_view text) {
    std::string out = toUtf8(fromUtf8(text));
    for (char& c : out) {
        // The cast matters where char is signed: bytes of a multi-byte character would be negative
        // there and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return out;
}

std::string safeHostName(std::string_view hostname) {
    std::string name = safeName(hostname, kLongestHost);
    // A leading dot would hide the file that bears the name.
    if (name.starts_with('.'))
        name.front() = '_';
    return name.empty() ? "unknown" : name;
}

std::size_t machineIdDigits(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    std::size_t digits = kShortestMachineId;
    // Neighbours in order share the longest beginnings.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const std::string& a = ids[i - 1];
        const std::string& b = ids[i];
        // Equal IDs cannot be told apart at any length, so they must not raise the number.
        if (a == b)
            continue;
        std::size_t same = 0;
        while (same < a.size() && same < b.size() && a[same] == b[same])
            ++same;
        // One character past the shared beginning tells the two apart: 0123456789ab and
        // 0123456789cd share 10, so 11 are needed.
        digits = std::max(digits, same + 1);
    }
    return digits;
}

std::string shortMachineId(std::string_view machineId, std::size_t digits) {
    const std::string id = safeName(machineId, digits);
    return id.empty() ? "-" : id;
}


std::string utcMicroseconds(std::int64_t microseconds) {
    std::int64_t days = microseconds / kMicrosPerDay;
    std::int64_t rest = microseconds % kMicrosPerDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. For -1 it is day
    // 0 and rest -1, corrected to day -1 and rest 86399999999, the last microsecond of 1969.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    const std::int64_t seconds = rest / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(year),
                  month, day, static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(rest % 1000000));
    return text;
}

std::string utcOffset(int minutes) {
    // The sign is taken off before dividing, so that it is written once: -90 gives "-01:30".
    const int size = minutes < 0 ? -minutes : minutes;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60 % 100, size % 60);
    return text;
}

std::string offsetTime(std::int64_t microseconds, int offsetMinutes) {
    // Rounded down, not toward zero, so that -1 microsecond falls in second -1 and not in second
    // 0.
    std::int64_t seconds = microseconds / 1000000 - (microseconds % 1000000 < 0 ? 1 : 0);
    seconds += static_cast<std::int64_t>(offsetMinutes) * 60;
    std::int64_t days = seconds / 86400;
    std::int64_t inDay = seconds % 86400;
    // Tested after the offset is added, since that can cross midnight too: moment 0 at -60 minutes
    // is second -3600, which becomes day -1 and second 82800, 23:00 on 1969-12-31.
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(year), month,
                  day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60));
    return text + utcOffset(offsetMinutes);
}

} // namespace zv::reader
