#include "platform/win32/WideText.h"

#include <windows.h>

#include <cwchar>

namespace zv::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring toWide(std::u16string_view text) {
    std::wstring wide(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<wchar_t>(text[i]);
    return wide;
}

std::u16string fromWide(const wchar_t* text, std::size_t length) {
    std::u16string narrow(length, u'\0');
    for (std::size_t i = 0; i < length; ++i)
        narrow[i] = static_cast<char16_t>(text[i]);
    return narrow;
}

std::u16string fromWide(const wchar_t* text) {
    return text == nullptr ? std::u16string() : fromWide(text, std::wcslen(text));
}

std::uint32_t lastError() {
    return ::GetLastError();
}

} // namespace zv::platform::win32
