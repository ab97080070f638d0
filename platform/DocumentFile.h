#pragma once
// The document stream: wide text in, UTF-8 out, behind a byte-order mark,
// every line feed written as carriage return and line feed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class DocumentFile {
public:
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
    bool isOpen() const { return file_ != kNoFile; }

    // A failed write is remembered and reported by close().
    void write(std::u16string_view text);
    // The text as XML character data, escaped as it is encoded, in one
    // pass: markup characters and the carriage return as references, what
    // XML 1.0 forbids as U+FFFD. It ends at a zero character.
    void writeEscaped(std::u16string_view text);

    // Bytes already in document form: UTF-8, line feeds as CR LF.
    void writeEncoded(std::string_view bytes) {
        if (pendingHigh_ != 0 || file_ == kNoFile || bytes.size() > kBufferSize - used_) {
            writeEncodedSlowly(bytes);
            return;
        }
        std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    // A place in the stream, from which what is written next can be read
    // back while it is still in the buffer being filled. Text left open
    // before it (a high surrogate) is ended first, so that nothing of it
    // is read back.
    struct Mark {
        std::uint64_t buffer = 0;
        std::size_t at = 0;
    };
    Mark mark() {
        if (pendingHigh_ != 0)
            endText();
        return {buffersFilled_, used_};
    }
    // The bytes written since `from`; false when they have gone out since.
    bool writtenSince(Mark from, std::string_view& bytes) const {
        if (from.buffer != buffersFilled_ || from.at > used_)
            return false;
        bytes = std::string_view(buffer_ + from.at, used_ - from.at);
        return true;
    }

    // Flushes and closes; 0 or the system error code of the first failure.
    std::uint32_t close();

private:
    // Copies the ASCII run at p, up to end or a full buffer; returns where it stopped.
    const char16_t* copyAscii(const char16_t* p, const char16_t* end);
    void writeEncodedSlowly(std::string_view bytes);
    void putCharacter(char16_t c);
    void putCodePoint(std::uint32_t codePoint);
    void endText();
    void flush();
    void put(char byte) {
        if (used_ == kBufferSize)
            flush();
        buffer_[used_++] = byte;
    }

    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

    // The buffers and the thread that writes them out.
    struct Behind;
    // The buffers and the byte-order mark, once the file is made; false when
    // the memory cannot be had.
    bool startDocument();
    // Closes what is open and forgets the last document's state, before a
    // new file is made.
    void restart();
    // The system's: every byte to the file, and closing it; 0 or the
    // system error code.
    static std::uint32_t writeAll(FileHandle file, const char* bytes, std::size_t length);
    static std::uint32_t closeFile(FileHandle file);

    FileHandle file_ = kNoFile;
    std::uint32_t error_ = 0;
    char16_t pendingHigh_ = 0;
    std::size_t used_ = 0;
    // Counts the buffers handed on, for mark().
    std::uint64_t buffersFilled_ = 0;
    char* buffer_ = nullptr;
    std::unique_ptr<Behind> behind_;
};

} // namespace zv::platform
