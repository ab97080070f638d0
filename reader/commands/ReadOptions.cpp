/*
 * Turns the words of a command line into a ReadOptions, or into a sentence that says what is wrong
 * with them. One pass over the arguments checks the values and fills the fields; since options may
 * come in any order, whether they go together is checked only after that pass, from the fields and
 * a few flags. The first problem found is returned and an empty string means success, so the
 * options are not to be used after a problem. The parsers of sizes, durations, ages and instants
 * return false for text they don't take, and the caller words the message. The log command shares
 * the usage text and parseWhen.
 */
#include "reader/commands/ReadOptions.h"

#include "platform/Accounts.h"
#include "platform/System.h"
#include "text/CivilDays.h"
#include "reader/common/Decimal.h"
#include "reader/source/DeliveryRecord.h"
#include "reader/store/ClickHouseUrl.h"

namespace zv::reader {

// The defaults and limits named in this text are plain words, so a change of one in the code must
// be made here by hand as well.
const std::string_view kReaderUsage =
    "usage: ZvTarnwickRead [SOURCE] list [--json] [FILTER...]\n"
    "       ZvTarnwickRead [SOURCE] extract (--output DIR | --stdout) [FILTER...]\n"
    "       ZvTarnwickRead [SOURCE] rows [FILTER...]\n"
    "       ZvTarnwickRead [SOURCE] load (--sqlite FILE | --clickhouse URL [--cluster NAME])\n"
    "                      [--keep-pending DAYS] [--clock-skew TIME] [FILTER...] (the shards of\n"
    "                      cluster NAME given tables of their own; records of a delivery still arriving\n"
    "                      kept DAYS, 7; a snapshot dated more than TIME after the clock, 1h,\n"
    "                      set aside)\n"
    "       ZvTarnwickRead report (--sqlite FILE | --clickhouse URL) --output DIR [--stale AGE]\n"
    "       ZvTarnwickRead metrics (--sqlite FILE | --clickhouse URL) [--output FILE.prom]\n"
    "       ZvTarnwickRead version-key VERSION...\n"
    "       ZvTarnwickRead log [--follow] [--since WHEN] [FILE] (the program's diagnostic log\n"
    "                      as UTF-8 with ISO 8601 times; FILE.lo_ before FILE.log)\n"
    "       ZvTarnwickRead --help | --version\n"
    "       ZvTarnwickRead [SOURCE] diff [OPTION...] [FILTER...], or diff OLD.xml NEW.xml\n"
    "       (what changed on a host; ZvTarnwickRead diff --help says more)\n"
    "SOURCE: the local journal when none is given, or --directory DIR, or\n"
    "        --file FILE (repeatable), or - for an export stream on standard input,\n"
    "        or --document FILE.xml (repeatable) for documents written to files, with\n"
    "        --host NAME and --machine-id ID naming where they come from\n"
    "FILTER: --host NAME, --run-id ID (each repeatable: any of them), --since WHEN,\n"
    "        --until WHEN (both inclusive), where WHEN is YYYY-MM-DD,\n"
    "        'YYYY-MM-DD HH:MM[:SS]' (local time), an ISO 8601 time with T and Z or\n"
    "        an offset, today, yesterday, now, -3h, -1d (s, min, h, d, w) or @SECONDS\n"
    "--complete: only complete deliveries; --latest: each host's newest complete one\n"
    "--verbose: extract --output names the documents that were there already\n"
    "--uid UID|NAME: the account whose tool made the deliveries (root by default)\n"
    "--max-size BYTES[K|M|G]: extract no larger document (1G by default); rows,\n"
    "        load and diff set aside a larger one, as one past any of these:\n"
    "--max-attribute BYTES (a tag with its attributes, 64K), --max-value BYTES\n"
    "        (a value, an array's elements together, all of one instance, 4M),\n"
    "        --max-array N (elements, 1M), --max-properties N (of one instance, 10000)\n"
    "report: the fleet as a static site in DIR; --stale AGE (2d by default, s, min,\n"
    "        h, d or w): a host without a snapshot for longer is marked stale\n"
    "--jobs N: rows and load inflate and parse on N threads (by default one per\n"
    "        processor the reader may use; 1 does it all on the reading thread)\n"
    "metrics: the fleet in Prometheus' text format, FILE.prom replaced whole\n";

namespace {

// Exactly count digits: with a count of 2, "07" gives 7 and "7" fails. Dates, times and zones rely
// on this fixed width to cut their text at fixed places.
bool digits(std::string_view text, std::size_t count, int& value) {
    std::uint64_t n = 0;
    if (text.size() != count || !parseDecimal(text, count, n))
        return false;
    value = static_cast<int>(n);
    return true;
}

// The flag chosen is shared by all source options of one command line. Files and documents may be
// named again and add up, so "--file a --file b" passes, while a second --directory or "-" is
// refused, as is a mix of two kinds.
std::string setSource(ReadOptions& o, SourceKind kind, bool& chosen) {
    if (chosen && o.source != kind)
        return "one kind of source at a time";
    if (chosen && kind != SourceKind::Files && kind != SourceKind::Documents)
        return "one source of that kind at a time";
    o.source = kind;
    chosen = true;
    return {};
}

} // namespace

// Decides in parseReadOptions whether an option uses up the next argument. An option that needs a
// value but is not listed here would be handled with an empty one, its value would then be read as
// an argument of its own, and its "=value" form would be refused.
bool takesValue(std::string_view option) {
    return option == "--directory" || option == "--file" || option == "--output" || option == "--host" ||
           option == "--run-id" || option == "--since" || option == "--until" || option == "--uid" ||
           option == "--max-size" || option == "--document" || option == "--machine-id" || option == "--sqlite" ||
           option == "--clickhouse" || option == "--max-attribute" || option == "--max-value" ||
           option == "--max-array" || option == "--max-properties" || option == "--keep-pending" ||
           option == "--clock-skew" || option == "--stale" || option == "--cluster" || option == "--jobs";
}

// A bare number counts seconds: "90" gives 90, "5min" gives 5 * 60 = 300 and "2d" gives 172800. On
// failure the caller's value stays as it was.
bool parseDuration(std::string_view text, std::int64_t& seconds) {
    struct Unit {
        std::string_view name;
        std::uint64_t seconds;
    };
    static constexpr Unit kUnits[] = {{"s", 1}, {"min", 60}, {"h", 3600}, {"d", 86400}};
    std::uint64_t unit = 1;
    // The size test leaves a unit that stands alone, such as "h", in place, so it fails below as a
    // number.
    for (const Unit& u : kUnits)
        if (text.size() > u.name.size() && text.ends_with(u.name)) {
            unit = u.seconds;
            text.remove_suffix(u.name.size());
            break;
        }
    std::uint64_t n = 0;
    if (!parseDecimal(text, 9, n))
        return false;
    seconds = static_cast<std::int64_t>(n * unit);
    return true;
}

// The units are powers of 1024 and capitals only: "64K" gives 64 * 1024 = 65536, while "64k" keeps
// its letter and fails as a number.
bool parseSize(std::string_view text, std::uint64_t& bytes) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        const char last = text.back();
        unit = last == 'K' ? 1ull << 10 : last == 'M' ? 1ull << 20 : last == 'G' ? 1ull << 30 : 1;
        if (unit != 1)
            text.remove_suffix(1);
    }
    std::uint64_t n = 0;
    if (!parseDecimal(text, 13, n))
        return false;
    bytes = n * unit;
    return true;
}

