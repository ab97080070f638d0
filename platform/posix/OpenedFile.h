#pragma once
// Opening a file by name without following a link there, and looking at what
// was opened before trusting it.

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace zv::platform::posix {

// Opens path with flags | O_NOFOLLOW | O_CLOEXEC (mode 0600 when created)
// and reads its status. 0 with fd open, or the system error code with no
// descriptor left open.
std::uint32_t openAndInspect(const std::string& path, int flags, int& fd, struct stat& status);

// The folder a path names its file in: "." for a bare name, "/" at the top.
std::string folderOf(const std::string& path);

} // namespace zv::platform::posix
