// The named lock is an exclusive flock on a file in the lock folder. The
// kernel drops a flock when the last descriptor of its holder closes, so a
// holder that dies frees the lock.
//
// Access: the file is made owner-only (0600), so an account that did not
// make it cannot open it unless it is root. An existing file is used only
// when it is a plain owner-only file of root or of the caller: a flock needs
// no write access, so a file that others can open, or that another account
// planted, would let them hold the log up.

#include "platform/NamedLock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/posix/Locations.h"
#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

constexpr std::size_t kMaxReadable = 180;

bool safeByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// The name as a file name: bytes outside a safe set become '_'; a long name
// is cut and gets the hash of the whole name, so that it stays distinct.
std::string lockFileName(std::u16string_view name) {
    const std::string bytes = toUtf8(name);
    std::string file;
    for (const char c : bytes)
        file.push_back(safeByte(c) ? c : '_');
    if (file.size() > kMaxReadable) {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        char tail[20];
        std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
        file.resize(kMaxReadable);
        file.append(tail);
    }
    return file + ".lock";
}

} // namespace

NamedLock::~NamedLock() {
    close();
}

NamedLock::NamedLock(NamedLock&& other) noexcept : handle_(std::exchange(other.handle_, kNoLock)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNoLock);
    }
    return *this;
}

std::uint32_t NamedLock::open(std::u16string_view name) {
    close();
    const std::string path = posix::lockFolder() + lockFileName(name);
    int fd = -1;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(path, O_RDWR | O_CREAT, fd, st))
        return error;
    const bool ownerOnly = (st.st_mode & 077) == 0;
    if (!S_ISREG(st.st_mode) || !ownerOnly || (st.st_uid != 0 && st.st_uid != ::geteuid())) {
        ::close(fd);
        return EACCES;
    }
    handle_ = fd;
    return 0;
}

void NamedLock::acquire() {
    if (handle_ == kNoLock)
        return;
    while (::flock(handle_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void NamedLock::release() {
    if (handle_ != kNoLock)
        ::flock(handle_, LOCK_UN);
}

void NamedLock::close() {
    if (handle_ != kNoLock)
        ::close(std::exchange(handle_, kNoLock));
}

NamedLock::Hold::Hold(NamedLock& lock) : lock_(&lock) {
    lock_->acquire();
}

NamedLock::Hold::~Hold() {
    lock_->release();
}

} // namespace zv::platform
