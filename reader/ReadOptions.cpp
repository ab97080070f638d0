/*
 * Turns the command line into a ReadOptions, or into a sentence that says what is wrong with it.
 * parseReadOptions walks the arguments once, splits off each option's value and stores it, with
 * parseSize and parseWhen for sizes and times and setSource to keep to one kind of source. Rules
 * that join two options are tested only after the walk, since arguments may come in any order. The
 * options may be partly filled when a problem is returned, so the caller must look at the text
 * first.
 */
#include "reader/ReadOptions.h"

#include "platform/Accounts.h"
#include "platform/System.h"
#include "reader/Decimal.h"
#include "reader/DeliveryRecord.h"

namespace zv::reader {

const std::string_view kReaderUsage =
    "usage: ZvTarnwickRead [SOURCE] list [--json] [FILTER...]\n"
    "       ZvTarnwickRead [SOURCE] extract (--output DIR | --stdout) [FILTER...]\n"
    "SOURCE: the local journal when none is given, or --directory DIR, or\n"
    "        --file FILE (repeatable), or - for an export stream on standard input\n"
    "FILTER: --host NAME, --run-id ID, --since WHEN, --until WHEN, where WHEN is\n"
    "        YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]' (local time) or @SECONDS\n"
    "--uid UID|NAME: the account whose tool made the deliveries (root by default)\n"
    "--max-size BYTES[K|M|G]: extract no larger document (1G by default)\n";

namespace {

// Takes exactly count digits, so a month written as "3" is refused; value is left alone on
// failure.
bool digits(std::string_view text, std::size_t count, int& value) {
    std::uint64_t n = 0;
    if (text.size() != count || !parseDecimal(text, count, n))
        return false;
    value = static_cast<int>(n);
    return true;
}

// An option named here takes the next argument as its value when it has no '=', whatever that
// argument looks like. A new option with a value needs its name here as well as a branch in
// parseReadOptions.
bool takesValue(std::string_view option) {
    return option == "--directory" || option == "--file" || option == "--output" || option == "--host" ||
           option == "--run-id" || option == "--since" || option == "--until" || option == "--uid" ||
           option == "--max-size";
}

// chosen tells a source the user named from the default in o.source, which a first choice may
// replace. Only files may be named again: a second --directory or "-" is refused.
std::string setSource(ReadOptions& o, SourceKind kind, bool& chosen) {
    if (chosen && o.source != kind)
        return "one kind of source at a time";
    if (chosen && kind != SourceKind::Files)
        return "one source of that kind at a time";
    o.source = kind;
    chosen = true;
    return {};
}

} // namespace

bool parseSize(std::string_view text, std::uint64_t& bytes) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        const char last = text.back();
        // No suffix leaves the unit at 1. "2M" gives the unit 1048576, then the text "2", and so
        // 2097152 bytes.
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

bool parseWhen(std::string_view text, std::int64_t& microseconds) {
    if (text.starts_with('@')) {
        std::uint64_t seconds = 0;
        if (!parseDecimal(text.substr(1), 12, seconds))
            return false;
        // Twelve digits of seconds make less than 10^18 microseconds, which a signed 64-bit number
        // holds.
        microseconds = static_cast<std::int64_t>(seconds) * 1000000;
        return true;
    }
    platform::LocalTime t;
    // The length is tested first because text[4] and text[7] are read next.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4), 4, t.year) ||
        !digits(text.substr(5, 2), 2, t.month) || !digits(text.substr(8, 2), 2, t.day))
        return false;
    const std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        // After the date, 6 characters are " HH:MM" and 9 are " HH:MM:SS"; any other length is
        // refused before rest is indexed. "2024-03-05 06:07" leaves " 06:07", so the hour is at 1
        // and the minute at 4.
        if ((rest.size() != 6 && rest.size() != 9) || rest[0] != ' ' || rest[3] != ':' ||
            !digits(rest.substr(1, 2), 2, t.hour) || !digits(rest.substr(4, 2), 2, t.minute))
            return false;
        if (rest.size() == 9 && (rest[6] != ':' || !digits(rest.substr(7, 2), 2, t.second)))
            return false;
    }
    // Two digits can still say 99, so the ranges are tested here. For the day, only a value below
    // 1 is refused at this point.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    std::int64_t seconds = 0;
    if (!platform::localTimeToSeconds(t, seconds))
        return false;
    microseconds = seconds * 1000000;
    return true;
}

std::string parseReadOptions(const std::vector<std::string>& arguments, ReadOptions& o) {
    o = ReadOptions{};
    bool haveCommand = false;
    bool haveSource = false;
    bool haveOutput = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        bool hasValue = false;
        if (option.starts_with("--")) {
            if (const std::size_t eq = option.find('='); eq != std::string::npos) {
                value = option.substr(eq + 1);
                option.resize(eq);
                hasValue = true;
            }
            if (takesValue(option) && !hasValue) {
                if (i + 1 == arguments.size())
                    return option + " needs a value";
                value = arguments[++i];
                hasValue = true;
            } else if (!takesValue(option) && hasValue) {
                return option + " takes no value";
            }
        }
        std::string problem;
        if (option == "--help" || option == "-h") {
            // Returns at once: what follows --help is not looked at, and no command is needed.
            o.command = Command::Help;
            return {};
        } else if (option == "list" || option == "extract") {
            if (haveCommand)
                return "one command at a time";
            o.command = option == "list" ? Command::List : Command::Extract;
            haveCommand = true;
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
        } else if (option == "--output" || option == "--stdout") {
            if (haveOutput)
                return "--output or --stdout, once";
            haveOutput = true;
            o.toStdout = option == "--stdout";
            o.output = value;
        } else if (option == "--host") {
            o.host = value;
        } else if (option == "--run-id") {
            // Folded to lower case before the test and before it is kept, so both spellings of an
            // ID give the same filter.
            for (char& c : value)
                c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
            if (!isRunId(value))
                return "--run-id takes 32 hexadecimal digits";
            o.runId = value;
        } else if (option == "--uid") {
            std::uint64_t n = 0;
            // A number wins over a name. One too large for 32 bits, such as 4294967296, is looked
            // up as a name instead.
            if (parseDecimal(value, 10, n) && n <= 0xFFFFFFFFu)
                o.uid = static_cast<std::uint32_t>(n);
            else if (!platform::accountId(value, o.uid))
                return "--uid takes an account's number or name; there is no account " + value;
        } else if (option == "--max-size") {
            if (!parseSize(value, o.maxSize))
                return "--max-size takes a number of bytes, with K, M or G after it";
        } else if (option == "--since" || option == "--until") {
            std::int64_t usec = 0;
            if (!parseWhen(value, usec))
                return option + " takes YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]' or @SECONDS";
            (option == "--since" ? o.since : o.until) = usec;
        } else {
            return "unknown argument " + option;
        }
        if (!problem.empty())
            return problem;
        // Catches "--output=" and the like as well as an empty argument after the option. --stdout
        // has no value and so is not in the test.
        if ((option == "--directory" || option == "--file" || option == "--output") && value.empty())
            return option + " needs a value";
    }
    if (!haveCommand)
        return "list or extract";
    if (o.json && o.command != Command::List)
        return "--json goes with list";
    if (haveOutput && o.command != Command::Extract)
        return "--output and --stdout go with extract";
    if (o.command == Command::Extract && !haveOutput)
        return "extract needs --output DIR or --stdout";
    return {};
}

} // namespace zv::reader
