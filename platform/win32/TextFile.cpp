// The runtime library's text mode does the reading: a carriage return and
// line feed arrive as one line feed, and Ctrl+Z ends the text, as it does
// for every text-mode reader on Windows.

#include "platform/TextFile.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/win32/WideText.h"

namespace zv::platform {

TextFileReader::~TextFileReader() {
    close();
}

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    int fd = -1;
    const errno_t error = ::_wsopen_s(&fd, win32::toWide(path).c_str(), _O_RDONLY | _O_TEXT, _SH_DENYNO, 0);
    if (error != 0 || fd < 0)
        return static_cast<std::uint32_t>(error != 0 ? error : ENOENT);
    fd_ = fd;
    pos_ = 0;
    end_ = 0;
    eof_ = false;
    return 0;
}

bool TextFileReader::fill() {
    if (eof_ || fd_ < 0)
        return false;
    const int n = ::_read(fd_, buffer_, sizeof buffer_);
    if (n <= 0) {
        // A read error ends the reading as the end of the file would.
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

bool TextFileReader::readPiece(std::string& piece) {
    piece.clear();
    while (piece.size() < kMaxPiece) {
        if (pos_ == end_ && !fill())
            break;
        const char c = buffer_[pos_++];
        piece.push_back(c);
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

void TextFileReader::close() {
    if (fd_ >= 0)
        ::_close(std::exchange(fd_, -1));
    pos_ = 0;
    end_ = 0;
    eof_ = false;
}

} // namespace zv::platform