namespace {

constexpr std::int64_t kSecond = 1000000;

bool localMicroseconds(const platform::LocalTime& t, std::int64_t& microseconds) {
    std::int64_t seconds = 0;
    if (!platform::localTimeToSeconds(t, seconds))
        return false;
    microseconds = seconds * kSecond;
    return true;
}

// The local midnight that begins the day `shift` days after t's.
bool localMidnight(platform::LocalTime t, int shift, std::int64_t& microseconds) {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // Going through a count of days carries over months and years: 31 December with a shift of 1
    // becomes 1 January. The new date's midnight is then converted by itself, because adding 86400
    // seconds would miss it where the clocks change.
    civilFromDays(daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) + shift, year,
                  month, day);
    t = platform::LocalTime{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 0, 0, 0, 0};
    return localMicroseconds(t, microseconds);
}

std::int64_t nowMicroseconds() {
    return platform::currentTimeMicroseconds();
}

// The length of a unit of relative times and ages: "s", "min", "h", "d",
// "w" and their long names.
bool unitLength(std::string_view unit, std::int64_t& microseconds) {
    struct Unit {
        std::string_view names[5];
        std::int64_t microseconds;
    };
    static constexpr Unit kUnits[] = {
        {{"s", "sec", "secs", "second", "seconds"}, kSecond},
        {{"m", "min", "mins", "minute", "minutes"}, 60 * kSecond},
        {{"h", "hr", "hrs", "hour", "hours"}, 3600 * kSecond},
        {{"d", "day", "days"}, 86400 * kSecond},
        {{"w", "week", "weeks"}, 604800 * kSecond},
    };
    // The shorter lists of names are filled up with empty ones, which must not match: otherwise a
    // number without a unit, such as "5", would pass as days. Here "m" means minutes, which
    // parseDuration does not take.
    for (const Unit& u : kUnits)
        for (const std::string_view name : u.names)
            if (!name.empty() && unit == name) {
                microseconds = u.microseconds;
                return true;
            }
    return false;
}

