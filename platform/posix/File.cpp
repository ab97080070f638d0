#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/posix/OpenedFile.h"
#include "platform/posix/RenameNoReplace.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

std::uint32_t lastError() {
    return static_cast<std::uint32_t>(errno);
}

} // namespace

std::uint32_t SharedFile::open(std::u16string_view path, std::int64_t* size) {
    close();
    // Non-blocking so that a device or pipe at the name cannot stall the
    // open; it is refused below. Appending, so that every write lands at
    // the end whoever wrote last.
    int fd = -1;
    struct stat st {};
    if (const std::uint32_t error =
            posix::openAndInspect(toSystemBytes(path), O_RDWR | O_CREAT | O_NONBLOCK | O_APPEND, fd, st, 0644))
        return posix::openRefusal(error);
    if (const std::uint32_t refusal = posix::refusalOf(st)) {
        ::close(fd);
        return refusal;
    }
    file_ = fd;
    if (size != nullptr)
        *size = st.st_size;
    return 0;
}

std::uint32_t SharedFile::size(std::int64_t& bytes) const {
    struct stat st {};
    if (::fstat(file_, &st) != 0)
        return lastError();
    bytes = st.st_size;
    return 0;
}

std::uint32_t SharedFile::seekToEnd() {
    // Opened for appending: each write goes to the end by itself.
    return 0;
}

std::uint32_t SharedFile::write(const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::write(file_, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return lastError();
    if (static_cast<std::size_t>(n) != size)
        return ENOSPC;
    return 0;
}

void SharedFile::close() {
    if (file_ != kNoFile)
        ::close(std::exchange(file_, kNoFile));
}

std::uint32_t deleteFile(std::u16string_view path) {
    if (::unlink(toSystemBytes(path).c_str()) != 0)
        return lastError();
    return 0;
}

std::uint32_t inspectSharedFile(std::u16string_view path) {
    struct stat st {};
    if (::lstat(toSystemBytes(path).c_str(), &st) != 0)
        return errno == ENOENT ? 0 : lastError();
    if (S_ISLNK(st.st_mode))
        return kFileIsLink;
    return posix::refusalOf(st);
}

bool isAbsolutePath(std::u16string_view path) {
    return !path.empty() && path.front() == u'/';
}

bool isExistingFolder(std::u16string_view path) {
    struct stat st {};
    return ::stat(toSystemBytes(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint32_t moveFileNoReplace(std::u16string_view from, std::u16string_view to) {
    return posix::renameNoReplace(toSystemBytes(from), toSystemBytes(to));
}

std::uint32_t moveFileReplace(std::u16string_view from, std::u16string_view to) {
    if (::rename(toSystemBytes(from).c_str(), toSystemBytes(to).c_str()) != 0)
        return lastError();
    return 0;
}

} // namespace zv::platform
