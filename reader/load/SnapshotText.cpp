/*
 * Turns a snapshot's time and its list of names into UTF-16 text, each built first as narrow
 * characters and then widened one by one. The two functions share no state.
 */
#include "reader/load/SnapshotText.h"

#include <cstdio>

#include "reader/CivilDays.h"
#include "reader/rows/TypedValue.h"

namespace zv::reader::load {

std::u16string utcText(std::int64_t microseconds) {
    const std::int64_t perDay = 86400000000;
    std::int64_t days = microseconds / perDay;
    std::int64_t rest = microseconds % perDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. For -1
    // microsecond, day 0 and rest -1 become day -1 and rest 86399999999, the last microsecond of
    // that day.
    if (rest < 0) {
        rest += perDay;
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
    std::u16string out;
    for (const char* c = text; *c != 0; ++c)
        out.push_back(static_cast<char16_t>(*c));
    return out;
}

std::u16string jsonList(const std::vector<std::u16string>& names) {
    std::string json = "[";
    for (const std::u16string& name : names) {
        // Anything past the opening bracket means a name is already in, so a comma has to come
        // first.
        if (json.size() > 1)
            json += ',';
        rows::appendJsonString(json, name);
    }
    json += ']';
    std::u16string out;
    for (const char c : json)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

} // namespace zv::reader::load
