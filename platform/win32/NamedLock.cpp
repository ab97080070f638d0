// The named lock is a mutex in the system-wide namespace. Its access list
// denies the Guests and grants all to Local System, the Administrators and
// Network Service, so that other accounts cannot hold the log up. A mutex
// left by a holder that ended is handed to the next waiter as abandoned,
// which counts as acquired.

#include "platform/NamedLock.h"

#include <windows.h>

#include <sddl.h>

#include "platform/win32/WideText.h"

namespace zv::platform {

namespace {

constexpr wchar_t kAccessList[] = L"D:(D;OICI;GA;;;BG)(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;NS)";

} // namespace

// The system's named mutexes need no file beside the log.
std::uint32_t NamedLock::open(std::u16string_view name, std::u16string_view) {
    close();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Without a descriptor the mutex gets the system's default security.
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccessList, SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    const HANDLE mutex = ::CreateMutexW(&attributes, FALSE, win32::toWide(name).c_str());
    const std::uint32_t error = mutex == nullptr ? win32::lastError() : 0;
    if (descriptor != nullptr)
        ::LocalFree(descriptor);
    if (mutex == nullptr)
        return error;
    handle_.reset(mutex);
    return 0;
}

void NamedLock::acquire() {
    if (handle_.isOpen())
        ::WaitForSingleObject(handle_.get(), INFINITE);
}

void NamedLock::release() {
    if (handle_.isOpen())
        ::ReleaseMutex(handle_.get());
}

} // namespace zv::platform
