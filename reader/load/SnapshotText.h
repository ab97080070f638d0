#pragma once
// Texts of a snapshot row that both databases keep.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::reader::load {

// Microseconds since 1970 as "yyyy-mm-ddThh:mm:ss.ffffffZ".
std::u16string utcText(std::int64_t microseconds);

// The names as a JSON array of strings.
std::u16string jsonList(const std::vector<std::u16string>& names);

} // namespace zv::reader::load
