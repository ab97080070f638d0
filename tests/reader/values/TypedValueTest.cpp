// Every value format the writer uses, read back with its CIM type, and its
// JSON: integers beyond what a double holds exactly as strings, datetimes
// in UTC with their text, what is not of its type kept as text.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reader/values/TypedValue.h"
#include "support/CaseName.h"
#include "text/Utf.h"

namespace zv::reader::values {
namespace {

struct ValueCase {
    std::string name;
    std::u16string type;
    std::vector<std::u16string> values; // one for a scalar
    bool array;
    ValueKind kind;
    std::string json;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

const ValueCase kValueCases[] = {
    {"Sint8", u"sint8", {u"-5"}, false, ValueKind::Integer, "-5"},
    {"Uint8IsHex", u"uint8", {u"0xff"}, false, ValueKind::Integer, "255"},
    {"Uint8WithoutHexIsText", u"uint8", {u"255"}, false, ValueKind::Text, "\"255\""},
    {"Sint64Lowest", u"sint64", {u"-9223372036854775808"}, false, ValueKind::Integer, "\"-9223372036854775808\""},
    {"Exactly2To53", u"uint64", {u"9007199254740992"}, false, ValueKind::Integer, "9007199254740992"},
    {"Beyond2To53", u"uint64", {u"9007199254740993"}, false, ValueKind::Integer, "\"9007199254740993\""},
    {"Uint64BeyondSigned", u"uint64", {u"18446744073709551615"}, false, ValueKind::Unsigned,
     "\"18446744073709551615\""},
    {"Uint64Overflow", u"uint64", {u"18446744073709551616"}, false, ValueKind::Text, "\"18446744073709551616\""},
    {"NegativeUnsignedIsText", u"uint32", {u"-1"}, false, ValueKind::Text, "\"-1\""},
    {"Real32", u"real32", {u"1.500000"}, false, ValueKind::Real, "1.5"},
    {"Real64ThreeDigitExponent", u"real64", {u"1e+010"}, false, ValueKind::Real, "1e+10"},
    {"RealInfinityIsText", u"real64", {u"1.#INF"}, false, ValueKind::Text, "\"1.#INF\""},
    {"Boolean", u"boolean", {u"false"}, false, ValueKind::Boolean, "false"},
    {"DateTimeToUtc", u"datetime", {u"20240229235959.123456+060"}, false, ValueKind::DateTime, "1709247599123456"},
    {"DateTimeBefore1970", u"datetime", {u"19700101000000.000000+060"}, false, ValueKind::DateTime, "-3600000000"},
    {"Interval", u"datetime", {u"00000001132312.000000:000"}, false, ValueKind::Interval, "134592000000"},
    {"DateTimeWithUnknownFields", u"datetime", {u"2024****235959.123456+060"}, false, ValueKind::Text,
     "\"2024****235959.123456+060\""},
    {"HostileString", u"string", {u"q\"b\\s\r\n\u0001\uFFFD"}, false, ValueKind::Text,
     "\"q\\\"b\\\\s\\u000d\\u000a\\u0001\xEF\xBF\xBD\""},
    {"Reference", u"reference", {u"root\\ZVX:C.K=\"v\""}, false, ValueKind::Text, "\"root\\\\ZVX:C.K=\\\"v\\\"\""},
    {"IntegerArray", u"sint32", {u"1", u"-2"}, true, ValueKind::Array, "[1,-2]"},
    {"EmptyArray", u"string", {}, true, ValueKind::Array, "[]"},
    {"StringArray", u"string", {u"a\"", u""}, true, ValueKind::Array, "[\"a\\\"\",\"\"]"},
    {"DateTimeArrayKeepsTexts", u"datetime", {u"20240229235959.123456+060"}, true, ValueKind::Array,
     "[\"20240229235959.123456+060\"]"},
    {"Uint64ArrayBeyond2To53", u"uint64", {u"18446744073709551615", u"3"}, true, ValueKind::Array,
     "[\"18446744073709551615\",3]"},
};

class TypedValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TypedValues, KeepTheirTypeAndJson) {
    const ValueCase& c = GetParam();
    document::ParsedProperty p;
    p.name = u"P";
    p.type = c.type;
    p.array = c.array;
    p.values = c.values;
    TypedValue value;
    readTypedValue(p, value);
    EXPECT_EQ(value.kind, c.kind);
    std::string json;
    appendJsonValue(json, value);
    EXPECT_EQ(json, c.json);
    // A datetime keeps its text beside its time.
    if (c.kind == ValueKind::DateTime || c.kind == ValueKind::Interval) {
        EXPECT_EQ(value.text, c.values.front());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TypedValues, ::testing::ValuesIn(kValueCases), test::CaseName());

TEST(TypedValues, NullAndFolding) {
    document::ParsedProperty p;
    p.type = u"string";
    p.null = true;
    TypedValue value;
    value.kind = ValueKind::Text;
    readTypedValue(p, value);
    EXPECT_EQ(value.kind, ValueKind::Null);
    std::string json;
    appendJsonValue(json, value);
    EXPECT_EQ(json, "null");
    // Only ASCII letters fold, as the service compares names.
    EXPECT_EQ(foldedName(u"ZVX_Software\u00C4Identity"), u"zvx_software\u00C4identity");
}

} // namespace
} // namespace zv::reader::values
