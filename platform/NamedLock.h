#pragma once
// A lock shared by every process of the machine that writes the same log
// file. Only the system and administrators (and the account that made the
// lock first) can use it; a process that cannot open it has no lock.

#include <cstdint>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class NamedLock {
public:
    NamedLock() = default;

    // Creates the lock, or opens it when another process made it already.
    // `name` is its system-wide name; `fileBase` is the folder and name of
    // the log it guards: where the system has no named locks, the lock is
    // the file fileBase + ".lock" beside the log, so only those who may
    // write the log's folder can touch it. Not held after opening. 0, the
    // system error code, or a refusal status of platform/File.h.
    std::uint32_t open(std::u16string_view name, std::u16string_view fileBase);
    bool isOpen() const { return handle_.isOpen(); }

    // Waits without a time limit. A lock whose holder ended is free again.
    void acquire();
    void release();
    void close() { handle_.reset(); }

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
    UniqueLock handle_;
};

} // namespace zv::platform
