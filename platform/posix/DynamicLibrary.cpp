/*
 * Loads a shared library and looks up its functions, holding at most one handle at a time. A
 * failed load() or find() returns a code, and where the loader gave a reason its text goes into
 * failure_, which the next call of either clears.
 */
#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <utility>

#include "text/Utf.h"

namespace zv::platform {

namespace {

// dlopen and dlsym leave no error code of their own; errno is usually set
// by the failed file step, and ENOENT stands for "not there" otherwise.
std::uint32_t errorOrMissing() {
    return errno != 0 ? static_cast<std::uint32_t>(errno) : static_cast<std::uint32_t>(ENOENT);
}

} // namespace

DynamicLibrary::~DynamicLibrary() {
    free();
}

std::uint32_t DynamicLibrary::load(std::u16string_view name) {
    // The old library goes first, so a failed load leaves none open and functions found earlier
    // must no longer be called.
    free();
    failure_.clear();
    // Cleared because a success does not reset errno, and an old value would pass for the cause.
    errno = 0;
    void* handle = ::dlopen(toSystemBytes(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Taken before dlerror() and the text conversion, which may change errno.
        const std::uint32_t error = errorOrMissing();
        const char* reason = ::dlerror();
        failure_ = fromSystemBytes(reason != nullptr ? reason : std::strerror(static_cast<int>(error)));
        return error;
    }
    handle_ = handle;
    return 0;
}

std::uint32_t DynamicLibrary::find(const char* symbol, Procedure& function) const {
    function = nullptr;
    failure_.clear();
    if (handle_ == nullptr)
        return EBADF;
    ::dlerror();
    errno = 0;
    void* address = ::dlsym(handle_, symbol);
    if (address == nullptr) {
        const std::uint32_t error = errorOrMissing();
        const char* reason = ::dlerror();
        failure_ = fromSystemBytes(reason != nullptr ? reason : std::strerror(static_cast<int>(error)));
        return error;
    }
    static_assert(sizeof(address) == sizeof(function));
    // Copies the bits, since a data pointer does not portably convert to a function pointer; the
    // sizes are checked above.
    std::memcpy(&function, &address, sizeof function);
    return 0;
}

void DynamicLibrary::free() {
    if (handle_ != nullptr)
        ::dlclose(std::exchange(handle_, nullptr));
}

std::u16string_view zlibLibraryName() {
    return u"libz.so.1";
}

} // namespace zv::platform
