// The named lock is an exclusive flock on the file beside the log it guards,
// named after the log. The kernel drops a flock when the last descriptor of
// its holder closes, so a holder that dies frees the lock.
//
// Access: the file is made owner-only (0600), so an account that did not
// make it cannot open it unless it is root. An existing file is used only
// when it is a plain owner-only file of root or of the caller with one link:
// a flock needs no write access, so a file that others can open, or that
// another account planted, would let them hold the log up.

#include "platform/NamedLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/File.h"
#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

std::uint32_t NamedLock::open(std::u16string_view, std::u16string_view fileBase) {
    close();
    const std::string path = toSystemBytes(fileBase) + ".lock";
    UniqueFile file;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(path, O_RDWR | O_CREAT | O_NONBLOCK, file, st))
        return posix::openRefusal(error);
    std::uint32_t refusal = posix::refusalOf(st);
    if (refusal == 0 && (st.st_mode & 077) != 0)
        refusal = kFileOpenToOthers;
    if (refusal != 0)
        return refusal;
    handle_.reset(file.release());
    return 0;
}

void NamedLock::acquire() {
    if (!handle_.isOpen())
        return;
    while (::flock(handle_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
}

void NamedLock::release() {
    if (handle_.isOpen())
        ::flock(handle_.get(), LOCK_UN);
}

} // namespace zv::platform
