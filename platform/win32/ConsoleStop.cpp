#include "platform/win32/ConsoleStop.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"

namespace zv::platform::win32 {

namespace {

// The handler runs on a thread of its own; the lock keeps it from removing
// a name that is being changed, and it ends the process while holding it.
// Held again by the thread that holds the stops while it makes a file.
std::recursive_mutex& stopLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::vector<std::wstring>& armedPaths() {
    static std::vector<std::wstring> paths;
    return paths;
}

BOOL WINAPI onConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    stopLock().lock();
    // The files are open for writing but shared for deletion: they go
    // when the process's handles close.
    for (const std::wstring& path : armedPaths())
        ::DeleteFileW(path.c_str());
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

} // namespace

void handleConsoleStop() {
    static const bool installed = ::SetConsoleCtrlHandler(&onConsoleStop, TRUE) != FALSE;
    (void)installed;
}

void removeOnConsoleStop(std::u16string_view path) {
    handleConsoleStop();
    const std::lock_guard<std::recursive_mutex> held(stopLock());
    armedPaths().push_back(toWide(path));
}

void keepOnConsoleStop(std::u16string_view path) {
    const std::lock_guard<std::recursive_mutex> held(stopLock());
    std::vector<std::wstring>& paths = armedPaths();
    paths.erase(std::remove(paths.begin(), paths.end(), toWide(path)), paths.end());
}

void holdConsoleStop() {
    stopLock().lock();
}

void releaseConsoleStop() {
    stopLock().unlock();
}

} // namespace zv::platform::win32
