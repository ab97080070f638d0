// What the named lock is on every system: ownership of the handle and the
// guard that holds it.

#include "platform/NamedLock.h"

#include <utility>

namespace zv::platform {

NamedLock::~NamedLock() {
    close();
}

NamedLock::NamedLock(NamedLock&& other) noexcept : handle_(std::exchange(other.handle_, kNoLock)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNoLock);
    }
    return *this;
}

NamedLock::Hold::Hold(NamedLock& lock) : lock_(&lock) {
    lock_->acquire();
}

NamedLock::Hold::~Hold() {
    lock_->release();
}

} // namespace zv::platform
