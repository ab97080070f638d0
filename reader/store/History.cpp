#include "reader/store/History.h"

#include "reader/values/VersionKey.h"
#include "text/Utf.h"

namespace zv::reader::store {

using values::TypedValue;
using values::ValueKind;

ValueColumns columnsOf(const TypedValue& value) {
    ValueColumns c;
    switch (value.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Integer:
    case ValueKind::Boolean:
        c.hasInteger = true;
        c.integer = value.integer;
        break;
    case ValueKind::DateTime:
    case ValueKind::Interval:
        c.hasInteger = true;
        c.integer = value.integer;
        c.hasText = true;
        c.text = value.text;
        break;
    case ValueKind::Real:
        c.hasReal = true;
        c.real = value.real;
        break;
    case ValueKind::Unsigned:
    case ValueKind::Text:
    case ValueKind::Array:
        c.hasText = true;
        c.text = value.text;
        break;
    }
    return c;
}

void valueFromColumns(const ValueColumns& c, TypedValue& value) {
    value.integer = c.integer;
    value.real = c.real;
    value.text.assign(c.text);
    if (c.hasInteger)
        value.kind = c.hasText ? ValueKind::DateTime : ValueKind::Integer;
    else if (c.hasReal)
        value.kind = ValueKind::Real;
    else if (c.hasText)
        value.kind = ValueKind::Text;
    else
        value.kind = ValueKind::Null;
}

bool sameValue(const StoredValue& stored, const document::ParsedProperty& property, const TypedValue& value) {
    return stored.array == property.array && stored.type == property.type &&
           columnsOf(stored.value) == columnsOf(value);
}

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
