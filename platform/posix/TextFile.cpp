#include "platform/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/Codepage.h"
#include "text/Utf.h"

namespace zv::platform {

TextFileReader::~TextFileReader() {
    close();
}

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    const std::string native = toSystemBytes(path);
    // Non-blocking so that a pipe without a writer cannot stall the open.
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::uint32_t error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return error;
    }
    file_ = fd;
    const std::size_t have = ensure(3);
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_);
    if (have >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding_ = Encoding::Utf8;
        pos_ += 3;
    } else if (have >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding_ = Encoding::Utf16Le;
        pos_ += 2;
    }
    return 0;
}

std::size_t TextFileReader::ensure(std::size_t count) {
    while (end_ - pos_ < count && !eof_ && file_ != kNoFile) {
        if (pos_ > 0) {
            std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        ssize_t n;
        do {
            n = ::read(file_, buffer_ + end_, sizeof buffer_ - end_);
        } while (n < 0 && errno == EINTR);
        // A read error ends the reading as the end of the file would.
        if (n <= 0)
            eof_ = true;
        else
            end_ += static_cast<std::size_t>(n);
    }
    return end_ - pos_;
}

bool TextFileReader::decodeNext() {
    const std::size_t have = ensure(encoding_ == Encoding::Utf8 ? 4 : encoding_ == Encoding::Utf16Le ? 2 : 1);
    if (have == 0)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_ + pos_);
    switch (encoding_) {
    case Encoding::Ansi:
        queue_[queued_++] = ansiCharacter(b[0]);
        ++pos_;
        break;
    case Encoding::Utf16Le:
        // A lone last byte is half a character.
        queue_[queued_++] = have < 2 ? u'\xFFFD' : static_cast<char16_t>(b[0] | (b[1] << 8));
        pos_ += have < 2 ? 1 : 2;
        break;
    case Encoding::Utf8: {
        const Utf8Character c = decodeUtf8(std::string_view(buffer_ + pos_, have));
        if (!c.valid) {
            queue_[queued_++] = u'\xFFFD';
        } else if (c.codePoint >= 0x10000) {
            const char32_t v = c.codePoint - 0x10000;
            queue_[queued_++] = static_cast<char16_t>(0xD800 + (v >> 10));
            queue_[queued_++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            queue_[queued_++] = static_cast<char16_t>(c.codePoint);
        }
        pos_ += c.length;
        break;
    }
    }
    return true;
}

bool TextFileReader::take(char16_t& unit) {
    if (queued_ == 0 && !decodeNext())
        return false;
    unit = queue_[0];
    --queued_;
    for (std::size_t i = 0; i < queued_; ++i)
        queue_[i] = queue_[i + 1];
    return true;
}

bool TextFileReader::peek(char16_t& unit) {
    if (queued_ == 0 && !decodeNext())
        return false;
    unit = queue_[0];
    return true;
}

bool TextFileReader::readPiece(std::u16string& piece) {
    piece.clear();
    char16_t c = 0;
    while (piece.size() < kMaxPiece && take(c)) {
        char16_t next = 0;
        if (c == u'\r' && peek(next) && next == u'\n') {
            take(next);
            c = u'\n';
        }
        piece.push_back(c);
        if (c == u'\n')
            break;
    }
    return !piece.empty();
}

void TextFileReader::close() {
    if (file_ != kNoFile)
        ::close(std::exchange(file_, kNoFile));
    encoding_ = Encoding::Ansi;
    pos_ = 0;
    end_ = 0;
    eof_ = false;
    queued_ = 0;
}

} // namespace zv::platform
