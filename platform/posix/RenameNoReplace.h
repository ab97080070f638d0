#pragma once
// Giving a file a new name only where that name is free.

#include <cstdint>
#include <string>

namespace zv::platform::posix {

// Renames `from` to `to`, failing with EEXIST when `to` exists. Where the
// file system lacks the flag for it, a link (which never replaces) and the
// removal of the old name do the same. 0 or the system error code; EXDEV
// between two file systems.
std::uint32_t renameNoReplace(const std::string& from, const std::string& to);

} // namespace zv::platform::posix
