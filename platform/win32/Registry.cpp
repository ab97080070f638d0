/*
 * Reads values from keys under HKEY_LOCAL_MACHINE. The open key lives in a state object whose
 * destruction closes it, so closing, reopening and moving need no handling of their own.
 */
#include "platform/Registry.h"

#include <windows.h>

#include <string>

#include "platform/win32/WideText.h"

namespace zv::platform {

struct RegistryKey::State {
    HKEY key = nullptr;
    ~State() {
        if (key != nullptr)
            ::RegCloseKey(key);
    }
};

// Defaulted here and not in the class, because State is a complete type only from this point on.
RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

std::uint32_t RegistryKey::openLocalMachine(std::u16string_view subKey) {
    close();
    auto state = std::make_unique<State>();
    const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::toWide(subKey).c_str(), 0, KEY_READ, &state->key);
    if (status != ERROR_SUCCESS) {
        // Nothing was opened, so the destructor of State must find null and close nothing.
        state->key = nullptr;
        return static_cast<std::uint32_t>(status);
    }
    state_ = std::move(state);
    return 0;
}

std::uint32_t RegistryKey::queryValue(std::u16string_view name, std::uint32_t& type, void* data,
                                      std::uint32_t& size) const {
    if (!state_)
        return ERROR_INVALID_HANDLE;
    DWORD valueType = REG_NONE;
    // Without a buffer the call only asks for the size the value needs.
    DWORD bytes = data == nullptr ? 0 : size;
    const LSTATUS status = ::RegQueryValueExW(state_->key, win32::toWide(name).c_str(), nullptr, &valueType,
                                              static_cast<BYTE*>(data), &bytes);
    // A buffer that is too small still reports the size: 4 bytes offered for a value of 10 give
    // ERROR_MORE_DATA and a size of 10. After other errors, type and size keep the caller's
    // values.
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        type = valueType;
        size = bytes;
    }
    return static_cast<std::uint32_t>(status);
}

void RegistryKey::close() {
    state_.reset();
}

} // namespace zv::platform
