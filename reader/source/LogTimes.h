#pragma once
// The time stamp that begins a record of the diagnostic log,
// "MM/DD/YYYY HH:MM:SS.mmm", is the writer's local time without its zone.
// Read in this machine's zone, it is shown in ISO 8601 with the offset in
// force then: "2013-07-03T14:05:09.042+02:00".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::reader {

struct LogStamp {
    std::size_t length = 0;         // of the stamp at the line's start
    std::int64_t microseconds = 0;  // since 1970, UTC
    std::string shown;
};

// Records stand in the file in the order of their stamps, which decides the
// hour repeated when the clocks go back: of its two instants, the earlier
// one not before the record read last (the first one for the first record),
// else the later one. A time skipped when the clocks go forward is read
// with the offset in force before it.
class LogTimes {
public:
    // False when the line begins with no time stamp (a line of a message
    // that spans lines, or not a record at all).
    bool read(std::u16string_view line, LogStamp& stamp);

private:
    std::optional<std::int64_t> last_;
};

} // namespace zv::reader
