#include "platform/TextFile.h"

#include <windows.h>

#include <utility>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    const HANDLE file = ::CreateFileW(win32::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return win32::lastError();
    file_ = file;
    pos_ = 0;
    end_ = 0;
    eof_ = false;
    return 0;
}

bool TextFileReader::fill() {
    if (eof_ || file_ == kNoFile)
        return false;
    DWORD n = 0;
    if (!::ReadFile(file_, buffer_, sizeof buffer_, &n, nullptr) || n == 0) {
        // A read error ends the reading as the end of the file would.
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = n;
    return true;
}

void TextFileReader::close() {
    if (file_ != kNoFile)
        ::CloseHandle(std::exchange(file_, kNoFile));
    pos_ = 0;
    end_ = 0;
    eof_ = false;
}

} // namespace zv::platform
