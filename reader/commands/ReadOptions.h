#pragma once
// The reader's command line: a command, one kind of source and the filters
// that select deliveries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/source/SourceOptions.h"

namespace zv::reader {

enum class Command { List, Extract, Rows, Load, Report, Metrics, VersionKey, Help, Version };

// 1 GiB; the record format itself ends at 2 GiB - 1.
inline constexpr std::uint64_t kDefaultMaxSize = 1ull << 30;

// The source and its filters, and what the command makes of them.
struct ReadOptions : SourceOptions {
    Command command = Command::List;
    bool json = false;
    std::string output; // extract and report: the folder; metrics: the file
    bool toStdout = false;
    bool latest = false;       // --latest: each host's newest complete delivery
    bool verbose = false;      // extract --output: names the files found done
    // extract: the largest document written.
    std::uint64_t maxSize = kDefaultMaxSize;
    // load: the database.
    std::string sqlite;
    std::string clickhouse;
    std::string cluster; // --cluster: the shards' tables made by the load
    // load: records of a delivery not complete are kept this long.
    std::int64_t keepPendingDays = 7;
    // load: a snapshot dated later than the clock by more is set aside.
    std::int64_t clockSkewSeconds = 3600;
    // report: a host without a snapshot for longer is stale (2 days by default).
    std::int64_t staleAfter = 2 * 86400 * 1000000ll;
    // version-key: the versions whose sort keys are printed.
    std::vector<std::string> versions;
};

extern const std::string_view kReaderUsage;

// Empty when the arguments (argv[1] on) make a command; otherwise what is wrong.
std::string parseReadOptions(const std::vector<std::string>& arguments, ReadOptions& options);

// Whether a source or filter option is followed by a value.
bool takesValue(std::string_view option);

// A number of seconds, with s, min, h or d after it.
bool parseDuration(std::string_view text, std::int64_t& seconds);

// A number of bytes, with K, M or G (1024, 1024^2, 1024^3) after it.
bool parseSize(std::string_view text, std::uint64_t& bytes);

// An age as --stale takes it: a number and a unit ("2d", "36h", "90 min").
bool parseAge(std::string_view text, std::int64_t& microseconds);

// A time as --since takes it (the first microsecond of what the text
// names) or --until (the last): "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" in
// local time, the same with 'T', fractions of seconds and a zone ("Z",
// "+HH:MM"), "today", "yesterday", "tomorrow", or "@seconds"; "now" and
// relative times ("-3h", "+1d", "2 days ago") are exact instants.
enum class WhenBound { Since, Until };
bool parseWhen(std::string_view text, WhenBound bound, std::int64_t& microseconds);

} // namespace zv::reader
