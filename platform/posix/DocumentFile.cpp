#include "platform/DocumentFile.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

DocumentFile::~DocumentFile() {
    close();
}

std::uint32_t DocumentFile::open(std::u16string_view path) {
    close();
    error_ = 0;
    pendingHigh_ = 0;
    used_ = 0;
    const std::string native = toSystemBytes(path);
    // Only a file made here and now is written: whatever is found at the
    // name, a file of ours included, belongs to someone else.
    int fd = -1;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(native, O_WRONLY | O_CREAT | O_EXCL, fd, st))
        return error;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return EEXIST;
    }
    if (::fchmod(fd, 0600) != 0) {
        const auto error = static_cast<std::uint32_t>(errno);
        ::close(fd);
        ::unlink(native.c_str());
        return error;
    }
    file_ = fd;
    put('\xEF');
    put('\xBB');
    put('\xBF');
    return 0;
}

void DocumentFile::flush() {
    std::size_t done = 0;
    while (done < used_ && error_ == 0) {
        const ssize_t n = ::write(file_, buffer_ + done, used_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error_ = static_cast<std::uint32_t>(errno);
        else if (n == 0)
            error_ = ENOSPC;
        else
            done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

std::uint32_t DocumentFile::close() {
    if (file_ == kNoFile)
        return error_;
    endText();
    flush();
    if (::close(file_) != 0 && error_ == 0)
        error_ = static_cast<std::uint32_t>(errno);
    file_ = kNoFile;
    return error_;
}

} // namespace zv::platform
