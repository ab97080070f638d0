// What the shared file is on every system: ownership of its handle.

#include "platform/File.h"

#include <utility>

namespace zv::platform {

SharedFile::~SharedFile() {
    close();
}

SharedFile::SharedFile(SharedFile&& other) noexcept : file_(std::exchange(other.file_, kNoFile)) {}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, kNoFile);
    }
    return *this;
}

} // namespace zv::platform
