/*
 * Both functions turn the results of the system's read and write into a plain status and keep no
 * state; the descriptor stays the caller's.
 */
#include "platform/posix/Descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace zv::platform::posix {

std::uint32_t writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return static_cast<std::uint32_t>(errno);
        // No progress and no errno: without this exit the loop could spin forever.
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::uint32_t readSome(int fd, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        // One successful read is enough, so `got` may be less than `size` before the end.
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return static_cast<std::uint32_t>(errno);
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

} // namespace zv::platform::posix
