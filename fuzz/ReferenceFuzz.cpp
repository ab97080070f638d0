// Object paths of any shape through the reference conversion: no read past
// the text, and either well-formed markup or the path error with nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/WbemConverter.h"
#include "platform/Ole.h"

namespace {

constexpr std::u16string_view kHeaderStart = u"<NAMESPACEPATH><HOST>";
constexpr std::u16string_view kEnd = u"</INSTANCENAME>";

bool forbiddenInXml(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pairs of bytes are UTF-16 code units; a lone last byte is dropped.
    // The text goes into a COM string of exactly its length, so that the
    // sanitizer sees any read beyond it.
    const std::size_t units = size / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data, units * 2);

    static zv::WbemConverter converter;
    zv::Variant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(units));

    const std::uint32_t errorsBefore = converter.errorCount();
    const std::u16string_view markup = converter.convertValue(CIM_REFERENCE, *value);
    const bool failed = converter.errorCount() != errorsBefore;
    check(failed == markup.empty());
    check(converter.errorCount() - errorsBefore <= 1);
    if (!markup.empty()) {
        check(markup.substr(0, kHeaderStart.size()) == kHeaderStart);
        check(markup.size() >= kEnd.size() && markup.substr(markup.size() - kEnd.size()) == kEnd);
        check(markup.data()[markup.size()] == u'\0');
        // Names never carry markup and values are escaped, so the only
        // brackets and quotation marks are those of the tags: 9 and 4 for
        // the frame, 4 and 4 for each key binding.
        std::size_t opens = 0, closes = 0, quotes = 0;
        for (const char16_t c : markup) {
            opens += c == u'<';
            closes += c == u'>';
            quotes += c == u'"';
        }
        check(opens == closes && opens >= 9 && (opens - 9) % 4 == 0);
        check(quotes == 4 + (opens - 9));
        for (std::size_t i = 0; i < markup.size(); ++i) {
            check(!forbiddenInXml(markup[i]));
            if (markup[i] == u'&') {
                const std::u16string_view entity = markup.substr(i);
                check(entity.starts_with(u"&amp;") || entity.starts_with(u"&lt;") || entity.starts_with(u"&gt;"));
            }
        }
    }
    return 0;
}
