#pragma once
// Unpredictable bytes from the system, for names and identifiers that
// others must not guess.

#include <cstddef>
#include <cstdint>

namespace zv::platform {

// Fills `size` bytes at `out`. Returns 0 or the system error code.
std::uint32_t randomBytes(void* out, std::size_t size);

} // namespace zv::platform
