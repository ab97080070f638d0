#pragma once
// What the reader shows of a delivery: a list line, a JSON line, and the
// name of its document file.

#include <string>

#include "reader/common/Shown.h"
#include "reader/source/Deliveries.h"

namespace zv::reader {

// "<host>-<yyyymmdd>-<hhmmss>-<first 8 of RUN_ID or process ID>.xml"; only
// for a delivery whose date and time were checked.
std::string documentName(const DeliverySummary& delivery);

// One line, without the line feed; `idDigits` of the machine ID shown.
std::string listLine(const DeliverySummary& delivery, std::size_t idDigits = kShortestMachineId);
std::string jsonLine(const DeliverySummary& delivery);

} // namespace zv::reader
