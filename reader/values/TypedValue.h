#pragma once
// A property's value with its CIM type kept: what a database column, a
// JSON value and a report hold, read from the text the document writes
// for it through convert/ValueText.h, the one reading of a value. Every
// output of the reader takes a value's form from here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ValueText.h"
#include "document/DocumentParser.h"

namespace zv::reader::values {

using zv::readDmtfTime;
using zv::TypedValue;
using zv::ValueKind;

// The value of a property as the document gives it.
void readTypedValue(const document::ParsedProperty& property, TypedValue& value);

// One element's text of the CIM type `type`; false when the text is not a
// value of that type (it is then kept as Text).
bool readScalar(std::u16string_view type, std::u16string_view text, TypedValue& value);

// The texts a document gives a value of `type` (none for null, one for a
// scalar, an array's elements), in the form that reads back as the same
// value; `value` may be read back from a database's columns.
void valueTexts(std::u16string_view type, bool array, const TypedValue& value, std::vector<std::u16string>& texts);

// What a database keeps of a typed value: its value_int, value_real and
// value_text columns.
struct ValueColumns {
    bool hasInteger = false;
    std::int64_t integer = 0;
    bool hasReal = false;
    double real = 0;
    bool hasText = false;
    std::u16string_view text;
    bool operator==(const ValueColumns&) const = default;
};
ValueColumns columnsOf(const TypedValue& value);
// The value that the columns read back hold, in the form columnsOf takes.
void valueFromColumns(const ValueColumns& columns, TypedValue& value);

// Two values of a property are the same when both are null, or when
// neither is and their types (as written), their forms (scalar or array)
// and what a database keeps of them agree: "7" and "07", or "1.5" and
// "1.500000" of one type, are one value; a datetime is its text.
bool sameValue(std::u16string_view typeA, bool arrayA, const TypedValue& a, std::u16string_view typeB, bool arrayB,
               const TypedValue& b);
// The same of two properties as a document gives them.
bool sameValue(const document::ParsedProperty& a, const document::ParsedProperty& b);

// Class and property names are compared as the management service
// compares them: without regard to case. The key they are compared by.
std::u16string foldedName(std::u16string_view name);
// The same into `out`, whose storage is kept.
void foldInto(std::u16string& out, std::u16string_view name);

// How a JSON value holds a datetime or an interval: its text, or where
// the text stands beside it, its microseconds.
enum class TimeAs : std::uint8_t { Text, Microseconds };

// A JSON value, UTF-8: integers beyond +-2^53 as strings, since common
// JSON tools round them; reals in the fewest digits that read back the
// same; a uint64 beyond the signed range as its decimal text.
void appendJsonValue(std::string& out, const TypedValue& value, TimeAs time = TimeAs::Text);

} // namespace zv::reader::values
