#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <utility>

#include "text/Utf.h"

namespace zv::platform {

namespace {

std::map<std::u16string, std::u16string, std::less<>>& replacements() {
    static std::map<std::u16string, std::u16string, std::less<>> table;
    return table;
}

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
    free();
    std::u16string_view actual = name;
    const auto& table = replacements();
    if (const auto found = table.find(name); found != table.end())
        actual = found->second;
    failure_.clear();
    errno = 0;
    void* handle = ::dlopen(toSystemBytes(actual).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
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

void replaceLibraryForTests(std::u16string_view name, std::u16string_view replacement) {
    auto& table = replacements();
    if (replacement.empty()) {
        if (const auto found = table.find(name); found != table.end())
            table.erase(found);
        return;
    }
    table.insert_or_assign(std::u16string(name), std::u16string(replacement));
}

} // namespace zv::platform
