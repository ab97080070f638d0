#include "platform/DocumentFile.h"

#include <windows.h>

#include "platform/win32/ConsoleStop.h"
#include "platform/win32/WideText.h"

namespace zv::platform {

DocumentFile::~DocumentFile() {
    close();
}

std::uint32_t DocumentFile::open(std::u16string_view path) {
    close();
    error_ = 0;
    pendingHigh_ = 0;
    used_ = 0;
    // Nobody else writes it while the capture runs; a stop from the console
    // may delete it.
    const HANDLE file = ::CreateFileW(win32::toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return win32::lastError();
    file_ = file;
    win32::removeOnConsoleStop(path);
    put('\xEF');
    put('\xBB');
    put('\xBF');
    return 0;
}

void DocumentFile::flush() {
    std::size_t done = 0;
    while (done < used_ && error_ == 0) {
        DWORD written = 0;
        if (!::WriteFile(file_, buffer_ + done, static_cast<DWORD>(used_ - done), &written, nullptr))
            error_ = win32::lastError();
        else if (written == 0)
            error_ = ERROR_DISK_FULL;
        else
            done += written;
    }
    used_ = 0;
}

std::uint32_t DocumentFile::close() {
    if (file_ == kNoFile)
        return error_;
    endText();
    flush();
    if (!::CloseHandle(file_) && error_ == 0)
        error_ = win32::lastError();
    file_ = kNoFile;
    return error_;
}

} // namespace zv::platform
