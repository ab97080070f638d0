#include "reader/source/DocumentTime.h"

#include <cstdio>

#include "document/DocumentName.h"

namespace zv::reader {

bool documentTime(std::u16string_view fileName, platform::LocalTime& time) {
    document::DocumentName name;
    if (!document::parseDocumentFileName(fileName, name))
        return false;
    time = name.time;
    return true;
}

bool documentMicroseconds(const platform::LocalTime& time, std::int64_t& microseconds) {
    std::int64_t seconds = 0;
    if (!platform::localTimeToSeconds(time, seconds))
        return false;
    microseconds = seconds * 1000000;
    return true;
}

std::string shownDocumentTime(const platform::LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

} // namespace zv::reader
