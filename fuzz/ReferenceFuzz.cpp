// Object paths of any shape through the reference conversion: no read past
// the text, and either parts that the markup can hold as they are or the
// path error with nothing. The same input, cut into key values, goes into
// a path as the service builds it: that path always converts, and gives
// the values back.

#include <algorithm>
#include <cstddef>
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

// A name goes into the markup unescaped: no markup, no quotation mark, no
// character XML forbids.
bool writableAsItIs(std::u16string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (isHigh(c) && i + 1 < name.size() && isLow(name[i + 1])) {
            ++i;
            continue;
        }
        if (c < 0x20 || c == u'"' || c == u'&' || c == u'<' || c == u'>' || isHigh(c) || isLow(c) || c == 0xFFFE ||
            c == 0xFFFF)
            return false;
    }
    return true;
}

// A view that lies within the text it was cut from.
bool within(std::u16string_view part, std::u16string_view text) {
    return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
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
    const zv::ReferencePath* parts = converter.referencePath(*value);
    check(converter.errorCount() == errorsBefore && parts != nullptr);
    check(parts->host == u"HOST" && parts->className == u"C");
    check(parts->keys.size() == keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        check(parts->keys[k].name == keys[k].first);
        check(parts->keys[k].value == keys[k].second);
    }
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
    const std::u16string_view path(value->bstrVal, units);

    const std::uint32_t errorsBefore = converter.errorCount();
    const zv::ReferencePath* parts = converter.referencePath(*value);
    check(converter.errorCount() - errorsBefore == (parts == nullptr ? 1u : 0u));
    if (parts != nullptr) {
        for (const std::u16string_view name : {parts->host, parts->nameSpace, parts->className}) {
            check(within(name, path));
            check(writableAsItIs(name));
        }
        for (const zv::ReferencePath::Key& key : parts->keys) {
            check(within(key.name, path) && !key.name.empty());
            check(writableAsItIs(key.name));
            // Undoing the escapes only ever shortens a value.
            check(key.value.size() <= path.size());
        }
    }
    roundTrip(converter, text);
    return 0;
}
