/*
 * Converts between UTF-16 strings and the system's wchar_t strings by copying, and passes on the
 * calling thread's last error code.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

#include <cwchar>

#include "platform/Ole.h"

namespace zv::platform::win32 {

std::wstring toWide(std::u16string_view text) {
    return std::wstring(oleText(text.data()), text.size());
}

std::u16string fromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(wideText(text), length);
}

std::u16string fromWide(const wchar_t* text) {
    // wcslen() cannot take null, hence the empty string.
    return text == nullptr ? std::u16string() : fromWide(text, std::wcslen(text));
}

std::uint32_t lastError() {
    return ::GetLastError();
}

} // namespace zv::platform::win32
