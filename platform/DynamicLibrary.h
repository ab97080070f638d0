#pragma once
// A library loaded at run time and the functions looked up in it.
// Every status is 0 on success, otherwise the system error code.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv::platform {

// The generic function pointer a lookup hands out; the caller casts it to
// the function's own type.
using Procedure = void (*)();

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    std::uint32_t load(std::u16string_view name);
    bool isLoaded() const { return handle_ != nullptr; }
    // The loader's own words for the last failed load or lookup; empty
    // after a successful one.
    const std::u16string& failure() const { return failure_; }
    // The function is null when the status is not 0.
    std::uint32_t find(const char* symbol, Procedure& function) const;
    // The same, as a pointer of the function's own type.
    template <class Function>
    std::uint32_t find(const char* symbol, Function*& function) const
        requires std::is_function_v<Function>
    {
        Procedure found = nullptr;
        const std::uint32_t error = find(symbol, found);
        static_assert(sizeof found == sizeof function);
        std::memcpy(&function, &found, sizeof function);
        return error;
    }
    void free();

private:
    void* handle_ = nullptr;
    mutable std::u16string failure_;
};

// The file name under which this platform's zlib is loaded.
std::u16string_view zlibLibraryName();

} // namespace zv::platform
