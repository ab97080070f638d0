#pragma once
// Text to and from the system's calls, as owned wide strings; the views
// between wchar_t and char16_t are those of platform/Ole.h.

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
