#pragma once
// The reader's command line: a command, one kind of source and the filters
// that select deliveries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::reader {

enum class Command { List, Extract, Help };
enum class SourceKind { Local, Directory, Files, Stream };

struct ReadOptions {
    Command command = Command::List;
    SourceKind source = SourceKind::Local;
    std::string directory;
    std::vector<std::string> files;
    bool json = false;
    std::string output; // extract: the folder
    bool toStdout = false;
    std::optional<std::string> host;
    std::optional<std::string> runId;
    std::optional<std::int64_t> since; // microseconds since 1970
    std::optional<std::int64_t> until;
};

extern const std::string_view kReaderUsage;

// Empty when the arguments (argv[1] on) make a command; otherwise what is wrong.
std::string parseReadOptions(const std::vector<std::string>& arguments, ReadOptions& options);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" in local time, or "@seconds".
bool parseWhen(std::string_view text, std::int64_t& microseconds);

} // namespace zv::reader