// "3h", "2 days": a count of a unit.
bool countOfUnit(std::string_view text, std::int64_t& microseconds) {
    // The number is cut off before the unit is looked up, with or without spaces between them: "2
    // days" and "2days" both give 2 * 86400 seconds, in microseconds.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    std::uint64_t n = 0;
    if (!parseDecimal(text.substr(0, digits), 9, n))
        return false;
    std::string_view unit = text.substr(digits);
    while (unit.starts_with(' '))
        unit.remove_prefix(1);
    std::int64_t length = 0;
    if (!unitLength(unit, length))
        return false;
    microseconds = static_cast<std::int64_t>(n) * length;
    return true;
}

// "-3h", "+1d", "2 weeks ago": an instant before or after now.
bool relative(std::string_view text, std::int64_t& microseconds) {
    // The direction must be written, as a sign in front or as " ago" behind. Without either the
    // text is left to the date forms of parseWhen. Both at once fail: of "-3h ago" the unit left
    // over is "h ago", which unitLength does not know.
    int sign = 0;
    if (text.starts_with('-') || text.starts_with('+')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    } else if (text.ends_with(" ago")) {
        sign = -1;
        text.remove_suffix(4);
    } else {
        return false;
    }
    std::int64_t length = 0;
    if (!countOfUnit(text, length))
        return false;
    microseconds = nowMicroseconds() + sign * length;
    return true;
}

// "Z", "+HH:MM", "-HHMM", "+HH" or " UTC": the zone's offset east of UTC.
bool zoneOffset(std::string_view zone, std::int64_t& seconds) {
    if (zone == "Z" || zone == " UTC" || zone == "UTC") {
        seconds = 0;
        return true;
    }
    // The shortest offset is a sign and two digits, so the size is tested before the parts are cut
    // out.
    if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-'))
        return false;
    const int sign = zone[0] == '-' ? -1 : 1;
    zone.remove_prefix(1);
    int hours = 0;
    int minutes = 0;
    if (!digits(zone.substr(0, 2), 2, hours))
        return false;
    zone.remove_prefix(2);
    if (zone.starts_with(':'))
        zone.remove_prefix(1);
    if (!zone.empty() && !digits(zone, 2, minutes))
        return false;
    if (hours > 23 || minutes > 59)
        return false;
    // East is positive: "+05:30" gives 5 * 3600 + 30 * 60 = 19800 and "-0330" gives -12600.
    // parseWhen subtracts this from the written time to reach UTC.
    seconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

} // namespace

