#pragma once
// A property's value with its CIM type kept: what a database column or a
// JSON value holds, read from the text the document writes for it.

#include <cstdint>
#include <string>
#include <string_view>

#include "document/DocumentParser.h"

namespace zv::reader::values {

enum class ValueKind : std::uint8_t {
    Null,     // the property has no value
    Integer,  // signed 64-bit; booleans are 0 and 1
    Unsigned, // a uint64 beyond the signed range: its decimal text
    Real,
    Boolean,
    DateTime, // microseconds since 1970 UTC, the original text beside
    Interval, // microseconds, the original text beside
    Text,     // strings, char16, references (their path text), what cannot be read as its type
    Array,    // a JSON array of the elements' typed values
};

struct TypedValue {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0; // Integer, Boolean, DateTime, Interval
    double real = 0;
    // Text, Unsigned, Array (the JSON), and the original text of DateTime
    // and Interval.
    std::u16string text;
};

// The value of a property as the document gives it.
void readTypedValue(const document::ParsedProperty& property, TypedValue& value);

// One element's text of the CIM type `type`; false when the text is not a
// value of that type (it is then kept as Text).
bool readScalar(std::u16string_view type, std::u16string_view text, TypedValue& value);

// DMTF "yyyymmddHHMMSS.mmmmmmsUUU": microseconds since 1970 UTC. Intervals
// "ddddddddHHMMSS.mmmmmm:000": microseconds. False when the text has
// unknown fields ('*') or is not of that form.
bool readDmtfTime(std::u16string_view text, std::int64_t& microseconds, bool& interval);

// Class and property names are compared as the management service
// compares them: without regard to case. The key they are compared by.
std::u16string foldedName(std::u16string_view name);
// The same into `out`, whose storage is kept.
void foldInto(std::u16string& out, std::u16string_view name);

// A JSON value, UTF-8: integers beyond +-2^53 as strings, since common
// JSON tools round them.
void appendJsonValue(std::string& out, const TypedValue& value);

} // namespace zv::reader::values
