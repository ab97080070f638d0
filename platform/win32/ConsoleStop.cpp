#include "platform/win32/ConsoleStop.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/win32/WideText.h"

namespace zv::platform::win32 {

namespace {

// The handler runs on a thread of its own; the lock keeps it from removing
// a name that is being changed, and it ends the process while holding it.
std::mutex& stopLock() {
    static std::mutex lock;
    return lock;
}

std::wstring& armedPath() {
    static std::wstring path;
    return path;
}

BOOL WINAPI onConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    stopLock().lock();
    // The document is open for writing but shared for deletion: it goes
    // when the process's handles close.
    if (!armedPath().empty())
        ::DeleteFileW(armedPath().c_str());
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

} // namespace

void removeOnConsoleStop(std::u16string_view path) {
    static const bool installed = ::SetConsoleCtrlHandler(&onConsoleStop, TRUE) != FALSE;
    (void)installed;
    const std::lock_guard<std::mutex> held(stopLock());
    armedPath() = toWide(path);
}

void keepOnConsoleStop(std::u16string_view path) {
    const std::lock_guard<std::mutex> held(stopLock());
    if (!armedPath().empty() && armedPath() == toWide(path))
        armedPath().clear();
}

} // namespace zv::platform::win32
