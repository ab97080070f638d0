#pragma once
// Opening a file by name without following a link there, and looking at what
// was opened before trusting it.

#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "platform/Handles.h"

namespace zv::platform::posix {

// Opens path with flags | O_NOFOLLOW | O_CLOEXEC (with `mode` when created)
// and reads its status. 0 with `file` open, or the system error code with
// nothing open.
std::uint32_t openAndInspect(const std::string& path, int flags, UniqueFile& file, struct stat& status,
                             mode_t mode = 0600);

// The refusal status for an open that failed on what stands at the name (a
// link, a folder, a socket); other errors as they are.
std::uint32_t openRefusal(std::uint32_t error);

// 0 for a regular file with one link, of root or of the running account;
// otherwise the refusal status of platform/File.h.
std::uint32_t refusalOf(const struct stat& status);

// The folder a path names its file in: "." for a bare name, "/" at the top.
std::string folderOf(const std::string& path);

} // namespace zv::platform::posix
