#include "platform/DocumentFile.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::uint32_t DocumentFile::open(std::u16string_view path) {
    restart();
    // Only a file made here and now is written: whatever is found at the
    // name belongs to someone else. Nobody else writes it while the capture
    // runs; a stop from the console may delete it.
    const std::wstring name = win32::toWide(path);
    file_.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.isOpen())
        return win32::lastError();
    if (!startBuffers()) {
        file_.reset();
        ::DeleteFileW(name.c_str());
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

bool DocumentFile::isNameTaken(std::uint32_t error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::uint32_t DocumentFile::writeAll(FileHandle file, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const std::size_t left = length - done;
        const DWORD part = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, bytes + done, part, &written, nullptr))
            return win32::lastError();
        if (written == 0)
            return ERROR_DISK_FULL;
        done += written;
    }
    return 0;
}

} // namespace zv::platform
