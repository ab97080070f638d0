/*
 * Keeps temporary data in a file without a name, so the system frees its space once the descriptor
 * closes, however the process ends. After create(), data goes in through write(); rewind() must
 * come before reading it back, since both directions share one file offset.
 */
#include "platform/ScratchFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/System.h"
#include "platform/posix/Descriptor.h"
#include "text/Utf.h"

namespace zv::platform {

std::uint32_t ScratchFile::create() {
    close();
    const std::string folder = toSystemBytes(tempDirectory());
    if (folder.empty())
        return ENOENT;
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    // A kernel that does not know O_TMPFILE sees a folder opened for writing and answers EISDIR.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // File systems without unnamed files: a named one, unlinked at once.
        std::string name = folder + "zvread-XXXXXX";
        // mkostemp writes the chosen characters over the X's, so `name` then holds the real name
        // to unlink.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    file_.reset(fd);
    return 0;
}

std::uint32_t ScratchFile::write(const void* data, std::size_t size) {
    return posix::writeAll(file_.get(), data, size);
}

std::uint32_t ScratchFile::rewind() {
    return ::lseek(file_.get(), 0, SEEK_SET) < 0 ? static_cast<std::uint32_t>(errno) : 0;
}

std::uint32_t ScratchFile::read(void* buffer, std::size_t size, std::size_t& got) {
    return posix::readSome(file_.get(), buffer, size, got);
}

} // namespace zv::platform
