// Object paths of any shape through the reference conversion: no read past
// the text, and either well-formed markup or the path error with nothing.
// The same input, cut into key values, goes into a path as the service
// builds it: that path always converts, and gives the values back.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <utility>
#include <vector>

#include "convert/WbemConverter.h"
#include "platform/Ole.h"
#include "wbem/ObjectPath.h"
#include "wbem/live/ObjectPath.h"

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

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text as a parser reads it back: what XML forbids as U+FFFD.
std::u16string asXmlReadsIt(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) {
            out.append(text.substr(i++, 2));
            continue;
        }
        const char16_t c = text[i];
        out.push_back(forbiddenInXml(c) || isHigh(c) || isLow(c) ? u'\uFFFD' : c);
    }
    return out;
}

// The character data of the converter's markup, its references resolved.
std::u16string unescaped(std::u16string_view data) {
    std::u16string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != u'&') {
            out.push_back(data[i]);
            continue;
        }
        for (const auto& [entity, c] : {std::pair<std::u16string_view, char16_t>{u"&amp;", u'&'},
                                        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&#13;", u'\r'}}) {
            if (data.substr(i).starts_with(entity)) {
                out.push_back(c);
                i += entity.size() - 1;
                break;
            }
        }
    }
    return out;
}

void roundTrip(zv::WbemConverter& converter, std::u16string_view text) {
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    for (std::size_t start = 0; keys.size() < 6;) {
        const std::size_t cut = std::min(text.find(u'\x1e', start), text.size());
        std::u16string value(text.substr(start, cut - start));
        // A zero ends a path's text.
        for (char16_t& c : value)
            if (c == 0)
                c = u'0';
        keys.emplace_back(u"K" + std::u16string(1, static_cast<char16_t>(u'a' + keys.size())), value);
        if (cut == text.size())
            break;
        start = cut + 1;
    }
    const std::u16string path = zv::wbem::absoluteReference(u"HOST", zv::wbem::live::objectPath(u"C", keys));
    zv::Variant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    const std::uint32_t errorsBefore = converter.errorCount();
    const std::u16string_view markup = converter.convertValue(CIM_REFERENCE, *value);
    check(converter.errorCount() == errorsBefore && !markup.empty());
    constexpr std::u16string_view open = u"<KEYVALUE VALUETYPE=\"string\">";
    constexpr std::u16string_view close = u"</KEYVALUE>";
    std::size_t at = 0;
    for (const auto& [name, expected] : keys) {
        const std::size_t begin = markup.find(open, at);
        check(begin != std::u16string_view::npos);
        const std::size_t end = markup.find(close, begin);
        check(end != std::u16string_view::npos);
        check(unescaped(markup.substr(begin + open.size(), end - begin - open.size())) == asXmlReadsIt(expected));
        at = end;
    }
    check(markup.find(open, at) == std::u16string_view::npos);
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
        // brackets are those of the tags, and the only quotation marks
        // inside tags those of their attributes: 9 and 4 for the frame, 4
        // and 4 for each key binding.
        std::size_t opens = 0, closes = 0, quotes = 0;
        bool inTag = false;
        for (const char16_t c : markup) {
            opens += c == u'<';
            closes += c == u'>';
            inTag = (inTag || c == u'<') && c != u'>';
            quotes += inTag && c == u'"';
        }
        check(opens == closes && opens >= 9 && (opens - 9) % 4 == 0);
        check(quotes == 4 + (opens - 9));
        for (std::size_t i = 0; i < markup.size(); ++i) {
            check(!forbiddenInXml(markup[i]));
            if (markup[i] == u'&') {
                const std::u16string_view entity = markup.substr(i);
                check(entity.starts_with(u"&amp;") || entity.starts_with(u"&lt;") || entity.starts_with(u"&gt;") ||
                      entity.starts_with(u"&#13;"));
            }
            check(markup[i] != u'\r');
        }
    }
    roundTrip(converter, text);
    return 0;
}
