#pragma once
// The system's handles as the platform classes hold them, the value of
// each that holds nothing, and their one owner: descriptors on POSIX
// systems, HANDLEs on Windows; and the room for the signal mask that
// StopSignalsHeld keeps.

#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zv::platform {

#ifdef _WIN32
using FileHandle = HANDLE;
using MappingHandle = HANDLE;
using LockHandle = HANDLE;
using ThreadHandle = HANDLE;
inline const FileHandle kNoFile = INVALID_HANDLE_VALUE;
inline const MappingHandle kNoMapping = nullptr;
inline const LockHandle kNoLock = nullptr;
// Stop requests reach a console program as control events, not signals.
struct SavedSignalMask {};
#else
using FileHandle = int;
// A file is mapped from its own descriptor.
using MappingHandle = int;
using LockHandle = int;
// A pthread_t; the POSIX side checks that it is one.
using ThreadHandle = unsigned long;
inline constexpr FileHandle kNoFile = -1;
inline constexpr MappingHandle kNoMapping = -1;
inline constexpr LockHandle kNoLock = -1;
// Room for a sigset_t; the POSIX side checks that it fits.
struct SavedSignalMask {
    alignas(8) unsigned char bytes[128];
};
#endif

inline FileHandle noFile() {
    return kNoFile;
}
inline MappingHandle noMapping() {
    return kNoMapping;
}
inline LockHandle noLock() {
    return kNoLock;
}

// Closes a handle of the system: 0, or the system error code.
std::uint32_t closeHandle(FileHandle handle);

// The one owner of a handle: closed when the owner goes or takes another,
// so that no path closes one by hand. `None` gives the value that holds
// nothing.
template <class Handle, Handle (*None)()>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    bool isOpen() const { return handle_ != None(); }
    // The handle, no longer owned.
    Handle release() { return std::exchange(handle_, None()); }
    void reset(Handle handle = None()) {
        const Handle old = std::exchange(handle_, handle);
        if (old != None())
            closeHandle(old);
    }
    // Where the close's own failure matters (the write-back of data that
    // did not fit): 0, or the system error code.
    std::uint32_t close() { return isOpen() ? closeHandle(release()) : 0; }

private:
    Handle handle_ = None();
};

using UniqueFile = UniqueHandle<FileHandle, &noFile>;
using UniqueMapping = UniqueHandle<MappingHandle, &noMapping>;
using UniqueLock = UniqueHandle<LockHandle, &noLock>;

} // namespace zv::platform
