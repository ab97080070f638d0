#include "platform/Codepage.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::u16string ansiToWide(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), size, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), size, wide.data(), needed);
    return win32::fromWide(wide.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string wideToAnsi(std::u16string_view text) {
    if (text.empty())
        return {};
    const std::wstring wide = win32::toWide(text);
    const int size = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), needed, nullptr, nullptr);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

} // namespace zv::platform
