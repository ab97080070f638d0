#pragma once
// Conversions between the program's UTF-16 text and UTF-8 bytes, used at the
// edges (console, document file, journal, command line, paths).

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// Unpaired surrogates become U+FFFD.
void appendUtf8(std::string& out, std::u16string_view text);
std::string toUtf8(std::u16string_view text);

// Malformed sequences become U+FFFD, one per offending byte.
std::u16string fromUtf8(std::string_view bytes);
// The same into `out`, whose storage is kept.
void assignFromUtf8(std::u16string& out, std::string_view bytes);

// The character at the front of bytes, which must not be empty: its code
// point and the number of bytes it takes. A malformed sequence takes one
// byte and is not valid.
struct Utf8Character {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Character decodeUtf8(std::string_view bytes);

// Names the system hands out as bytes (arguments, paths, environment) need
// not be UTF-8. Each byte of a malformed sequence becomes the lone surrogate
// U+DC80..U+DCFF, and turns back into the same byte on the way out, so a
// name survives the round trip exactly.
std::u16string fromSystemBytes(std::string_view bytes);
// The way back: lone surrogates U+DC80..U+DCFF become their bytes, any
// other unpaired surrogate U+FFFD.
std::string toSystemBytes(std::u16string_view text);

} // namespace zv
