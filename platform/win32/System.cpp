/*
 * Answers questions about the clock, the machine, the system's folders and its error messages,
 * converting the wide text of Windows on the way out. The path queries share one fixed buffer
 * size, and each has its own answer to a path that does not fit: cut it, return nothing or fall
 * back to a fixed folder.
 */
#include "platform/System.h"

#include <windows.h>

#include <string>

#include "platform/win32/WideText.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

// Counts the terminating null, so paths of up to 259 characters fit.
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

std::int64_t currentTimeMicroseconds() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // 100-nanosecond steps since 1601.
    const std::uint64_t steps = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Ten steps make a microsecond, and 11644473600 seconds lie between 1601 and 1970. A count of
    // 116444736000000000 steps therefore gives 0, the start of 1970 in UTC.
    return static_cast<std::int64_t>(steps / 10) - 11644473600ll * 1000000;
}

std::u16string programPath() {
    wchar_t buffer[kPathBuffer] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, kPathBuffer);
    // A path that does not fit is cut and n equals the buffer size, so 259 characters are taken; a
    // failure gives n = 0 and an empty path.
    return win32::fromWide(buffer, n < kPathBuffer ? n : kPathBuffer - 1);
}

std::string errorText(std::uint32_t error) {
    wchar_t* text = nullptr;
    // The system allocates the text, which is why the address of the pointer is passed and
    // LocalFree follows. Placeholders such as %1 stay as they are, since no arguments are supplied
    // for them.
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    DWORD n = ::FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // A system without English messages says it in its own language.
    if (n == 0)
        n = ::FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (n == 0)
        return "error " + std::to_string(error);
    std::u16string message = win32::fromWide(text, n);
    ::LocalFree(text);
    // Its own full stop and line end; the callers add theirs.
    while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u'.' ||
                                message.back() == u' '))
        message.pop_back();
    return toUtf8(message);
}

// The program comes in a zip and is unpacked into a folder of its own,
// which it may write.
ProgramLayout programLayout(std::u16string_view programFolder) {
    return {std::u16string(programFolder), std::u16string(programFolder)};
}

std::u16string tempDirectory() {
    wchar_t buffer[kPathBuffer] = {};
    const DWORD n = ::GetTempPathW(kPathBuffer, buffer);
    // When the buffer is too small, n is the size needed and the buffer holds no usable path.
    if (n == 0 || n >= kPathBuffer)
        return {};
    return win32::fromWide(buffer, n);
}

std::u16string defaultLogFolder() {
    wchar_t buffer[kPathBuffer] = {};
    const UINT n = ::GetWindowsDirectoryW(buffer, kPathBuffer);
    // The fallback names no drive and so means the current one.
    if (n == 0 || n >= kPathBuffer)
        return u"\\system32\\wbem\\logs\\";
    return win32::fromWide(buffer, n) + u"\\system32\\wbem\\logs\\";
}

std::uint32_t computerName(std::u16string& name) {
    // A computer name here has at most 15 characters, plus the null; on success size no longer
    // counts the null.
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
    // Five 4-byte fields and 128 wide characters make 20 + 256 = 276, the size by which
    // GetVersionExW recognises this structure.
    static_assert(sizeof info == 276);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // From Windows 8.1 on, the answer depends on the versions the program's manifest declares; 0
    // means it could not be found.
    if (!::GetVersionExW(&info))
        return 0;
#pragma GCC diagnostic pop
    return info.dwMajorVersion;
}

} // namespace zv::platform
