#pragma once
// A file made for writing that did not exist before: owner-only, never
// through a link, never over an existing file. Every status is 0 on
// success, otherwise the system error code. Linux only (the reader) but
// for alreadyExists, which every system answers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class NewFile {
public:
    NewFile() = default;

    // Fails when anything exists at the path.
    std::uint32_t create(std::u16string_view path);
    bool isOpen() const { return file_.isOpen(); }
    // All bytes or a failure.
    std::uint32_t write(const void* data, std::size_t size);
    // A failed close can be the write-back of data that did not fit.
    std::uint32_t close() { return file_.close(); }

private:
    UniqueFile file_;
};

// A file that a service keeps, such as a database: made empty when missing,
// owner-only, or readable by the folder's group too where the folder is the
// caller's own and no one else may write in it; never through a link (a
// link at the path is refused). `created` tells that it was made now.
std::uint32_t createKeptFile(std::u16string_view path, bool& created);

// The error of a name that is taken.
bool alreadyExists(std::uint32_t error);

// 0 when the path names an existing folder.
std::uint32_t checkFolder(std::u16string_view path);

// The bytes that an unprivileged writer may still put into the file system
// of the folder.
std::uint32_t freeSpace(std::u16string_view folder, std::uint64_t& bytes);

} // namespace zv::platform
