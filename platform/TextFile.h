#pragma once
// Reading a text file in pieces, as the runtime library's text mode does:
// a carriage return followed by a line feed reads as one line feed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

class TextFileReader {
public:
    static constexpr std::size_t kMaxPiece = 255;

    TextFileReader() = default;
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Opens a regular file only: a device, a pipe or a folder would block or
    // never end. Returns 0 or the system error code.
    std::uint32_t open(std::u16string_view path);

    // The next piece: characters up to and including a line feed, at most
    // kMaxPiece of them. A file that starts with the UTF-8 or the UTF-16LE
    // byte-order mark is read in that encoding (the mark skipped, a sequence
    // that is not text as U+FFFD); any other file in the ANSI code page, one
    // byte a character. False at the end of the file or on a read error.
    bool readPiece(std::u16string& piece);

    void close();

private:
    enum class Encoding { Ansi, Utf8, Utf16Le };

    // At least `count` bytes in the buffer unless the file ends first.
    std::size_t ensure(std::size_t count);
    // Reads what comes next into `room` bytes at `into`: how many, 0 at the
    // end of the file or on a read error.
    std::size_t readSome(char* into, std::size_t room);
    // Takes the encoding from the mark at the start of the file, if any.
    void readByteOrderMark();
    // Decodes the next character into the queue of units.
    bool decodeNext();
    bool take(char16_t& unit);
    bool peek(char16_t& unit);

    UniqueFile file_;
    Encoding encoding_ = Encoding::Ansi;
    char buffer_[4096];
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    // Decoded units not yet taken: a surrogate pair, or a peeked unit.
    std::array<char16_t, 3> queue_{};
    std::size_t queued_ = 0;
};

} // namespace zv::platform
