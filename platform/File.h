#pragma once
// File operations of the diagnostic log and the document delivery. Every
// status is 0 on success, otherwise the system error code.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv::platform {

// A file opened for reading and writing, created when absent, shared with
// other processes, never through a symbolic link at its name.
class SharedFile {
public:
    SharedFile() = default;
    ~SharedFile();
    SharedFile(SharedFile&& other) noexcept;
    SharedFile& operator=(SharedFile&& other) noexcept;
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    std::uint32_t open(std::u16string_view path);
    bool isOpen() const { return fd_ >= 0; }
    std::uint32_t size(std::int64_t& bytes) const;
    std::uint32_t seekToEnd();
    // One write call for the whole buffer; a short write is a failure.
    std::uint32_t write(const void* data, std::size_t size);
    void close();

private:
    int fd_ = -1;
};

std::uint32_t deleteFile(std::u16string_view path);
// Whether the path does not depend on the current folder.
bool isAbsolutePath(std::u16string_view path);
// Whether the path names an existing folder, also through a link.
bool isExistingFolder(std::u16string_view path);
// Fails when the target exists.
std::uint32_t moveFileNoReplace(std::u16string_view from, std::u16string_view to);
// Replaces an existing target; never copies across file systems.
std::uint32_t moveFileReplace(std::u16string_view from, std::u16string_view to);

} // namespace zv::platform
