#include "convert/WbemConverter.h"

#include "convert/XmlChars.h"

namespace zv {

using convert_detail::isHighSurrogate;
using convert_detail::isLowSurrogate;

// Management data does carry control characters that XML 1.0 forbids
// (serial numbers, process names, free text); one of them would make the
// whole document unreadable, so each becomes U+FFFD, as do unpaired
// surrogates and the non-characters U+FFFE and U+FFFF.
constexpr char16_t kReplacement = u'\uFFFD';

std::u16string_view WbemConverter::escapeXml(const char16_t* text, std::size_t count) {
    escape_.clear();
    if (text == nullptr)
        return {};
    std::size_t i = 0;
    while (i < count) {
        const std::size_t runStart = i;
        while (i < count && convert_detail::isPlainText(text[i]))
            ++i;
        escape_.append(text + runStart, i - runStart);
        if (i == count)
            break;
        const char16_t c = text[i];
        if (c == 0)
            break;
        switch (c) {
        case u'&':
            escape_.append(u"&amp;");
            break;
        case u'<':
            escape_.append(u"&lt;");
            break;
        case u'>':
            escape_.append(u"&gt;");
            break;
        default:
            if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(text[i + 1])) {
                escape_.append(text + i, 2);
                ++i;
            } else {
                escape_.push_back(kReplacement);
            }
            break;
        }
        ++i;
    }
    return escape_;
}

} // namespace zv
