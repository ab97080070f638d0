#pragma once
// Standard input and output as byte streams, for a program whose results
// are data. Every status is 0 on success, otherwise the system error code.
// Linux only (the reader): a POSIX half, no Windows one.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv::platform {

// `got` is 0 at the end of the input.
std::uint32_t readStandardInput(char* buffer, std::size_t size, std::size_t& got);
// All bytes or a failure.
std::uint32_t writeStandardOutput(std::string_view bytes);
bool standardErrorIsTerminal();

} // namespace zv::platform
