#include "platform/TextFile.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    const HANDLE file = ::CreateFileW(win32::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return win32::lastError();
    // A device or a pipe would block or never end.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return ERROR_INVALID_FUNCTION;
    }
    file_ = file;
    readByteOrderMark();
    return 0;
}

std::size_t TextFileReader::ensure(std::size_t count) {
    while (end_ - pos_ < count && !eof_ && file_ != kNoFile) {
        if (pos_ > 0) {
            std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        DWORD n = 0;
        // A read error ends the reading as the end of the file would.
        if (!::ReadFile(file_, buffer_ + end_, static_cast<DWORD>(sizeof buffer_ - end_), &n, nullptr) || n == 0)
            eof_ = true;
        else
            end_ += n;
    }
    return end_ - pos_;
}

void TextFileReader::close() {
    if (file_ != kNoFile)
        ::CloseHandle(std::exchange(file_, kNoFile));
    encoding_ = Encoding::Ansi;
    pos_ = 0;
    end_ = 0;
    eof_ = false;
    queued_ = 0;
}

} // namespace zv::platform
