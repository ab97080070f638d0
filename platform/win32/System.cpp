#include "platform/System.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace zv::platform {

namespace {

constexpr DWORD kPathBuffer = 260;

} // namespace

LocalTime localTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.milliseconds = now.wMilliseconds;
    return t;
}

std::u16string programPath() {
    wchar_t buffer[kPathBuffer] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, kPathBuffer);
    return win32::fromWide(buffer, n < kPathBuffer ? n : kPathBuffer - 1);
}

// The program comes in a zip and is unpacked into a folder of its own,
// which it may write.
ProgramLayout programLayout(std::u16string_view programFolder) {
    return {std::u16string(programFolder), std::u16string(programFolder)};
}

std::u16string tempDirectory() {
    wchar_t buffer[kPathBuffer] = {};
    const DWORD n = ::GetTempPathW(kPathBuffer, buffer);
    if (n == 0 || n >= kPathBuffer)
        return {};
    return win32::fromWide(buffer, n);
}

std::u16string defaultLogFolder() {
    wchar_t buffer[kPathBuffer] = {};
    const UINT n = ::GetWindowsDirectoryW(buffer, kPathBuffer);
    if (n == 0 || n >= kPathBuffer)
        return u"\\system32\\wbem\\logs\\";
    return win32::fromWide(buffer, n) + u"\\system32\\wbem\\logs\\";
}

std::uint32_t computerName(std::u16string& name) {
    wchar_t buffer[16] = {};
    DWORD size = 16;
    if (!::GetComputerNameW(buffer, &size))
        return win32::lastError();
    name = win32::fromWide(buffer, size);
    return 0;
}

std::uint32_t osMajorVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    static_assert(sizeof info == 276);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&info))
        return 0;
#pragma GCC diagnostic pop
    return info.dwMajorVersion;
}

} // namespace zv::platform
