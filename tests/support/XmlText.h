#pragma once
// Texts as a document holds them and as a parser hands them back.

#include <string>
#include <string_view>

namespace zv::test {

// What an XML parser reads back for a text written into a document:
// characters XML forbids (controls other than tab, line feed and carriage
// return, unpaired surrogates, U+FFFE, U+FFFF) as U+FFFD, all else as it is.
inline std::u16string asXmlReadsIt(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.append(text.substr(i++, 2));
            continue;
        }
        const bool forbidden = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0xD800 && c <= 0xDFFF) ||
                               c == 0xFFFE || c == 0xFFFF;
        out.push_back(forbidden ? u'\uFFFD' : c);
    }
    return out;
}

} // namespace zv::test
