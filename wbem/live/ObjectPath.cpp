/*
 * Builds the path of an instance from its class name and keys, sorting the keys first so that the
 * same set gives the same path in whatever order the caller lists them.
 */
#include "wbem/live/ObjectPath.h"

#include <algorithm>

#include "text/AsciiCase.h"
#include "wbem/ObjectPath.h"

namespace zv::wbem::live {

namespace {

bool lessIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return lowerAscii(x) < lowerAscii(y); });
}

} // namespace

std::u16string objectPath(const std::u16string& className,
                          std::vector<std::pair<std::u16string, std::u16string>> keys) {
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return lessIgnoringCase(a.first, b.first); });
    // The parentheses matter: two plain literals can't be added, so the string must join first.
    std::u16string path = kLiveNamespace + (u":" + className);
    // A dot introduces the first key and commas the rest; without keys the path ends at the class
    // name.
    char16_t separator = u'.';
    for (const auto& [name, value] : keys) {
        appendKeyBinding(path, separator, name, value);
        separator = u',';
    }
    return path;
}

} // namespace zv::wbem::live
