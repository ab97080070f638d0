#pragma once
// A stored value in the one text form the report and the metrics show,
// whichever store it comes from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::reader::store {

// The text column when it holds something (strings, arrays as JSON,
// datetimes and intervals as the document wrote them, a uint64 beyond the
// signed range), else the integer (a boolean as true or false), else the
// real in its shortest form; absent when all three are.
std::optional<std::string> fleetValueText(std::string_view type, const std::optional<std::int64_t>& integer,
                                          const std::optional<double>& real, const std::optional<std::string>& text);

// A real in its shortest form that reads back the same.
std::string realText(double value);

} // namespace zv::reader::store
