#pragma once
// Which UTF-16 code units may stand in an XML 1.0 document as they are, and
// the references written for the others that have one: for the document
// stream's escaped write, and for the converter's check that a reference's
// names need no escaping.

#include <string_view>

namespace zv::xml {

constexpr bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Plain text: neither markup nor a character XML 1.0 forbids. Surrogates
// are left out; they are allowed only in pairs. A carriage return is not
// plain either: a parser would read it back as a line feed.
constexpr bool isPlainText(char16_t c) {
    if (c >= 0x20 && c < 0xD800)
        return c != u'&' && c != u'<' && c != u'>';
    return (c >= 0xE000 && c <= 0xFFFD) || c == u'\t' || c == u'\n';
}

// The reference that stands for a markup character or a carriage return;
// empty for any other unit.
constexpr std::string_view reference(char16_t c) {
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'\r':
        return "&#13;";
    default:
        return {};
    }
}

} // namespace zv::xml
