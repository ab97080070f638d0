#pragma once
// Windows' wide characters are UTF-16 code units, the core's char16_t:
// text crosses to and from the system calls by copy, never by cast.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::platform::win32 {

std::wstring toWide(std::u16string_view text);
std::u16string fromWide(const wchar_t* text, std::size_t length);
std::u16string fromWide(const wchar_t* text);

std::uint32_t lastError();

} // namespace zv::platform::win32
