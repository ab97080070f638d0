// What the named lock is on every system: the guard that holds it.

#include "platform/NamedLock.h"

namespace zv::platform {

NamedLock::Hold::Hold(NamedLock& lock) : lock_(&lock) {
    lock_->acquire();
}

NamedLock::Hold::~Hold() {
    lock_->release();
}

} // namespace zv::platform
