#pragma once
// The document's encoding: wide text in, UTF-8 out behind a byte-order
// mark, every line feed as carriage return and line feed, and character
// data escaped on its way. The one place that turns text into document
// bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/DocumentFile.h"

namespace zv {

class DocumentStream {
public:
    DocumentStream() = default;
    ~DocumentStream() { close(); }
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    // Creates the file (see platform::DocumentFile::open) and starts it
    // with the byte-order mark; 0 or the system error code.
    std::uint32_t open(std::u16string_view path);
    bool isOpen() const { return buffer_ != nullptr; }

    // A failed write is remembered and reported by close().
    void write(std::u16string_view text);
    // The text as XML character data, escaped as it is encoded, in one
    // pass: markup characters and the carriage return as references, what
    // XML 1.0 forbids as U+FFFD. It ends at a zero character.
    void writeEscaped(std::u16string_view text);

    // Bytes already in document form: UTF-8, line feeds as CR LF.
    void writeEncoded(std::string_view bytes) {
        if (pendingHigh_ != 0 || buffer_ == nullptr || bytes.size() > kBufferSize - used_) {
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
    static constexpr std::size_t kBufferSize = platform::DocumentFile::kBufferSize;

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

    platform::DocumentFile file_;
    char* buffer_ = nullptr;
    char16_t pendingHigh_ = 0;
    std::size_t used_ = 0;
    // Counts the buffers handed on, for mark().
    std::uint64_t buffersFilled_ = 0;
};

} // namespace zv
