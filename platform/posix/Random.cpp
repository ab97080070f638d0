/*
 * Fills a buffer from the kernel's random source, asking again for the rest when a call is
 * interrupted or falls short.
 */
#include "platform/Random.h"

#include <cerrno>
#include <sys/random.h>

namespace zv::platform {

std::uint32_t randomBytes(void* out, std::size_t size) {
    auto* at = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = ::getrandom(at, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO stands in for it.
        if (n <= 0)
            return n < 0 ? static_cast<std::uint32_t>(errno) : EIO;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace zv::platform
