/*
 * Opens a regular file named in wide text and reads its bytes in pieces, repeating calls that a
 * signal interrupts. A failed open returns an errno value.
 */
#include "platform/TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "text/Utf.h"

namespace zv::platform {

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    const std::string native = toSystemBytes(path);
    // Non-blocking so that a pipe without a writer cannot stall the open.
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    UniqueFile file(fd);
    struct stat st {};
    // st starts zeroed, so a failed fstat also ends in EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    file_ = std::move(file);
    readByteOrderMark();
    return 0;
}

// A read error gives 0, just as the end of the file does.
std::size_t TextFileReader::readSome(char* into, std::size_t room) {
    ssize_t n;
    do {
        n = ::read(file_.get(), into, room);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace zv::platform
