/*
 * Writes text to standard error as UTF-8, carrying on after partial writes and interruptions.
 */
#include "platform/Console.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "text/Utf.h"

namespace zv::platform {

void writeConsole(std::u16string_view text) {
    const std::string bytes = toUtf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Console output is best effort: on a failure the rest is dropped and the caller learns
        // nothing.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace zv::platform
