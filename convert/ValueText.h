#pragma once
// A value's text in a document read back into its typed form, and a typed
// value written as the text that reads back the same. What each CIM type
// is read as stands in its row of convert/CimTypes.h (`TypedForm`); no
// other place decides a value's form by its type's name.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct CimTypeRow;

enum class ValueKind : std::uint8_t {
    Null,     // the property has no value
    Integer,  // signed 64-bit
    Unsigned, // a uint64 beyond the signed range: its decimal text
    Real,
    Boolean,  // 0 or 1
    DateTime, // microseconds since 1970 UTC, the original text beside
    Interval, // microseconds, the original text beside
    Text,     // strings, char16, references (their path text), what cannot be read as its type
    Array,    // an array's elements, which the reader joins as a JSON array
};

struct TypedValue {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0; // Integer, Boolean, DateTime, Interval
    double real = 0;
    // Text, Unsigned, Array, and the original text of DateTime and
    // Interval.
    std::u16string text;
};

// The row of a type by its name as documents write it ("uint8", never
// "UINT8"); null for a name of no CIM type, whose values are texts.
const CimTypeRow* findCimTypeNamed(std::u16string_view name);

// One element's text of the type `type` (null: text); false when the text
// is not of its type's form, and is then kept as Text.
bool readValueText(const CimTypeRow* type, std::u16string_view text, TypedValue& value);

// The text of a scalar value that reads back as the same value: integers
// in decimal, a uint8 as the writer's "0x1f", booleans "true" and "false"
// (also from the integer a database keeps), reals in the fewest digits
// that read back exactly, anything else its text. Nothing for Null.
void appendValueText(std::u16string& out, const CimTypeRow* type, const TypedValue& value);

// DMTF "yyyymmddHHMMSS.mmmmmmsUUU": microseconds since 1970 UTC. Intervals
// "ddddddddHHMMSS.mmmmmm:000": microseconds. False when the text has
// unknown fields ('*') or is not of that form.
bool readDmtfTime(std::u16string_view text, std::int64_t& microseconds, bool& interval);

} // namespace zv
