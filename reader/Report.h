#pragma once
// What the reader shows of a delivery: a list line, a JSON line, and the
// name of its document file.

#include <string>
#include <string_view>

#include "reader/Deliveries.h"

namespace zv::reader {

// Letters, digits, '.', '-' and '_' kept, any other character '_', at most
// 64 characters, "unknown" when empty: a host name that cannot make a path.
std::string safeHostName(std::string_view hostname);

// "<host>-<yyyymmdd>-<hhmmss>-<first 8 of RUN_ID or process ID>.xml"; only
// for a delivery whose date and time were checked.
std::string documentName(const DeliverySummary& delivery);

// One line, without the line feed.
std::string listLine(const DeliverySummary& delivery);
std::string jsonLine(const DeliverySummary& delivery);

} // namespace zv::reader
