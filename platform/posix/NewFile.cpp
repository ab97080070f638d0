/*
 * Creates files that must not be there yet, and answers the questions around that: whether an
 * error means the name is taken, whether a folder exists and how much room it has. NewFile keeps
 * its descriptor for writing, while createKeptFile leaves only the file behind and accepts one
 * that already exists.
 */
#include "platform/NewFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/posix/Descriptor.h"
#include "text/Utf.h"

namespace zv::platform {

std::uint32_t NewFile::create(std::u16string_view path) {
    close();
    const std::string native = toSystemBytes(path);
    int fd;
    do {
        // O_EXCL makes an existing name fail with EEXIST, which alreadyExists recognizes, so
        // nothing is overwritten.
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    file_.reset(fd);
    return 0;
}

std::uint32_t NewFile::write(const void* data, std::size_t size) {
    if (!file_.isOpen())
        return EBADF;
    return posix::writeAll(file_.get(), data, size);
}

std::uint32_t createKeptFile(std::u16string_view path, bool& created) {
    created = false;
    const std::string native = toSystemBytes(path);
    const std::size_t slash = native.find_last_of('/');
    // "a.log" gives ".", "/a.log" gives "/" and "/x/a.log" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return static_cast<std::uint32_t>(errno);
    // Group reading is granted only in a folder of the caller's that neither group nor others can
    // write to.
    const bool own = dir.st_uid == ::geteuid() && (dir.st_mode & (S_IWOTH | S_IWGRP)) == 0;
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, own ? 0640 : 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != EEXIST)
            return static_cast<std::uint32_t>(errno);
        struct stat there {};
        // Not followed, so a link at the name is refused with ELOOP; anything else there is left
        // untouched and counts as success.
        if (::lstat(native.c_str(), &there) != 0)
            return static_cast<std::uint32_t>(errno);
        return S_ISLNK(there.st_mode) ? static_cast<std::uint32_t>(ELOOP) : 0;
    }
    UniqueFile file;
    file.reset(fd);
    // Set before the group is changed, so it is true even when that step returns an error.
    created = true;
    // The group that may read it is the folder's; where it cannot be, no one's.
    if (own && dir.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0 &&
        ::fchmod(fd, 0600) != 0)
        return static_cast<std::uint32_t>(errno);
    return 0;
}

bool alreadyExists(std::uint32_t error) {
    return error == EEXIST;
}

std::uint32_t checkFolder(std::u16string_view path) {
    struct stat st {};
    if (::stat(toSystemBytes(path).c_str(), &st) != 0)
        return static_cast<std::uint32_t>(errno);
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(ENOTDIR);
}

std::uint32_t freeSpace(std::u16string_view folder, std::uint64_t& bytes) {
    struct statvfs st {};
    if (::statvfs(toSystemBytes(folder).c_str(), &st) != 0)
        return static_cast<std::uint32_t>(errno);
    // Blocks open to ordinary users, widened before multiplying: 1000 blocks of 4096 give 4096000
    // bytes.
    bytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    return 0;
}

} // namespace zv::platform
