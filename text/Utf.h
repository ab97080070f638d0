#pragma once
// Conversions between the program's UTF-16 text and UTF-8 bytes, used at the
// edges (console, document file, journal, command line).

#include <string>
#include <string_view>

namespace zv {

// Unpaired surrogates become U+FFFD.
void appendUtf8(std::string& out, std::u16string_view text);
std::string toUtf8(std::u16string_view text);

// Malformed sequences become U+FFFD, one per offending byte.
std::u16string fromUtf8(std::string_view bytes);

} // namespace zv