// An age of nothing, such as "0d", is refused. The result is written before that test, so it
// counts only when true is returned.
bool parseAge(std::string_view text, std::int64_t& microseconds) {
    return countOfUnit(text, microseconds) && microseconds > 0;
}

// A text names a stretch of time: Since takes its first microsecond and Until its last, which
// makes both bounds inclusive. "2024-05-01 10:30" is 10:30:00 as Since and 10:30:59.999999 as
// Until. The forms are tried one after another, the dates last.
bool parseWhen(std::string_view text, WhenBound bound, std::int64_t& microseconds) {
    const bool until = bound == WhenBound::Until;
    if (text.starts_with('@')) {
        std::uint64_t seconds = 0;
        if (!parseDecimal(text.substr(1), 12, seconds))
            return false;
        // "@100" covers one whole second: 100000000 as Since and 100999999 as Until.
        microseconds = static_cast<std::int64_t>(seconds) * kSecond + (until ? kSecond - 1 : 0);
        return true;
    }
    if (text == "now") {
        microseconds = nowMicroseconds();
        return true;
    }
    if (text == "today" || text == "yesterday" || text == "tomorrow") {
        const int day = text == "yesterday" ? -1 : text == "tomorrow" ? 1 : 0;
        // For Until the midnight after the named day is taken, and one microsecond less ends the
        // day. This holds for days of 23 or 25 hours too.
        if (!localMidnight(platform::localTimeNow(), until ? day + 1 : day, microseconds))
            return false;
        microseconds -= until ? 1 : 0;
        return true;
    }
    // A relative time is a single instant, so the bound makes no difference. It can't take a date
    // for itself, as a date starts with a digit and does not end in " ago".
    if (relative(text, microseconds))
        return true;

    platform::LocalTime t;
    // The size comes first, so that the places of the two hyphens exist before they are read.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4), 4, t.year) ||
        !digits(text.substr(5, 2), 2, t.month) || !digits(text.substr(8, 2), 2, t.day))
        return false;
    std::string_view rest = text.substr(10);
    std::int64_t precision = 86400 * kSecond; // what the text names, from its start
    std::int64_t fraction = 0;
    // A time needs at least hours and minutes. Anything shorter stays in rest and has to pass as a
    // zone below, so "2024-05-01 10" fails while "2024-05-01Z" is that whole day in UTC.
    if (rest.size() >= 6 && (rest[0] == ' ' || rest[0] == 'T') && rest[3] == ':') {
        if (!digits(rest.substr(1, 2), 2, t.hour) || !digits(rest.substr(4, 2), 2, t.minute))
            return false;
        precision = 60 * kSecond;
        rest.remove_prefix(6);
        if (rest.size() >= 3 && rest[0] == ':') {
            if (!digits(rest.substr(1, 2), 2, t.second))
                return false;
            precision = kSecond;
            rest.remove_prefix(3);
            if (rest.starts_with('.')) {
                std::size_t n = 1;
                std::int64_t scale = kSecond;
                // Of ".25" the first digit adds 2 * 100000 and the second 5 * 10000, which makes
                // 250000; the scale left, 10000, becomes the precision, so Until ends at .259999.
                // Six digits are read at most, and a seventh stays in rest, where zoneOffset
                // refuses it.
                while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9' && n <= 6) {
                    scale /= 10;
                    fraction += (rest[n] - '0') * scale;
                    ++n;
                }
                if (n == 1)
                    return false;
                precision = scale;
                rest.remove_prefix(n);
            }
        }
    }
    // Only the plain ranges are tested here. A day its month lacks, such as 31 April, is left to
    // the local conversion further down.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    if (rest.empty()) {
        if (precision == 86400 * kSecond) {
            // A day is not always 24 hours long where the clocks change.
            std::int64_t next = 0;
            // The end of a local day is the next midnight less one microsecond. It returns here,
            // as the fixed precision of 24 hours added at the end would be wrong for a day on
            // which the clocks change.
            if (!localMicroseconds(t, microseconds) || !localMidnight(t, 1, next))
                return false;
            microseconds = until ? next - 1 : microseconds;
            return true;
        }
        if (!localMicroseconds(t, microseconds))
            return false;
    } else {
        std::int64_t offset = 0;
        if (!zoneOffset(rest, offset))
            return false;
        // The date must exist: the local conversion says so.
        platform::LocalTime check = t;
        // Noon stands in for the written hour, which the local clocks may skip on that day
        // although it exists in the zone given.
        check.hour = 12;
        std::int64_t ignored = 0;
        if (!localMicroseconds(check, ignored))
            return false;
        const std::int64_t days =
            daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
        // Reckoned without the local zone: "2024-05-01T02:00+02:00" is 7200 seconds into the day
        // less an offset of 7200, so midnight UTC.
        microseconds = ((days * 86400 + t.hour * 3600 + t.minute * 60 + t.second) - offset) * kSecond;
    }
    // For Until the stretch is filled up to its last microsecond; a time given to the minute gets
    // 60000000 - 1 added.
    microseconds += fraction + (until ? precision - 1 : 0);
    return true;
}

