/*
 * Opens a file and judges it by the status of its descriptor, so the verdict concerns the very
 * file that was opened, even if the name changes meanwhile. Callers use openAndInspect() first,
 * then openRefusal() on its error or refusalOf() on the status it filled.
 */
#include "platform/posix/OpenedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "platform/File.h"

namespace zv::platform::posix {

std::uint32_t openAndInspect(const std::string& path, int flags, UniqueFile& file, struct stat& status,
                             mode_t mode) {
    file.reset();
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    // Owns the descriptor until the status is read, so a failed fstat closes it and the caller's
    // `file` stays empty.
    UniqueFile opened(fd);
    if (::fstat(fd, &status) != 0)
        return static_cast<std::uint32_t>(errno);
    file = std::move(opened);
    return 0;
}

std::uint32_t openRefusal(std::uint32_t error) {
    switch (error) {
    case ELOOP:
        return kFileIsLink;
    case EISDIR:
    case ENXIO:
        return kFileIsNotRegular;
    default:
        return error;
    }
}

std::uint32_t refusalOf(const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        return kFileIsNotRegular;
    // A second link means the same file can be reached and changed under another name.
    if (status.st_nlink != 1)
        return kFileHasLinks;
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return kFileOfOtherOwner;
    return 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace zv::platform::posix
