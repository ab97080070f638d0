// Libraries come from the program's folder or from system32 only: never
// from the current folder or PATH, where a planted DLL would run with the
// caller's rights.

#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/System.h"
#include "platform/win32/WideText.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

// The loader's words do not name what it looked for; the failure does.
std::u16string failureText(std::u16string_view what, std::uint32_t error) {
    return std::u16string(what) + u": " + fromUtf8(errorText(error));
}

} // namespace

DynamicLibrary::~DynamicLibrary() {
    free();
}

std::uint32_t DynamicLibrary::load(std::u16string_view name) {
    free();
    failure_.clear();
    const HMODULE module = ::LoadLibraryExW(win32::toWide(name).c_str(), nullptr,
                                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        const std::uint32_t error = win32::lastError();
        failure_ = failureText(name, error);
        return error;
    }
    handle_ = module;
    return 0;
}

std::uint32_t DynamicLibrary::find(const char* symbol, Procedure& function) const {
    function = nullptr;
    failure_.clear();
    if (handle_ == nullptr)
        return ERROR_INVALID_HANDLE;
    const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), symbol);
    if (address == nullptr) {
        const std::uint32_t error = win32::lastError();
        failure_ = failureText(fromUtf8(symbol), error);
        return error;
    }
    static_assert(sizeof(address) == sizeof(function));
    std::memcpy(&function, &address, sizeof function);
    return 0;
}

void DynamicLibrary::free() {
    if (handle_ != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

std::u16string_view zlibLibraryName() {
    return u"zlib1.dll";
}

} // namespace zv::platform
