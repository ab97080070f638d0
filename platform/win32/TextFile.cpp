/*
 * Reads a text file piece by piece. Opening drops the previous file, accepts only a file on a disk
 * and deals with the byte order mark before a caller reads.
 */
#include "platform/TextFile.h"

#include <windows.h>

#include <utility>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::uint32_t TextFileReader::open(std::u16string_view path) {
    close();
    // Writing is shared, so a file that another program still has open for writing can be read.
    UniqueFile file(::CreateFileW(win32::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen())
        return win32::lastError();
    // A device or a pipe would block or never end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return ERROR_INVALID_FUNCTION;
    file_ = std::move(file);
    readByteOrderMark();
    return 0;
}

std::size_t TextFileReader::readSome(char* into, std::size_t room) {
    DWORD n = 0;
    // A failed read returns 0 just as the end of the file does.
    if (!::ReadFile(file_.get(), into, static_cast<DWORD>(room), &n, nullptr))
        return 0;
    return n;
}

} // namespace zv::platform
