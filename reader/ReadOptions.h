#pragma once
// The reader's command line: a command, one kind of source and the filters
// that select deliveries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::reader {

enum class Command { List, Extract, Rows, Load, VersionKey, Help };
// Documents: files that mode "file" wrote, not deliveries.
enum class SourceKind { Local, Directory, Files, Stream, Documents };

// 1 GiB; the record format itself ends at 2 GiB - 1.
inline constexpr std::uint64_t kDefaultMaxSize = 1ull << 30;

struct ReadOptions {
    Command command = Command::List;
    SourceKind source = SourceKind::Local;
    std::string directory;
    std::vector<std::string> files;
    bool json = false;
    std::string output; // extract: the folder
    bool toStdout = false;
    // Each kind given more than once selects any of its values.
    std::vector<std::string> hosts; // the raw _HOSTNAME or its shown form
    std::vector<std::string> runIds;
    std::optional<std::int64_t> since; // microseconds since 1970
    std::optional<std::int64_t> until;
    bool completeOnly = false; // --complete
    bool latest = false;       // --latest: each host's newest complete delivery
    bool verbose = false;      // extract --output: names the files found done
    // Only records of this account's tool count as deliveries.
    std::uint32_t uid = 0;
    // extract: the largest document written.
    std::uint64_t maxSize = kDefaultMaxSize;
    // rows and load: --document files, and the host they come from.
    std::vector<std::string> documents;
    std::string machineId;
    // load: the database.
    std::string sqlite;
    std::string clickhouse;
    // version-key: the versions whose sort keys are printed.
    std::vector<std::string> versions;
};

extern const std::string_view kReaderUsage;

// Empty when the arguments (argv[1] on) make a command; otherwise what is wrong.
std::string parseReadOptions(const std::vector<std::string>& arguments, ReadOptions& options);

// Whether a source or filter option is followed by a value.
bool takesValue(std::string_view option);

// A number of bytes, with K, M or G (1024, 1024^2, 1024^3) after it.
bool parseSize(std::string_view text, std::uint64_t& bytes);

// A time as --since takes it (the first microsecond of what the text
// names) or --until (the last): "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" in
// local time, the same with 'T', fractions of seconds and a zone ("Z",
// "+HH:MM"), "today", "yesterday", "tomorrow", or "@seconds"; "now" and
// relative times ("-3h", "+1d", "2 days ago") are exact instants.
enum class WhenBound { Since, Until };
bool parseWhen(std::string_view text, WhenBound bound, std::int64_t& microseconds);

} // namespace zv::reader
