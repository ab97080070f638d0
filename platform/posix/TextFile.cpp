#include "platform/TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "text/Utf.h"

namespace zv::platform {

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    const std::string native = toUtf8(path);
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    file_ = fd;
    pos_ = 0;
    end_ = 0;
    eof_ = false;
    return 0;
}

bool TextFileReader::fill() {
    if (eof_ || file_ == kNoFile)
        return false;
    ssize_t n;
    do {
        n = ::read(file_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // A read error ends the reading as the end of the file would.
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

void TextFileReader::close() {
    if (file_ != kNoFile)
        ::close(std::exchange(file_, kNoFile));
    pos_ = 0;
    end_ = 0;
    eof_ = false;
}

} // namespace zv::platform
