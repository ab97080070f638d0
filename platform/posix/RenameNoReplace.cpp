/*
 * Renames in one kernel step where that is supported, and otherwise links the new name before
 * unlinking the old, so the file is never without a name.
 */
#include "platform/posix/RenameNoReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace zv::platform::posix {

std::uint32_t renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return static_cast<std::uint32_t>(errno);
    if (::link(from.c_str(), to.c_str()) != 0)
        return static_cast<std::uint32_t>(errno);
    if (::unlink(from.c_str()) != 0) {
        // Saved first, because withdrawing the new name may change errno.
        const auto error = static_cast<std::uint32_t>(errno);
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace zv::platform::posix
