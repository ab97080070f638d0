#pragma once
// An existing file opened for reading and mapped whole, read-only and
// private to the process. Every status is 0 on success, otherwise the
// system error code.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Opens an existing file for reading; never through a symbolic link.
    std::uint32_t open(std::u16string_view path);
    // The whole size in bytes, taken when the file was opened.
    std::uint64_t size() const { return size_; }
    // Prepares a read-only mapping of the whole file; an empty file or one
    // that is not a regular file cannot be mapped.
    std::uint32_t createMapping();
    // Makes all bytes of the file readable at data(); needs the mapping.
    std::uint32_t mapView();
    const unsigned char* data() const { return view_; }

    void unmapView();
    void closeMapping();
    void close();

private:
    UniqueFile file_;
    MappingHandle mapping_ = kNoMapping;
    std::uint64_t size_ = 0;
    const unsigned char* view_ = nullptr;
};

} // namespace zv::platform
