#pragma once
// A lock shared by every process of the machine that opens the same name.
// Only the system and administrators (and the account that made the lock
// first) can use it; a process that cannot open it has no lock.

#include <cstdint>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class NamedLock {
public:
    NamedLock() = default;
    ~NamedLock();
    NamedLock(NamedLock&& other) noexcept;
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Creates the lock, or opens it when another process made it already.
    // Not held after opening. 0 or the system error code.
    std::uint32_t open(std::u16string_view name);
    bool isOpen() const { return handle_ != kNoLock; }

    // Waits without a time limit. A lock whose holder ended is free again.
    void acquire();
    void release();
    void close();

    // Holds the lock (when there is one) for the life of the guard.
    class Hold {
    public:
        explicit Hold(NamedLock& lock);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        NamedLock* lock_;
    };

private:
    LockHandle handle_ = kNoLock;
};

} // namespace zv::platform
