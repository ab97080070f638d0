#pragma once
// A file read as other processes append to it and rename it away, and the
// wait for it to change: for following a shared log. Every status is 0 on
// success, otherwise the system error code.
// Linux only (the reader): a POSIX half, no Windows one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

// Which file a name stands for: a renamed file keeps it, a new one at the
// old name does not.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file opened for reading only, read from its start on.
class FollowedFile {
public:
    std::uint32_t open(std::u16string_view path);
    bool isOpen() const { return file_.isOpen(); }
    void close() { file_.reset(); }
    // The next bytes; `got` is 0 at the end of what is there now.
    std::uint32_t read(char* buffer, std::size_t size, std::size_t& got);
    const FileIdentity& identity() const { return identity_; }

private:
    UniqueFile file_;
    FileIdentity identity_;
};

// What stands at the name now.
std::uint32_t identityAt(std::u16string_view path, FileIdentity& identity);
// The status of a name that nothing stands at.
bool isNoSuchFile(std::uint32_t status);

// Waits for a file of one folder to change, or for a stop signal
// (interrupt, termination, hang-up) once they are held.
class ChangeWait {
public:
    ChangeWait() = default;
    // Gives back the stop signals held, dropping any that came.
    ~ChangeWait();
    ChangeWait(const ChangeWait&) = delete;
    ChangeWait& operator=(const ChangeWait&) = delete;

    // From now on a stop signal no longer ends the process: wait says it.
    std::uint32_t holdStopSignals();
    // Files of the folder written, made, renamed or removed end a wait
    // early; without a watch (the system refused it), a wait lasts its time.
    std::uint32_t watch(std::u16string_view folder);

    enum class Wake { Changed, TimedOut, Stopped };
    Wake wait(int milliseconds);

private:
    UniqueFile changes_;
    UniqueFile signals_;
    bool holding_ = false;
    SavedSignalMask saved_{};
};

} // namespace zv::platform
