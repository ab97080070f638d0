#pragma once
// Reading a text file in pieces, as the runtime library's text mode does:
// a carriage return followed by a line feed reads as one line feed.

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

    // Returns 0 or the system error code.
    std::uint32_t open(std::u16string_view path);

    // The next piece: bytes up to and including a line feed, at most
    // kMaxPiece of them. False at the end of the file or on a read error.
    bool readPiece(std::string& piece);

    void close();

private:
    bool fill();

    FileHandle file_ = kNoFile;
    char buffer_[4096];
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

} // namespace zv::platform
