#pragma once
// Numbers as the service writes them into texts: decimal, no grouping, '.'
// as the point, whatever the locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::wbem {

std::u16string decimalText(std::int64_t value);
std::u16string decimalText(std::uint64_t value);
std::u16string realText(double value);

// A whole decimal text with an optional sign; false when it is not one or
// does not fit.
bool parseDecimal(std::u16string_view text, std::int64_t& value);
bool parseDecimal(std::u16string_view text, std::uint64_t& value);

} // namespace zv::wbem
