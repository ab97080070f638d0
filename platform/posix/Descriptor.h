#pragma once
// Whole writes and single reads on a descriptor, retried when a signal
// interrupts them. 0 or the system error code.

#include <cstddef>
#include <cstdint>

namespace zv::platform::posix {

std::uint32_t writeAll(int fd, const void* data, std::size_t size);
// `got` is 0 at the end.
std::uint32_t readSome(int fd, void* buffer, std::size_t size, std::size_t& got);

} // namespace zv::platform::posix
