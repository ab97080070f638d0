/*
 * Turns one delivery summary into text: a line for people, a JSON object, or a file name for its
 * document. The functions share no state, so their order does not matter. Which filter a value
 * passes depends on where it goes: safeName for host names, machine IDs and file names, printable
 * for other list text, jsonString for JSON.
 */
#include "reader/Report.h"

#include <cstdio>

#include "reader/CivilDays.h"
#include "reader/rows/TypedValue.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

constexpr std::size_t kLongestHost = 64;
constexpr std::size_t kShortMachineId = 8;

// Only ASCII passes, whatever the locale, so the narrowing cast in safeName loses nothing.
bool kept(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'-' || c == u'_';
}

// One '_' per character, a surrogate pair being one.
std::string safeName(std::string_view text, std::size_t longest) {
    // Decoding first makes the limit count characters, not bytes: "é" is two bytes but gives one
    // '_'.
    const std::u16string wide = fromUtf8(text);
    std::string name;
    for (std::size_t i = 0; i < wide.size() && name.size() < longest; ++i) {
        const char16_t c = wide[i];
        name.push_back(kept(c) ? static_cast<char>(c) : '_');
        // Steps over the low half of a pair; a high surrogate without its partner still gets its
        // own '_'.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i;
    }
    return name;
}

// Checks the length and the dashes, not the digits, and leaves `iso` untouched on failure.
// "03-09-24" becomes "2024-03-09"; the century is always 20.
bool runDate(const std::string& date, std::string& iso) {
    if (date.size() != 8 || date[2] != '-' || date[5] != '-')
        return false;
    iso = "20" + date.substr(6, 2) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
    return true;
}

// Joined by commas without spaces, so that the names stay together in the list line.
std::string failedList(const DeliverySummary& d) {
    std::string list;
    for (const std::string& name : d.figures.failedClasses)
        list += (list.empty() ? "" : ",") + printable(name);
    return list.empty() ? "-" : list;
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string out;
    rows::appendJsonString(out, fromUtf8(text));
    return out;
}

// A date in another form is shown as it came, only made printable.
std::string isoDate(const std::string& date) {
    std::string iso;
    return runDate(date, iso) ? iso : printable(date);
}

std::string utcTime(std::uint64_t microseconds) {
    // 90061000000 microseconds are 90061 seconds: day 1 and 3661 seconds into it, so
    // "1970-01-02T01:01:01Z". Dividing before the cast keeps even the largest input within the
    // signed range.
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
    // The round trip leaves valid UTF-8, in which bytes below 0x80 are whole characters, so the
    // loop can replace single bytes without cutting a longer one.
    std::string out = toUtf8(fromUtf8(text));
    for (char& c : out) {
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

std::string shortMachineId(std::string_view machineId) {
    const std::string id = safeName(machineId, kShortMachineId);
    return id.empty() ? "-" : id;
}

// The result of runDate is not looked at, since the date must have been checked before. Host
// "web1", "03-09-24", "14:05:09" and run "a1b2c3d4e5" give "web1-20240309-140509-a1b2c3d4.xml".
std::string documentName(const DeliverySummary& d) {
    std::string iso;
    runDate(d.figures.date, iso);
    std::string date;
    for (const char c : iso)
        if (c != '-')
            date += c;
    std::string time;
    for (const char c : d.figures.time)
        if (c != ':')
            time += c;
    std::string id = safeName(d.runId.empty() ? d.sender.pid : d.runId, 8);
    if (id.empty())
        id = "unknown";
    return safeHostName(d.hostname) + "-" + date + "-" + time + "-" + id + ".xml";
}

// The verdict stands last because it may contain spaces.
std::string listLine(const DeliverySummary& d) {
    const RunFigures& f = d.figures;
    return safeHostName(d.hostname) + " " + shortMachineId(d.sender.machineId) + " " + utcTime(d.time()) + " " +
           isoDate(f.date) + " " + printable(f.time) + " " +
           (d.runId.empty() ? std::string("-") : printable(d.runId)) + " records " +
           std::to_string(d.recordsFound) + "/" + std::to_string(d.recordsExpected) + " bytes " +
           std::to_string(f.uncompressedSize) + "/" + std::to_string(f.compressedSize) + " queries " +
           std::to_string(f.queries) + " instances " + std::to_string(f.instances) + " properties " +
           std::to_string(f.properties) + " failed " + failedList(d) + " " + d.verdict;
}

std::string jsonLine(const DeliverySummary& d) {
    const RunFigures& f = d.figures;
    // The opening bracket counts as one character, so a size above 1 means that a name is already
    // there.
    std::string failed = "[";
    for (const std::string& name : f.failedClasses)
        failed += (failed.size() > 1 ? "," : "") + jsonString(name);
    failed += "]";
    const Sender& who = d.sender;
    // Host and machine ID are given whole here, unlike in the list line, and a missing run ID is
    // null, not "-".
    return "{\"host\":" + jsonString(d.hostname) + ",\"machine_id\":" + jsonString(who.machineId) +
           ",\"boot_id\":" + jsonString(who.bootId) + ",\"pid\":" + jsonString(who.pid) +
           ",\"uid\":" + jsonString(who.uid) + ",\"comm\":" + jsonString(who.comm) +
           ",\"exe\":" + jsonString(who.exe) +
           ",\"date\":" + jsonString(isoDate(f.date)) + ",\"time\":" + jsonString(f.time) +
           ",\"run_id\":" + (d.runId.empty() ? std::string("null") : jsonString(d.runId)) +
           ",\"records_found\":" + std::to_string(d.recordsFound) +
           ",\"records_expected\":" + std::to_string(d.recordsExpected) +
           ",\"uncompressed_size\":" + std::to_string(f.uncompressedSize) +
           ",\"compressed_size\":" + std::to_string(f.compressedSize) + ",\"queries\":" + std::to_string(f.queries) +
           ",\"instances\":" + std::to_string(f.instances) + ",\"properties\":" + std::to_string(f.properties) +
           ",\"failed_classes\":" + failed + ",\"verdict\":" + jsonString(d.verdict) +
           ",\"first_entry_usec\":" + std::to_string(d.time()) + "}";
}

} // namespace zv::reader
