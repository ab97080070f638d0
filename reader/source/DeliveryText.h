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

// The host's offset east of UTC, in minutes, as the delivery's records
// tell it: the run's start on the host's clock against the journal's time
// of its first record, to the quarter hour at or above (a run of less than
// a quarter hour); false when they do not tell it.
bool recordOffset(const DeliverySummary& delivery, int& minutes);

// The run's start on the host's clock with that offset, "yyyy-mm-dd
// hh:mm:ss+hh:mm" (`separator` between date and time); without one as the
// records give it.
std::string hostStart(const DeliverySummary& delivery, char separator = ' ');

// One line, without the line feed; `idDigits` of the machine ID shown.
std::string listLine(const DeliverySummary& delivery, std::size_t idDigits = kShortestMachineId);
std::string jsonLine(const DeliverySummary& delivery);

} // namespace zv::reader