namespace {

// report and metrics read a database only: no source, no filter.
std::string checkFleetCommand(const ReadOptions& o, bool haveSource, bool haveOutput, bool haveStale) {
    const bool ours = o.command == Command::Report || o.command == Command::Metrics;
    // Tested before the other commands leave this function, because --stale is wrong for them as
    // well.
    if (haveStale && o.command != Command::Report)
        return "--stale goes with report";
    if (!ours)
        return {};
    const std::string name = o.command == Command::Report ? "report" : "metrics";
    // The account and the largest size have no flag that says they were given; a value other than
    // the default tells it.
    if (haveSource || !o.hosts.empty() || !o.runIds.empty() || o.since || o.until || o.completeOnly || o.latest ||
        o.verbose || o.json || o.uid != SourceOptions{}.uid || o.maxSize != kDefaultMaxSize)
        return name + " reads the database only: no source, filter or other option";
    if (o.toStdout)
        return name + (o.command == Command::Report ? " writes a folder: --output DIR" : " writes to standard output without --output");
    // A report needs a folder, while metrics without --output goes to standard output.
    if (o.command == Command::Report && !haveOutput)
        return "report needs --output DIR";
    return {};
}

} // namespace

// The options are reset first, so nothing of an earlier call remains. Help and version return from
// inside the loop: what stands before them must be valid, what follows is not read, and the checks
// after the loop are skipped.
std::string parseReadOptions(const std::vector<std::string>& arguments, ReadOptions& o) {
    o = ReadOptions{};
    bool haveCommand = false;
    bool haveSource = false;
    bool haveOutput = false;
    bool loadOnly = false; // an option that only load takes
    bool haveJobs = false;
    bool haveStale = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        bool hasValue = false;
        if (option.starts_with("--")) {
            if (const std::size_t eq = option.find('='); eq != std::string::npos) {
                // Split at the first '=', so the value may contain more of them: "--output=a=b"
                // names "a=b".
                value = option.substr(eq + 1);
                option.resize(eq);
                hasValue = true;
            }
            if (takesValue(option) && !hasValue) {
                if (i + 1 == arguments.size())
                    return option + " needs a value";
                // The next argument is taken whatever it looks like, which lets "--since -3h" work
                // although the value starts with a hyphen.
                value = arguments[++i];
                hasValue = true;
            } else if (!takesValue(option) && hasValue) {
                return option + " takes no value";
            }
        }
        std::string problem;
        // Once version-key is given, a word without "--" is a version, even "list" or "-". This
        // must come before the commands are compared, or such a word would be taken for a second
        // command.
        if (haveCommand && o.command == Command::VersionKey && !option.starts_with("--")) {
            o.versions.push_back(option);
            continue;
        }
        if (option == "--help" || option == "-h") {
            o.command = Command::Help;
            return {};
        } else if (option == "--version") {
            o.command = Command::Version;
            return {};
        } else if (option == "list" || option == "extract" || option == "rows" || option == "load") {
            if (haveCommand)
                return "one command at a time";
            o.command = option == "list"      ? Command::List
                        : option == "extract" ? Command::Extract
                        : option == "rows"    ? Command::Rows
                                              : Command::Load;
            haveCommand = true;
        } else if (option == "report" || option == "metrics") {
            if (haveCommand)
                return "one command at a time";
            o.command = option == "report" ? Command::Report : Command::Metrics;
            haveCommand = true;
        } else if (option == "--stale") {
            if (!parseAge(value, o.staleAfter))
                return "--stale takes an age: a number and s, min, h, d or w (2d, 36h)";
            haveStale = true;
        } else if (option == "version-key") {
            if (haveCommand)
                return "one command at a time";
            o.command = Command::VersionKey;
            haveCommand = true;
        } else if (option == "--document") {
            // A problem with the source is kept and returned after the chain of options.
            problem = setSource(o, SourceKind::Documents, haveSource);
            o.documents.push_back(value);
        } else if (option == "--machine-id") {
            o.machineId = value;
        } else if (option == "--sqlite") {
            o.sqlite = value;
        } else if (option == "--clickhouse") {
            o.clickhouse = value;
        } else if (option == "--cluster") {
            o.cluster = value;
        } else if (option == "-") {
            problem = setSource(o, SourceKind::Stream, haveSource);
        } else if (option == "--directory") {
            problem = setSource(o, SourceKind::Directory, haveSource);
            o.directory = value;
        } else if (option == "--file") {
            problem = setSource(o, SourceKind::Files, haveSource);
            o.files.push_back(value);
        } else if (option == "--json") {
            o.json = true;
        } else if (option == "--complete") {
            o.completeOnly = true;
        } else if (option == "--latest") {
            o.latest = true;
        } else if (option == "--verbose") {
            o.verbose = true;
        } else if (option == "--output" || option == "--stdout") {
            if (haveOutput)
                return "--output or --stdout, once";
            // One flag serves --output and --stdout, so the two exclude each other and neither can
            // be repeated.
            haveOutput = true;
            o.toStdout = option == "--stdout";
            o.output = value;
        } else if (option == "--host") {
            o.hosts.push_back(value);
        } else if (option == "--run-id") {
            // Capital A to F become small before the check, so both spellings of an ID give the
            // same filter.
            for (char& c : value)
                c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
            if (!isRunId(value))
                return "--run-id takes 32 hexadecimal digits";
            o.runIds.push_back(value);
        } else if (option == "--uid") {
            std::uint64_t n = 0;
            // A number is tried first and must fit in 32 bits; anything else is looked up as the
            // name of an account.
            if (parseDecimal(value, 10, n) && n <= 0xFFFFFFFFu)
                o.uid = static_cast<std::uint32_t>(n);
            else if (!platform::accountId(value, o.uid))
                return "--uid takes an account's number or name; there is no account " + value;
        } else if (option == "--max-size") {
            if (!parseSize(value, o.maxSize))
                return "--max-size takes a number of bytes, with K, M or G after it";
            // The same limit is kept twice, as the size option and among the limits of the
            // document parser, and the two must stay equal.
            o.limits.documentBytes = o.maxSize;
        } else if (option == "--clock-skew") {
            if (!parseDuration(value, o.clockSkewSeconds))
                return "--clock-skew takes a number of seconds, or with s, min, h or d after it";
            loadOnly = true;
        } else if (option == "--jobs") {
            std::uint64_t jobs = 0;
            if (!parseDecimal(value, 4, jobs) || jobs == 0)
                return "--jobs takes a number of threads above 0";
            o.jobs = static_cast<std::size_t>(jobs);
            haveJobs = true;
        } else if (option == "--keep-pending") {
            std::uint64_t days = 0;
            if (!parseDecimal(value, 5, days) || days == 0)
                return "--keep-pending takes a number of days above 0";
            o.keepPendingDays = static_cast<std::int64_t>(days);
            loadOnly = true;
        } else if (option == "--max-attribute" || option == "--max-value" || option == "--max-array" ||
                   option == "--max-properties") {
            document::DocumentLimits& l = o.limits;
            // The reference picks the one limit that the option names, so a single parse and test
            // serve all four.
            std::uint64_t& limit = option == "--max-attribute" ? l.attributeBytes
                                   : option == "--max-value"   ? l.valueBytes
                                   : option == "--max-array"   ? l.arrayElements
                                                               : l.properties;
            if (!parseSize(value, limit) || limit == 0)
                return option + " takes a number above 0, with K, M or G after it";
        } else if (option == "--since" || option == "--until") {
            std::int64_t usec = 0;
            if (!parseWhen(value, option == "--since" ? WhenBound::Since : WhenBound::Until, usec))
                return option + " takes YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]', an ISO 8601 time, today, "
                                "yesterday, now, -3h, -1d or @SECONDS";
            (option == "--since" ? o.since : o.until) = usec;
        } else {
            return "unknown argument " + option;
        }
        if (!problem.empty())
            return problem;
        // Several checks below take an empty string to mean that the option was not given, so an
        // empty value such as "--sqlite=" has to be stopped here.
        if ((option == "--directory" || option == "--file" || option == "--output" || option == "--document" ||
             option == "--sqlite" || option == "--clickhouse" || option == "--cluster") &&
            value.empty())
            return option + " needs a value";
    }
    if (!haveCommand)
        return "list, extract, rows, load, report or metrics";
    // Runs before the general checks, so that report and metrics get a message about themselves:
    // "report --document x" hears that report reads the database only.
    if (const std::string problem = checkFleetCommand(o, haveSource, haveOutput, haveStale); !problem.empty())
        return problem;
    if (o.command == Command::VersionKey && (o.versions.empty() || haveSource))
        return "version-key takes versions and no source";
    // The two groups used below: rows holds the commands that take documents as a source, fleet
    // those that work on a database. The load command is in both.
    const bool rows = o.command == Command::Rows || o.command == Command::Load;
    const bool fleet = o.command == Command::Load || o.command == Command::Report || o.command == Command::Metrics;
    if (o.source == SourceKind::Documents && !rows)
        return "--document goes with rows and load";
    if (!o.machineId.empty() && o.source != SourceKind::Documents)
        return "--machine-id goes with --document";
    // With documents --host tells where they come from and is no filter, so a second name would
    // have no meaning.
    if (o.source == SourceKind::Documents && o.hosts.size() > 1)
        return "--host names the host of the documents once";
    if (rows && o.latest)
        return "--latest goes with list and extract";
    if ((!o.sqlite.empty() || !o.clickhouse.empty()) && !fleet)
        return "--sqlite and --clickhouse go with load, report and metrics";
    if (haveJobs && !rows)
        return "--jobs goes with rows and load";
    if (loadOnly && o.command != Command::Load)
        return "--keep-pending and --clock-skew go with load";
    // The two sides are equal when neither database is given and also when both are, so exactly
    // one passes.
    if (fleet && o.sqlite.empty() == o.clickhouse.empty())
        return std::string(o.command == Command::Load ? "load" : o.command == Command::Report ? "report" : "metrics") +
               " needs --sqlite FILE or --clickhouse URL";
    if (!o.cluster.empty() && (o.clickhouse.empty() || o.command != Command::Load))
        return "--cluster goes with load --clickhouse";
    if (!o.cluster.empty() && !store::isPlainName(o.cluster))
        return "--cluster: a cluster's name is letters, digits and '_': " + o.cluster;
    // Parsed only to find a bad URL before any work begins; the parsed form is dropped and the
    // options keep the text.
    if (store::ClickHouseUrl url; !o.clickhouse.empty()) {
        if (const std::string problem = store::parseClickHouseUrl(o.clickhouse, url, false); !problem.empty())
            return "--clickhouse: " + problem;
    }
    if (o.json && o.command != Command::List)
        return "--json goes with list";
    if (haveOutput && o.command != Command::Extract && !fleet)
        return "--output and --stdout go with extract";
    if (o.command == Command::Extract && !haveOutput)
        return "extract needs --output DIR or --stdout";
    return {};
}

} // namespace zv::reader
