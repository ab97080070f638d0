// Every value format the writer uses, read back with its CIM type, and its
// JSON: integers beyond what a double holds exactly as strings, datetimes
// in UTC with their text, what is not of its type kept as text. Each value
// comes back the same from a database's columns, as the history diff
// reads it, and two values are the same by their typed form.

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
    std::string json; // as rows writes it: a datetime's microseconds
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
    {"RealSmallerThanItsSixDecimals", u"real64", {u"1.25e-07"}, false, ValueKind::Real, "1.25e-07"},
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
    {"Uint8ArrayAsNumbers", u"uint8", {u"0x1f", u"0xff"}, true, ValueKind::Array, "[31,255]"},
    {"Real64Array", u"real64", {u"1", u"0.25"}, true, ValueKind::Array, "[1,0.25]"},
    {"BooleanArray", u"boolean", {u"true", u"false"}, true, ValueKind::Array, "[true,false]"},
    {"ArrayElementNotOfItsType", u"uint8", {u"255", u"0x01"}, true, ValueKind::Array, "[\"255\",1]"},
    {"TypeNamesAreExact", u"UINT8", {u"0x1f"}, false, ValueKind::Text, "\"0x1f\""},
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
    appendJsonValue(json, value, TimeAs::Microseconds);
    EXPECT_EQ(json, c.json);
    // A datetime keeps its text beside its time, and is its text where
    // nothing stands beside it.
    const bool time = c.kind == ValueKind::DateTime || c.kind == ValueKind::Interval;
    if (time) {
        EXPECT_EQ(value.text, c.values.front());
    }
    std::string asText;
    appendJsonValue(asText, value);
    EXPECT_EQ(asText, time ? "\"" + toUtf8(c.values.front()) + "\"" : c.json);

    // What the database keeps, read back as the history diff reads it:
    // the texts read again are the same value, with the same JSON.
    TypedValue stored;
    valueFromColumns(columnsOf(value), stored);
    document::ParsedProperty back = p;
    valueTexts(p.type, p.array, stored, back.values);
    TypedValue again;
    readTypedValue(back, again);
    EXPECT_EQ(columnsOf(again), columnsOf(value));
    EXPECT_TRUE(sameValue(p, back));
    std::string againJson;
    appendJsonValue(againJson, again, TimeAs::Microseconds);
    EXPECT_EQ(againJson, c.json);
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
    std::vector<std::u16string> texts{u"left over"};
    valueTexts(u"string", false, value, texts);
    EXPECT_TRUE(texts.empty());
}

struct SameCase {
    std::string name;
    document::ParsedProperty a;
    document::ParsedProperty b;
    bool same;
};

void PrintTo(const SameCase& c, std::ostream* os) {
    *os << c.name;
}

document::ParsedProperty property(std::u16string type, std::vector<std::u16string> values, bool array = false) {
    return document::ParsedProperty{u"P", std::move(type), array, false, std::move(values)};
}

document::ParsedProperty nullOf(std::u16string type) {
    return document::ParsedProperty{u"P", std::move(type), false, true, {}};
}

const SameCase kSameCases[] = {
    {"SameText", property(u"string", {u"a"}), property(u"string", {u"a"}), true},
    {"OtherText", property(u"string", {u"a"}), property(u"string", {u"A"}), false},
    {"IntegerInOtherDigits", property(u"sint32", {u"07"}), property(u"sint32", {u"7"}), true},
    {"RealInOtherDigits", property(u"real32", {u"1.500000"}), property(u"real32", {u"1.5"}), true},
    {"OtherReal", property(u"real64", {u"1.5"}), property(u"real64", {u"1.25"}), false},
    {"ByteAndItsDecimal", property(u"uint8", {u"0x1f"}), property(u"uint8", {u"31"}), false},
    // A datetime is its text: the same moment at another offset is a change.
    {"SameMomentOtherOffset", property(u"datetime", {u"20240101120000.000000+060"}),
     property(u"datetime", {u"20240101110000.000000+000"}), false},
    {"OtherType", property(u"uint32", {u"7"}), property(u"uint64", {u"7"}), false},
    {"TypeNameInOtherCase", property(u"uint32", {u"7"}), property(u"UINT32", {u"7"}), false},
    {"ScalarAndArray", property(u"uint16", {u"7"}), property(u"uint16", {u"7"}, true), false},
    {"ArraysInOtherDigits", property(u"uint16", {u"1", u"02"}, true), property(u"uint16", {u"1", u"2"}, true), true},
    {"ArrayElementAdded", property(u"uint16", {u"1"}, true), property(u"uint16", {u"1", u"2"}, true), false},
    {"BothNullOfOtherTypes", nullOf(u"string"), nullOf(u"uint32"), true},
    {"NullAndEmptyText", nullOf(u"string"), property(u"string", {u""}), false},
};

class SameValues : public ::testing::TestWithParam<SameCase> {};

// The comparison of two documents' properties and the loader's of typed
// values agree, both ways round.
TEST_P(SameValues, AsTheirTypedForms) {
    const SameCase& c = GetParam();
    EXPECT_EQ(sameValue(c.a, c.b), c.same);
    EXPECT_EQ(sameValue(c.b, c.a), c.same);
    TypedValue a;
    TypedValue b;
    readTypedValue(c.a, a);
    readTypedValue(c.b, b);
    EXPECT_EQ(sameValue(c.a.type, c.a.array, a, c.b.type, c.b.array, b), c.same);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameValues, ::testing::ValuesIn(kSameCases), test::CaseName());

} // namespace
} // namespace zv::reader::values
