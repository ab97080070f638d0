#include "platform/Handles.h"

#include <cerrno>
#include <unistd.h>

namespace zv::platform {

// Not retried when a signal interrupts it: Linux has let go of the
// descriptor all the same.
std::uint32_t closeHandle(FileHandle handle) {
    return ::close(handle) == 0 ? 0 : static_cast<std::uint32_t>(errno);
}

} // namespace zv::platform
