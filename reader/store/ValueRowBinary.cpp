#include "reader/store/ValueRowBinary.h"

#include <charconv>
#include <string>

#include "text/Utf.h"

namespace zv::reader::store {

namespace {

std::uint64_t unsignedOf(std::u16string_view decimal) {
    std::string text = toUtf8(decimal);
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

void appendValueColumns(RowBinaryRows& rows, std::u16string_view property, std::u16string_view type, bool array,
                        const values::TypedValue& value, std::u16string_view versionKey) {
    rows.Text(property);
    rows.Text(type);
    rows.Flag(array);
    const values::ValueColumns c = values::columnsOf(value);
    if (c.hasInteger) {
        rows.Present();
        rows.Int(c.integer);
    } else {
        rows.Null();
    }
    if (value.kind == values::ValueKind::Unsigned) {
        rows.Present();
        rows.UInt(unsignedOf(value.text));
    } else {
        rows.Null();
    }
    if (c.hasReal) {
        rows.Present();
        rows.Real(c.real);
    } else {
        rows.Null();
    }
    if (c.hasText) {
        rows.Present();
        rows.Text(c.text);
    } else {
        rows.Null();
    }
    if (versionKey.empty()) {
        rows.Null();
    } else {
        rows.Present();
        rows.Text(versionKey);
    }
}

} // namespace zv::reader::store
