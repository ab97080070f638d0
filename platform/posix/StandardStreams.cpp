/*
 * Passes standard input and output through the shared descriptor helpers, which give error codes,
 * and tells whether standard error is a terminal.
 */
#include "platform/StandardStreams.h"

#include <unistd.h>

#include "platform/posix/Descriptor.h"

namespace zv::platform {

std::uint32_t readStandardInput(char* buffer, std::size_t size, std::size_t& got) {
    return posix::readSome(STDIN_FILENO, buffer, size, got);
}

std::uint32_t writeStandardOutput(std::string_view bytes) {
    return posix::writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace zv::platform
