/*
 * Turns the local time in a document's file name into microseconds since 1970 UTC.
 * DocumentZone::learn takes the host's offset from the first operating system instance that
 * passes, and documentMoment subtracts it from the name's time. Without an offset the conversion
 * goes by this machine's clock.
 */
#include "reader/source/DocumentTime.h"

#include "document/DocumentName.h"
#include "platform/MachineInfo.h"
#include "text/AsciiCase.h"
#include "text/CivilDays.h"

namespace zv::reader {

namespace {

// Real zones lie within 14 hours of UTC; this leaves room, and no more.
constexpr int kLongestOffset = 18 * 60;

// A document of root\cimv2 names the class the Windows way.
constexpr std::u16string_view kOperatingSystems[] = {u"ZVX_OperatingSystem", u"Win32_OperatingSystem"};

// Takes an optional sign and one to five digits, so n cannot overflow: "+120" gives 120, while
// "-1081" is refused as past 18 hours. `value` is written even when that range check fails, so it
// counts only on true.
bool decimal(std::u16string_view text, int& value) {
    int sign = 1;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        sign = text.front() == u'-' ? -1 : 1;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 5)
        return false;
    int n = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    value = sign * n;
    return value >= -kLongestOffset && value <= kLongestOffset;
}

// "yyyymmddHHMMSS.mmmmmmsUUU": the sign and minutes at its end; an
// interval's ':' there gives none.
bool dmtfOffset(std::u16string_view text, int& minutes) {
    // The sign stands at index 21 with three digits after it: "20240102030405.000000+060" has 25
    // characters and gives 60.
    if (text.size() != 25 || (text[21] != u'+' && text[21] != u'-'))
        return false;
    return decimal(text.substr(21), minutes);
}

// On this machine's clock; false when it has no such time.
bool loaderMicroseconds(const platform::LocalTime& time, std::int64_t& microseconds) {
    std::int64_t seconds = 0;
    if (!platform::localTimeToSeconds(time, seconds))
        return false;
    microseconds = seconds * 1000000;
    return true;
}

} // namespace

bool documentTime(std::u16string_view fileName, platform::LocalTime& time) {
    document::DocumentName name;
    if (!document::parseDocumentFileName(fileName, name))
        return false;
    time = name.time;
    return true;
}

void DocumentZone::learn(const document::ParsedInstance& instance) {
    if (seen_)
        return;
    bool system = false;
    for (const std::u16string_view name : kOperatingSystems)
        system = system || equalsIgnoringAsciiCase(instance.className, name);
    if (!system)
        return;
    // Set before the properties are read, so the first such instance settles the matter even when
    // it tells no usable offset.
    seen_ = true;
    std::optional<int> fromLocal;
    std::optional<int> fromZone;
    for (const document::ParsedProperty& p : instance.properties) {
        if (p.null || p.array || p.values.size() != 1)
            continue;
        int minutes = 0;
        if (equalsIgnoringAsciiCase(p.name, u"LocalDateTime") && dmtfOffset(p.values.front(), minutes))
            fromLocal = minutes;
        else if (equalsIgnoringAsciiCase(p.name, u"CurrentTimeZone") && decimal(p.values.front(), minutes))
            fromZone = minutes;
    }
    // Chosen after the loop, so the order of the two properties in the document does not matter.
    minutes_ = fromLocal ? fromLocal : fromZone;
}

std::int64_t civilSeconds(const platform::LocalTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

int loaderOffset(std::int64_t microseconds) {
    platform::CalendarTime local;
    // Division truncates toward zero, so a moment before 1970 with a fraction is moved down by
    // one: -1500000 gives -1 - 1 = -2 seconds.
    const std::int64_t seconds = microseconds / 1000000 - (microseconds % 1000000 < 0 ? 1 : 0);
    return platform::localCalendar(seconds, local) ? local.utcOffsetMinutes : 0;
}

DocumentMoment documentMoment(const platform::LocalTime& time, std::optional<int> hostOffset) {
    const std::int64_t civil = civilSeconds(time);
    DocumentMoment m;
    if (hostOffset) {
        // A clock east of UTC runs ahead of it, so the offset comes off: civil 7200 with an offset
        // of 60 is second 3600.
        m.microseconds = (civil - std::int64_t{*hostOffset} * 60) * 1000000;
        m.offsetMinutes = *hostOffset;
        return m;
    }
    // A time this machine's clock skips is read with the offset before it.
    if (!loaderMicroseconds(time, m.microseconds))
        m.microseconds = (civil - std::int64_t{loaderOffset(civil * 1000000)} * 60) * 1000000;
    // Asked for the moment found, not for the civil time, so that the offset shown is the one in
    // force then.
    m.offsetMinutes = loaderOffset(m.microseconds);
    return m;
}

} // namespace zv::reader
