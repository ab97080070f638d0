/*
 * Compares, folds and checks names by ASCII letter case alone, so letters outside ASCII must match
 * exactly, and isIdentifier refuses them.
 */
#include "wbem/Names.h"

#include "text/AsciiCase.h"

namespace zv::wbem {

bool sameName(std::u16string_view a, std::u16string_view b) {
    // Names are mostly spelled as declared.
    return a == b || equalsIgnoringAsciiCase(a, b);
}

std::u16string foldedName(std::u16string_view name) {
    return upperAscii(name);
}

bool isIdentifier(std::u16string_view name) {
    if (name.empty())
        return false;
    for (char16_t c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace zv::wbem
