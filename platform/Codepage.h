#pragma once
// The single-byte code page that stands for the system's ANSI code page:
// one byte is one character. Linux has no code pages: Windows-1252 is
// rebuilt there (platform/standin/Codepage.cpp).

#include <string>
#include <string_view>

namespace zv::platform {

std::u16string ansiToWide(std::string_view bytes);
char16_t ansiCharacter(unsigned char byte);

// Characters without a byte in the code page become '?'.
std::string wideToAnsi(std::u16string_view text);

} // namespace zv::platform
