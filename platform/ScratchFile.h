#pragma once
// A file without a name in the temporary folder, written and read back;
// it is gone when closed, also when the process dies. Every status is 0 on
// success, otherwise the system error code. Linux only (the reader): a
// POSIX half, no Windows one.

#include <cstddef>
#include <cstdint>

#include "platform/Handles.h"

namespace zv::platform {

class ScratchFile {
public:
    ScratchFile() = default;

    std::uint32_t create();
    // All bytes or a failure.
    std::uint32_t write(const void* data, std::size_t size);
    // Reading starts again at the first byte.
    std::uint32_t rewind();
    // `got` is 0 at the end.
    std::uint32_t read(void* buffer, std::size_t size, std::size_t& got);
    void close() { file_.reset(); }

private:
    UniqueFile file_;
};

} // namespace zv::platform
