// What the code under test writes to the standard error handle, caught in
// a file. The handles fit the header's integers, as every kernel handle
// does (HandleToLong).

#include "support/StderrCapture.h"

#include <windows.h>

#include <filesystem>

#include "support/Files.h"

namespace zv::test {

namespace {

// The process id keeps test programs running side by side apart.
std::filesystem::path captureFile() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    return std::filesystem::path(folder) /
           (L"zvstderr-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()));
}

} // namespace

StderrCapture::StderrCapture() {
    const std::filesystem::path path = captureFile();
    // The handle is opened for reading too, because text() reads back through it; closing it also
    // deletes the file.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    // If the file can't be created, the standard error handle stays as it was.
    if (file == INVALID_HANDLE_VALUE)
        return;
    saved_ = HandleToLong(::GetStdHandle(STD_ERROR_HANDLE));
    file_ = HandleToLong(file);
    ::SetStdHandle(STD_ERROR_HANDLE, file);
}

StderrCapture::~StderrCapture() {
    restore();
}

// The first call ends the capture: it puts the old handle back, rewinds past what was written,
// reads to the end and closes the file. Later calls return the same text.
std::string StderrCapture::text() {
    if (file_ != -1) {
        const HANDLE file = LongToHandle(file_);
        ::SetStdHandle(STD_ERROR_HANDLE, LongToHandle(saved_));
        LARGE_INTEGER start{};
        ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
            text_.append(buffer, n);
        restore();
    }
    return text_;
}

// The -1 marks a finished capture, so the destructor does nothing after text() has already
// restored the handle.
void StderrCapture::restore() {
    if (file_ == -1)
        return;
    ::SetStdHandle(STD_ERROR_HANDLE, LongToHandle(saved_));
    ::CloseHandle(LongToHandle(file_));
    file_ = -1;
}

} // namespace zv::test
