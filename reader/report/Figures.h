#pragma once
// How the report shows times, ages and sizes.

#include <cstdint>
#include <optional>
#include <string>

namespace zv::reader::report {

inline constexpr std::int64_t kSecond = 1000000;
inline constexpr std::int64_t kDay = 86400 * kSecond;

// Days since 1970 as "yyyy-mm-dd".
std::string dayText(std::int64_t day);
// An instant as the host's clock showed it: "yyyy-mm-dd hh:mm:ss +hh:mm",
// `zoneMinutes` east of UTC; "-" without a zone.
std::string hostTime(std::int64_t microseconds, const std::optional<int>& zoneMinutes);
// How long ago: "12 min", "5 h", "3 d 4 h"; "0 min" for a time ahead.
std::string ageText(std::int64_t microseconds);
// Bytes in decimal units, three figures: "950 MB", "12.5 GB".
std::string bytesText(std::int64_t bytes);

} // namespace zv::reader::report
