/*
 * Converts numbers to and from UTF-16 text through std::to_chars and std::from_chars, which ignore
 * the locale. Both parsers share parseWith, which narrows the text first.
 */
#include "wbem/NumberText.h"

#include <charconv>

namespace zv::wbem {

namespace {

std::u16string widen(const char* begin, const char* end) {
    return std::u16string(begin, end);
}

template <class T>
bool parseWith(std::u16string_view text, T& value) {
    std::string narrow;
    for (char16_t c : text) {
        // Refused because the cast could turn another character into a digit: U+0131 would be cut
        // down to 1.
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    // from_chars takes no leading plus, so +5 would fail without this.
    if (!narrow.empty() && narrow[0] == '+')
        narrow.erase(0, 1);
    const char* end = narrow.data() + narrow.size();
    // Stopping early counts as failure, so 12x is refused; a value out of range shows up in ec.
    const auto result = std::from_chars(narrow.data(), end, value);
    return !narrow.empty() && result.ec == std::errc() && result.ptr == end;
}

} // namespace

std::u16string decimalText(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

std::u16string decimalText(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

std::u16string realText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

bool parseDecimal(std::u16string_view text, std::int64_t& value) {
    return parseWith(text, value);
}

bool parseDecimal(std::u16string_view text, std::uint64_t& value) {
    return parseWith(text, value);
}

} // namespace zv::wbem
