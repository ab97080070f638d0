/*
 * Converts between the system's ANSI code pages and UTF-16 for whole texts and for single bytes.
 * The text conversions call the system twice, first for the length and then to fill a buffer of
 * that size. A failed text conversion gives an empty result, not an error.
 */
#include "platform/Codepage.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::u16string ansiToWide(std::string_view bytes) {
    // The system call treats a length of zero as an error, so empty text is answered here.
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

// Falls back to the byte's own number when the system does not deliver exactly one character, so
// the caller gets a result for every byte.
char16_t ansiCharacter(unsigned char byte) {
    const char one = static_cast<char>(byte);
    wchar_t wide = L'\0';
    if (::MultiByteToWideChar(CP_THREAD_ACP, 0, &one, 1, &wide, 1) != 1)
        return byte;
    return static_cast<char16_t>(wide);
}

std::string wideToAnsi(std::u16string_view text) {
    if (text.empty())
        return {};
    // A surrogate pair is one character the code page lacks: one '?', which
    // the system's converter does not promise.
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
            wide.push_back(L'?');
            // Skips the low half, so the pair counts once. A lone surrogate takes the other branch
            // and is left to the converter.
            ++at;
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    // With an explicit length no terminator is added, and a null character inside the text does
    // not end it.
    const int size = static_cast<int>(wide.size());
    // No best fit: a character the code page lacks is '?', never a look-alike
    // such as 'A' for U+0100.
    const int needed =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int n =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), needed, nullptr, nullptr);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

} // namespace zv::platform
