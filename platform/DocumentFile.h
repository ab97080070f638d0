#pragma once
// The document stream: wide text in, UTF-8 out, behind a byte-order mark,
// every line feed written as carriage return and line feed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace zv::platform {

class DocumentFile {
public:
    DocumentFile();
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Creates the file, or empties it when it is a regular file of ours.
    // Never follows a link at the name, and others cannot read it.
    // Returns 0 or the system error code.
    std::uint32_t open(std::u16string_view path);
    bool isOpen() const { return fd_ >= 0; }

    // A failed write is remembered and reported by close().
    void write(std::u16string_view text);

    // Bytes already in document form: ASCII, line feeds as CR LF.
    void writeEncoded(std::string_view bytes) {
        if (fd_ < 0 || kRecordHeader + bytes.size() + 3 > kBufferSize - used_) {
            writeEncodedSlowly(bytes);
            return;
        }
        putRecord(kEncodedRecord, bytes.size(), bytes.data(), bytes.size());
    }

    // Flushes and closes; 0 or the system error code of the first failure.
    std::uint32_t close();

private:
    // What is written is kept as records, wide text or bytes in document
    // form, each behind a 32-bit header of its kind and length; a record
    // starts on a multiple of four. The text is encoded where a full buffer
    // is written, on the writing thread, not here.
    static constexpr std::size_t kRecordHeader = 4;
    static constexpr std::uint32_t kEncodedRecord = 0x80000000u;
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

    void putRecord(std::uint32_t kind, std::size_t count, const void* data, std::size_t bytes) {
        const auto header = static_cast<std::uint32_t>(kind | count);
        std::memcpy(buffer_ + used_, &header, sizeof header);
        std::memcpy(buffer_ + used_ + kRecordHeader, data, bytes);
        used_ += kRecordHeader + ((bytes + 3) & ~std::size_t{3});
    }
    void writeEncodedSlowly(std::string_view bytes);
    void flush();

    // Full buffers go to the system while the next one fills.
    struct Behind;

    int fd_ = -1;
    std::uint32_t error_ = 0;
    std::size_t used_ = 0;
    char* buffer_ = nullptr;
    std::unique_ptr<Behind> behind_;
};

} // namespace zv::platform
