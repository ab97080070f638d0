#pragma once
// File operations of the diagnostic log and the document delivery. Every
// status is 0 on success, otherwise the system error code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

// Statuses for a file found at a name that is not taken. They lie apart
// from the system's own error codes (bit 29, which Windows leaves to
// applications).
inline constexpr std::uint32_t kFileIsLink = 0x20000001;       // a symbolic link
inline constexpr std::uint32_t kFileIsNotRegular = 0x20000002; // a folder, device, pipe, ...
inline constexpr std::uint32_t kFileHasLinks = 0x20000003;     // a name of a file that has others
inline constexpr std::uint32_t kFileOfOtherOwner = 0x20000004; // neither the system's nor ours
inline constexpr std::uint32_t kFileOpenToOthers = 0x20000005; // others may open it

inline constexpr bool isRefusedFile(std::uint32_t status) {
    return status >= kFileIsLink && status <= kFileOpenToOthers;
}

// A file opened for reading and writing, created when absent, shared with
// other processes. Only a regular file with no other name, of the system's
// administrator or of the running account, is taken; anything else (a
// link, a second hard link, another user's file) is refused with one of
// the statuses above.
class SharedFile {
public:
    SharedFile() = default;

    // With `size`, also the file's size as it was opened, or -1 when the
    // system cannot tell it.
    std::uint32_t open(std::u16string_view path, std::int64_t* size = nullptr);
    bool isOpen() const { return file_.isOpen(); }
    std::uint32_t size(std::int64_t& bytes) const;
    // The next write lands after everything in the file, also after what
    // another process wrote since.
    std::uint32_t seekToEnd();
    // One write call for the whole buffer; a short write is a failure.
    std::uint32_t write(const void* data, std::size_t size);
    void close() { file_.reset(); }

private:
    UniqueFile file_;
};

std::uint32_t deleteFile(std::u16string_view path);
// 0 when nothing stands at the name or SharedFile::open would take what
// does; otherwise the status it would refuse it with.
std::uint32_t inspectSharedFile(std::u16string_view path);
// Whether the path does not depend on the current folder.
bool isAbsolutePath(std::u16string_view path);
// Whether the path names an existing folder, also through a link.
bool isExistingFolder(std::u16string_view path);
// Fails when the target exists (alreadyExists of platform/NewFile.h).
std::uint32_t moveFileNoReplace(std::u16string_view from, std::u16string_view to);
// Replaces an existing target; never copies across file systems.
std::uint32_t moveFileReplace(std::u16string_view from, std::u16string_view to);
// Swaps the two names in one step, folders too: whoever opens either name
// finds the one or the other, never neither. Linux only: Windows answers
// ERROR_NOT_SUPPORTED.
std::uint32_t exchangePaths(std::u16string_view first, std::u16string_view second);
// True for the status of a move between two file systems.
bool isOtherFileSystem(std::uint32_t status);

// The move between file systems: copies `from` into a new file beside `to`,
// flushes it to disk and renames it over `to`, so that `to` is only ever the
// old file or the whole new one; then removes `from`. On failure the new
// file is gone (also when a termination signal ends the process during the
// copy), `to` is as it was and `from` stays. Without `replace` the copy is
// put at `to` only where nothing stands there; a taken name fails as
// moveFileNoReplace does (alreadyExists of platform/NewFile.h), with the
// new file gone.
std::uint32_t copyFile(std::u16string_view from, std::u16string_view to, bool replace);
inline std::uint32_t copyFileReplace(std::u16string_view from, std::u16string_view to) {
    return copyFile(from, to, true);
}
inline std::uint32_t copyFileNoReplace(std::u16string_view from, std::u16string_view to) {
    return copyFile(from, to, false);
}

std::uint32_t fileSize(std::u16string_view path, std::uint64_t& bytes);
// The file system that holds path, or would hold it (a name not yet
// there), as its mount point and type: "/tmp (tmpfs)"; "unknown" when it
// cannot be told.
std::u16string fileSystemOf(std::u16string_view path);

} // namespace zv::platform
