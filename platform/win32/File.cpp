#include "platform/File.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/win32/WideText.h"

namespace zv::platform {

using win32::lastError;
using win32::toWide;

SharedFile::~SharedFile() {
    close();
}

SharedFile::SharedFile(SharedFile&& other) noexcept : file_(std::exchange(other.file_, kNoFile)) {}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, kNoFile);
    }
    return *this;
}

std::uint32_t SharedFile::open(std::u16string_view path) {
    close();
    const HANDLE file = ::CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    file_ = file;
    return 0;
}

std::uint32_t SharedFile::size(std::int64_t& bytes) const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_, &size))
        return lastError();
    bytes = size.QuadPart;
    return 0;
}

std::uint32_t SharedFile::seekToEnd() {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(file_, zero, nullptr, FILE_END))
        return lastError();
    return 0;
}

std::uint32_t SharedFile::write(const void* data, std::size_t size) {
    if (size > MAXDWORD)
        return ERROR_INVALID_PARAMETER;
    DWORD written = 0;
    if (!::WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr))
        return lastError();
    if (written != size)
        return ERROR_DISK_FULL;
    return 0;
}

void SharedFile::close() {
    if (file_ != kNoFile)
        ::CloseHandle(std::exchange(file_, kNoFile));
}

std::uint32_t deleteFile(std::u16string_view path) {
    if (!::DeleteFileW(toWide(path).c_str()))
        return lastError();
    return 0;
}

std::uint32_t moveFileNoReplace(std::u16string_view from, std::u16string_view to) {
    if (!::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), 0))
        return lastError();
    return 0;
}

std::uint32_t moveFileReplace(std::u16string_view from, std::u16string_view to) {
    if (!::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return lastError();
    return 0;
}

} // namespace zv::platform
