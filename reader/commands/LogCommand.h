#pragma once
// log: the program's diagnostic log (UTF-16LE, CR LF, local times without
// their zone) as UTF-8 lines with ISO 8601 times and their offset, for
// grep, less and the like; followed as it grows, across rotations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/common/ReaderOutside.h"

namespace zv::reader {

struct LogOptions {
    bool follow = false;
    bool help = false;
    std::optional<std::int64_t> since; // microseconds since 1970, UTC
    std::string file;                  // empty: the log the program writes here
};

bool isLogCommand(const std::vector<std::string>& arguments);

// Empty when the arguments ("log" first) make the command; otherwise what is wrong.
std::string parseLogOptions(const std::vector<std::string>& arguments, LogOptions& options);

// The log file the program writes on this machine, as its settings say.
std::u16string programLogFile();

// The exit code.
int runLog(const std::vector<std::string>& arguments);

} // namespace zv::reader
