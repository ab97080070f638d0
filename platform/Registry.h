#pragma once
// Reading values of a key under HKEY_LOCAL_MACHINE, the way the registry
// keeps them: a type and the stored bytes, text as UTF-16LE. Linux has no
// registry: there it is rebuilt as one file in the registry editor's
// export format (platform/standin/Registry.cpp).

#include <cstdint>
#include <memory>
#include <string_view>

// Value types and the status of a too small buffer: the system's macros on
// Windows, the same names and numbers elsewhere.
#ifdef _WIN32
#include <windows.h>
#else
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t ERROR_MORE_DATA = 234;
#endif

namespace zv::platform {

// An open key, opened for reading only; closed by the destructor.
class RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens HKEY_LOCAL_MACHINE\subKey. 0 or the system error code; a key
    // that does not exist or cannot be read is not opened.
    std::uint32_t openLocalMachine(std::u16string_view subKey);
    bool isOpen() const { return state_ != nullptr; }

    // With data null: gives the value's type and its size in bytes. With a
    // buffer: size holds its capacity on entry and the bytes stored on
    // return; ERROR_MORE_DATA (size then holds what is needed) when the data
    // does not fit. 0 or the system error code (2 for a missing value).
    std::uint32_t queryValue(std::u16string_view name, std::uint32_t& type, void* data, std::uint32_t& size) const;

    void close();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace zv::platform
