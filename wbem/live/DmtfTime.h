#pragma once
// Datetimes in the DMTF text form "yyyymmddHHMMSS.mmmmmmsUUU".

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MachineInfo.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

std::u16string dmtfDateTime(const platform::CalendarTime& time, std::int32_t microseconds);

// The local time of a moment since 1970 UTC; nothing when the calendar
// conversion fails.
std::optional<std::u16string> localDmtfDateTime(const LiveMachine& machine, std::int64_t unixSeconds,
                                                std::int32_t microseconds);

} // namespace zv::wbem::live
