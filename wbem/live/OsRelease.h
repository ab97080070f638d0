#pragma once
// The operating system's identification file (etc/os-release, or
// usr/lib/os-release when the first is missing).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

struct OsRelease {
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<std::string> get(std::string_view key) const;
};

// Empty when neither file can be read.
OsRelease readOsRelease(const LiveSources& sources);

// One assignment line: KEY=value with shell-style quoting; false for
// comments, blank and malformed lines.
bool parseOsReleaseLine(std::string_view line, std::string& key, std::string& value);

} // namespace zv::wbem::live
