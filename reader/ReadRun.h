#pragma once
// One run of the reader: read the source, gather the deliveries, check
// them, and list them or write their documents.

#include <string>
#include <vector>

namespace zv::reader {

inline constexpr int kReadOk = 0;
inline constexpr int kReadUsage = 1;
inline constexpr int kReadSourceFailed = 2;
inline constexpr int kReadIncomplete = 3;

// argv[1] on, as the system's bytes; returns the exit code.
int runReader(const std::vector<std::string>& arguments);

} // namespace zv::reader
