#pragma once
// The forms in which the reader shows what it read: text that cannot break
// a line, names that cannot make a path, and times.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::reader {

// Valid UTF-8 without control characters, which would make a line into two
// or move the cursor: each becomes '?'.
std::string printable(std::string_view text);

// Letters, digits, '.', '-' and '_' kept, any other character '_' (a
// surrogate pair being one), at most `longest` characters.
std::string safeName(std::string_view text, std::size_t longest);

// The one shown form of a host name, in lists and in file names: the safe
// form, a leading '.' '_', at most 64 characters, "unknown" when empty: a
// name that can neither make a path nor hide a file.
std::string safeHostName(std::string_view hostname);

// The fewest characters shown of a machine ID: clones of one image often
// share more.
inline constexpr std::size_t kShortestMachineId = 8;

// The fewest characters, at least kShortestMachineId, at which no two of
// the machine IDs are the same, so that the hosts listed together are
// told apart.
std::size_t machineIdDigits(std::vector<std::string> ids);

// The first `digits` characters of a machine ID in the same safe form, "-"
// when there is none.
std::string shortMachineId(std::string_view machineId, std::size_t digits = kShortestMachineId);

// The run's own "mm-dd-yy" as "yyyy-mm-dd", as lists show dates.
std::string isoDate(const std::string& date);
// The same; false for a text not of that form.
bool runDate(const std::string& date, std::string& iso);

// Microseconds since 1970 as "yyyy-mm-ddThh:mm:ssZ".
std::string utcTime(std::uint64_t microseconds);
// A signed count, before 1970 too, as "yyyy-mm-ddThh:mm:ss.ffffffZ".
std::string utcMicroseconds(std::int64_t microseconds);

// An offset east of UTC as "+hh:mm" or "-hh:mm".
std::string utcOffset(int minutes);
// The same moment on a clock `offsetMinutes` east of UTC, to the second,
// with that offset: "yyyy-mm-ddThh:mm:ss+hh:mm".
std::string offsetTime(std::int64_t microseconds, int offsetMinutes);

} // namespace zv::reader
