#pragma once
// The file a document goes into: created only where nothing is at the name
// yet, readable by its owner alone, and filled buffer by buffer while a
// thread of its own writes the full ones out. It knows bytes only; what
// they say is the document writer's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class DocumentFile {
public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

    DocumentFile();
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Creates the file; fails when anything is at the name already (never
    // opens, empties or follows what it finds). Others cannot read it.
    // Returns 0 or the system error code.
    std::uint32_t open(std::u16string_view path);
    // The error of open() when something stands at the name.
    static bool isNameTaken(std::uint32_t error);
    bool isOpen() const { return file_.isOpen(); }

    // The buffer to fill, kBufferSize bytes; null while no file is open.
    char* buffer() const { return buffer_; }
    // The first `length` bytes of the buffer go out; returns the next
    // buffer to fill. A failed write is remembered and reported by close().
    char* handOver(std::size_t length);

    // Writes the first `length` bytes of the buffer, waits for the rest and
    // closes; 0 or the system error code of the first failure.
    std::uint32_t close(std::size_t length = 0);

private:
    // The buffers and the thread that writes them out.
    struct Behind;
    // The first buffer, once the file is made; false when the memory
    // cannot be had.
    bool startBuffers();
    // Closes what is open and forgets the last file's state, before a new
    // file is made.
    void restart();
    // The system's: every byte to the file; 0 or the system error code.
    static std::uint32_t writeAll(FileHandle file, const char* bytes, std::size_t length);

    UniqueFile file_;
    std::uint32_t error_ = 0;
    char* buffer_ = nullptr;
    std::unique_ptr<Behind> behind_;
};

} // namespace zv::platform
