#pragma once
// The reader's one voice on standard error: "ZvTarnwickRead: " and a line.

#include <cstdint>
#include <string>

namespace zv::reader {

void say(const std::string& line);

// A system error code as the reader's messages show it: the text, then the number.
std::string errorText(std::uint32_t error);

} // namespace zv::reader
