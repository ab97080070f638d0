/*
 * Writes a DeliverySummary as text: a line for listings, a JSON object and a file name for the
 * document. The journal gives the time of a record in UTC while the run's own date and time are
 * the host's wall clock, so recordOffset works out the host's UTC offset from the gap between
 * them. hostStart appends that offset when there is one, and both line formats show its result.
 * The summary itself is never changed.
 */
#include "reader/source/DeliveryText.h"

#include <cstdio>

#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"
#include "text/CivilDays.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

// Joins the names with commas; "-" stands for no failed classes, so the column in the list line is
// never blank.
std::string failedList(const DeliverySummary& d) {
    std::string list;
    for (const std::string& name : d.figures.failedClasses)
        list += (list.empty() ? "" : ",") + printable(name);
    return list.empty() ? "-" : list;
}

// In microseconds, the unit of the journal's times. Offsets are worked out in whole quarter hours,
// which also fits zones such as +05:45.
constexpr std::int64_t kQuarterHour = 15 * 60 * 1000000ll;
constexpr std::int64_t kLongestOffset = 18 * 60; // minutes: real zones lie within 14 hours

// Leaves `value` alone when it returns false. The length test comes first, so a short text is
// never read past its end.
bool twoDigits(const std::string& text, std::size_t at, int& value) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// The run's start as seconds since 1970 of the host's wall clock.
bool startSeconds(const RunFigures& f, std::int64_t& seconds) {
    // runDate fills this in, and the two-digit reads at 2, 5 and 8 take year, month and day from
    // it. The year is read without its century, which is added back as 2000 below.
    std::string iso;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!runDate(f.date, iso) || f.time.size() != 8 || f.time[2] != ':' || f.time[5] != ':' ||
        !twoDigits(iso, 2, year) || !twoDigits(iso, 5, month) || !twoDigits(iso, 8, day) ||
        !twoDigits(f.time, 0, hour) || !twoDigits(f.time, 3, minute) || !twoDigits(f.time, 6, second) || month < 1 ||
        month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    // Counted as if the wall clock were UTC, so that subtracting the true UTC time leaves the
    // host's offset.
    seconds = daysFromCivil(2000 + year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
              hour * 3600 + minute * 60 + second;
    return true;
}

} // namespace

// A run started at 14:00:00 whose record is stamped 12:00:07 UTC is ahead by 7200 - 7 - 60 = 7133
// seconds, or 7.9 quarter hours; rounded up to 8, that is 120 minutes. Rounding up makes good the
// delay before the record, as long as it is under 14 minutes.
bool recordOffset(const DeliverySummary& d, int& minutes) {
    std::int64_t start = 0;
    // The upper bound keeps the conversion to a signed number and the subtraction below from
    // overflowing.
    if (d.time() == kNoTime || d.time() > static_cast<std::uint64_t>(INT64_MAX / 2) || !startSeconds(d.figures, start))
        return false;
    // The start is cut to the second and comes before the record; a minute
    // more allows for a clock set back meanwhile.
    const std::int64_t ahead = start * 1000000 - static_cast<std::int64_t>(d.time()) - 60 * 1000000ll;
    // Rounds up on both sides of zero. Integer division drops the fraction, which already rounds a
    // negative value up: -18067 seconds is -20.07 quarters and becomes -20, or -300 minutes.
    const std::int64_t quarters = ahead >= 0 ? (ahead + kQuarterHour - 1) / kQuarterHour : -(-ahead / kQuarterHour);
    // A gap beyond 18 hours cannot be a zone, so no offset is given and `minutes` stays as it was.
    if (quarters * 15 < -kLongestOffset || quarters * 15 > kLongestOffset)
        return false;
    minutes = static_cast<int>(quarters * 15);
    return true;
}

std::string hostStart(const DeliverySummary& d, char separator) {
    std::string text = isoDate(d.figures.date) + separator + printable(d.figures.time);
    int minutes = 0;
    // Without an offset the text ends after the time, rather than claiming a zone that is not
    // known.
    return recordOffset(d, minutes) ? text + utcOffset(minutes) : text;
}

// Date and time lose their separators: 03-05-24 at 14:30:00 gives "-20240305-143000-" between the
// host's name and the identifier.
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
    // Records without a run identifier use the sender's pid instead, which helps tell apart runs
    // that one host started in the same second.
    std::string id = safeName(d.runId.empty() ? d.sender.pid : d.runId, 8);
    if (id.empty())
        id = "unknown";
    return safeHostName(d.hostname) + "-" + date + "-" + time + "-" + id + ".xml";
}

// Columns have a fixed order, and "-" holds the place of a missing run identifier. Two times are
// shown: the journal's in UTC, then the run's start by the host's clock.
std::string listLine(const DeliverySummary& d, std::size_t idDigits) {
    const RunFigures& f = d.figures;
    return safeHostName(d.hostname) + " " + shortMachineId(d.sender.machineId, idDigits) + " " + utcTime(d.time()) + " " +
           hostStart(d) + " " +
           (d.runId.empty() ? std::string("-") : printable(d.runId)) + " records " +
           std::to_string(d.recordsFound) + "/" + std::to_string(d.recordsExpected) + " bytes " +
           std::to_string(f.uncompressedSize) + "/" + std::to_string(f.compressedSize) + " queries " +
           std::to_string(f.queries) + " instances " + std::to_string(f.instances) + " properties " +
           std::to_string(f.properties) + " failed " + failedList(d) + " " + d.verdict;
}

// Gives one object without a line end. Values not known are null rather than left out, so the set
// of keys is the same for any delivery.
std::string jsonLine(const DeliverySummary& d) {
    const RunFigures& f = d.figures;
    std::string failed = "[";
    // The list already holds "[", so a length above 1 means that a name came before and a comma is
    // due.
    for (const std::string& name : f.failedClasses)
        failed += (failed.size() > 1 ? "," : "") + jsonString(name);
    failed += "]";
    const Sender& who = d.sender;
    // Needed just to call recordOffset, whose result decides between a time and null; hostStart
    // works out the offset again for itself.
    int offset = 0;
    return "{\"host\":" + jsonString(d.hostname) + ",\"machine_id\":" + jsonString(who.machineId) +
           ",\"boot_id\":" + jsonString(who.bootId) + ",\"pid\":" + jsonString(who.pid) +
           ",\"uid\":" + jsonString(who.uid) + ",\"comm\":" + jsonString(who.comm) +
           ",\"exe\":" + jsonString(who.exe) +
           ",\"date\":" + jsonString(isoDate(f.date)) + ",\"time\":" + jsonString(f.time) +
           ",\"local_time\":" + (recordOffset(d, offset) ? jsonString(hostStart(d, 'T')) : std::string("null")) +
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
