#pragma once
// The system's accounts, by name. Linux only (the reader): a POSIX half,
// no Windows one.

#include <cstdint>
#include <string>

namespace zv::platform {

// The number of the account of that name; false when there is none.
bool accountId(const std::string& name, std::uint32_t& id);

} // namespace zv::platform
