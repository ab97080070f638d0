#pragma once
// Splits the text of a log file into its records, for tests that check
// what was logged rather than the exact bytes.

#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

struct LogRecord {
    std::u16string stamp;   // "MM/DD/YYYY hh:mm:ss.mmm"
    std::u16string level;   // "Information", ...
    std::u16string source;  // "ZvTarnwick.exe!wmain"
    std::u16string message; // after "| "
    // "[Level] source| message", the record without its time stamp.
    std::u16string withoutStamp() const;
};

// One record per line ending in CR LF; a message holding a line break is
// not split back (tests that need that read the bytes).
std::vector<LogRecord> parseLogRecords(std::u16string_view text);

} // namespace zv::test
