#pragma once
// What the reader shows of a delivery: a list line, a JSON line, and the
// name of its document file.

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/Deliveries.h"

namespace zv::reader {

// Valid UTF-8 without control characters, which would make a line into two
// or move the cursor: each becomes '?'.
std::string printable(std::string_view text);

// A JSON string of UTF-8 text; a sequence that is not UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

// The run's own "mm-dd-yy" as "yyyy-mm-dd", as lists show dates.
std::string isoDate(const std::string& date);

// Microseconds since 1970 as "yyyy-mm-ddThh:mm:ssZ".
std::string utcTime(std::uint64_t microseconds);

// The one shown form of a host name, in lists and in file names: letters,
// digits, '.', '-' and '_' kept, any other character '_', a leading '.'
// '_', at most 64 characters, "unknown" when empty: a name that can
// neither make a path nor hide a file.
std::string safeHostName(std::string_view hostname);

// The first 8 characters of a machine ID in the same safe form, "-" when
// there is none.
std::string shortMachineId(std::string_view machineId);

// "<host>-<yyyymmdd>-<hhmmss>-<first 8 of RUN_ID or process ID>.xml"; only
// for a delivery whose date and time were checked.
std::string documentName(const DeliverySummary& delivery);

// One line, without the line feed.
std::string listLine(const DeliverySummary& delivery);
std::string jsonLine(const DeliverySummary& delivery);

} // namespace zv::reader
