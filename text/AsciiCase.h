#pragma once
// Case folding of the ASCII letters only, the way names are compared
// throughout: class and property names, options, registry names, the lock
// name. Other characters keep their case.

#include <string>
#include <string_view>

namespace zv {

constexpr char16_t upperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

constexpr char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

inline std::u16string upperAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = upperAscii(c);
    return out;
}

constexpr bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

} // namespace zv
