#pragma once
// The reader's one voice on standard error: "ZvTarnwickRead: " and a line.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::reader {

void say(const std::string& line);

// A count with its noun, one or many: "1 snapshot", "2 snapshots".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

// A system error code as the reader's messages show it: the text, then the number.
std::string errorText(std::uint32_t error);

} // namespace zv::reader
