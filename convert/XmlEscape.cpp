#include "convert/WbemConverter.h"

#include "text/XmlChars.h"

namespace zv {

using xml::isHighSurrogate;
using xml::isLowSurrogate;

// Management data does carry control characters that XML 1.0 forbids
// (serial numbers, process names, free text); one of them would make the
// whole document unreadable, so each becomes U+FFFD, as do unpaired
// surrogates and the non-characters U+FFFE and U+FFFF.
constexpr char16_t kReplacement = u'\uFFFD';

namespace {

// Units looked at together on the fast path; a plain loop over a fixed
// count the compiler turns into vector instructions.
constexpr std::size_t kBlock = 8;

// True when no unit of the block needs a look of its own: no markup, no
// control character, no surrogate, nothing from U+E000 on. Tab and line
// feed go the slow way, and come out the same.
bool plainBlock(const char16_t* text) {
    unsigned special = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char16_t c = text[i];
        special |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c >= 0xD800) |
                   static_cast<unsigned>(c == u'&') | static_cast<unsigned>(c == u'<') |
                   static_cast<unsigned>(c == u'>');
    }
    return special == 0;
}

} // namespace

std::u16string_view WbemConverter::escapeXml(const char16_t* text, std::size_t count) {
    escape_.clear();
    if (text == nullptr)
        return {};
    appendEscaped(escape_, text, count);
    return escape_;
}

void WbemConverter::appendEscaped(std::u16string& out, const char16_t* text, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        const std::size_t runStart = i;
        while (count - i >= kBlock && plainBlock(text + i))
            i += kBlock;
        while (i < count && xml::isPlainText(text[i]))
            ++i;
        out.append(text + runStart, i - runStart);
        if (i == count)
            break;
        const char16_t c = text[i];
        if (c == 0)
            break;
        if (const std::string_view reference = xml::reference(c); !reference.empty()) {
            out.append(reference.begin(), reference.end());
        } else if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(text[i + 1])) {
            out.append(text + i, 2);
            ++i;
        } else {
            out.push_back(kReplacement);
        }
        ++i;
    }
}

} // namespace zv
