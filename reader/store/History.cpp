/*
 * Gives a version property's text its sortable key after finding its class and property in a short
 * table; a value that is not text, or not listed, gets an empty key.
 */
#include "reader/store/History.h"

#include "reader/values/VersionKey.h"
#include "text/Utf.h"

namespace zv::reader::store {

using values::TypedValue;
using values::ValueKind;

namespace {

// Class and property, folded.
struct VersionProperty {
    std::u16string_view classKey;
    std::u16string_view propertyKey;
};

constexpr VersionProperty kVersionProperties[] = {
    {u"zvx_softwareidentity", u"versionstring"},
    {u"zvx_operatingsystem", u"version"},
};

} // namespace

std::u16string versionKeyFor(std::u16string_view classKey, std::u16string_view propertyKey, const TypedValue& value) {
    if (value.kind != ValueKind::Text)
        return {};
    for (const VersionProperty& v : kVersionProperties)
        if (v.classKey == classKey && v.propertyKey == propertyKey)
            return fromUtf8(versionKey(value.text));
    return {};
}

} // namespace zv::reader::store
