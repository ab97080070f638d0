#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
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

// The log tells who ran what and where the documents lie: not for every
// user. Readable by the administrators' group where root makes it.
constexpr mode_t kLogMode = 0640;
constexpr const char* kLogGroup = "adm";

// A file this process has just made, whatever the umask said; another
// owner's file is never changed.
void restrictNewLog(int fd, struct stat& st) {
    if (::geteuid() == 0) {
        struct group entry {};
        struct group* found = nullptr;
        char buffer[4096];
        // A service already running with that group makes no call that
        // its system-call filter may refuse.
        if (::getgrnam_r(kLogGroup, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            st.st_gid != found->gr_gid && ::fchown(fd, static_cast<uid_t>(-1), found->gr_gid) == 0)
            st.st_gid = found->gr_gid;
    }
    if (::fchmod(fd, kLogMode) == 0)
        st.st_mode = (st.st_mode & ~static_cast<mode_t>(07777)) | kLogMode;
}

} // namespace

std::uint32_t SharedFile::open(std::u16string_view path, std::int64_t* size) {
    close();
    // Non-blocking so that a device or pipe at the name cannot stall the
    // open; it is refused below. Appending, so that every write lands at
    // the end whoever wrote last.
    const std::string native = toSystemBytes(path);
    UniqueFile file;
    struct stat st {};
    std::uint32_t error = posix::openAndInspect(native, O_RDWR | O_NONBLOCK | O_APPEND, file, st);
    if (error == ENOENT) {
        error = posix::openAndInspect(native, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_APPEND, file, st, kLogMode);
        if (error == 0)
            restrictNewLog(file.get(), st);
        else if (error == EEXIST) // another writer made it meanwhile
            error = posix::openAndInspect(native, O_RDWR | O_NONBLOCK | O_APPEND, file, st);
    }
    if (error != 0)
        return posix::openRefusal(error);
    if (const std::uint32_t refusal = posix::refusalOf(st))
        return refusal;
    file_ = std::move(file);
    if (size != nullptr)
        *size = st.st_size;
    return 0;
}

std::uint32_t SharedFile::size(std::int64_t& bytes) const {
    struct stat st {};
    if (::fstat(file_.get(), &st) != 0)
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
        n = ::write(file_.get(), data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return lastError();
    if (static_cast<std::size_t>(n) != size)
        return ENOSPC;
    return 0;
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
