// A value's text read into its typed form by the type's row, and written
// back as the text that reads the same: the writer's own form where it
// keeps the value whole ("0x1f"), the fewest digits of a real otherwise.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "convert/CimTypes.h"
#include "convert/ValueText.h"
#include "support/CaseName.h"

namespace zv {
namespace {

struct TextCase {
    std::string name;
    std::u16string_view type;
    std::u16string_view text;
    // Text stands both for a type that holds plain text and for a typed one whose text was
    // refused, such as "31" for uint8. The two differ only in what readValueText returns.
    ValueKind kind;
    std::int64_t integer; // Integer, Boolean, DateTime, Interval
    double real;
    std::u16string_view back; // the text written back
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// Unsigned types below 64 bits are shown here with hexadecimal text, signed ones with decimal.
// DateTime counts microseconds since 1970 in UTC: 23:59:59 at +060 is 22:59:59 UTC, second
// 1709247599, and .123456 gives the last six digits. Interval counts microseconds too: 1 day
// 13:23:12 is 86400 + 48192 = 134592 seconds. Refused text must come back unchanged, even where it
// looks like a number.
const TextCase kTextCases[] = {
    {"Sint8", u"sint8", u"-5", ValueKind::Integer, -5, 0, u"-5"},
    {"Uint8", u"uint8", u"0x1f", ValueKind::Integer, 31, 0, u"0x1f"},
    {"Uint8Uppercase", u"uint8", u"0xFF", ValueKind::Integer, 255, 0, u"0xff"},
    {"Uint8Decimal", u"uint8", u"31", ValueKind::Text, 0, 0, u"31"},
    {"Uint8TooLarge", u"uint8", u"0x100", ValueKind::Text, 0, 0, u"0x100"},
    {"Sint16LeadingZero", u"sint16", u"-07", ValueKind::Integer, -7, 0, u"-7"},
    {"Uint32Negative", u"uint32", u"-1", ValueKind::Text, 0, 0, u"-1"},
    {"Uint32BeyondSigned64", u"uint32", u"18446744073709551615", ValueKind::Text, 0, 0, u"18446744073709551615"},
    {"Sint64Lowest", u"sint64", u"-9223372036854775808", ValueKind::Integer,
     std::numeric_limits<std::int64_t>::min(), 0, u"-9223372036854775808"},
    {"Uint64BeyondSigned", u"uint64", u"18446744073709551615", ValueKind::Unsigned, 0, 0, u"18446744073709551615"},
    {"PlusSign", u"sint32", u"+1", ValueKind::Text, 0, 0, u"+1"},
    {"Real32", u"real32", u"1.500000", ValueKind::Real, 0, 1.5, u"1.5"},
    {"Real64ThreeDigitExponent", u"real64", u"1e+010", ValueKind::Real, 0, 1e10, u"1e+10"},
    {"Real64NotFinite", u"real64", u"1.#INF", ValueKind::Text, 0, 0, u"1.#INF"},
    {"BooleanTrue", u"boolean", u"true", ValueKind::Boolean, 1, 0, u"true"},
    {"BooleanOtherCase", u"boolean", u"TRUE", ValueKind::Text, 0, 0, u"TRUE"},
    {"DateTime", u"datetime", u"20240229235959.123456+060", ValueKind::DateTime, 1709247599123456, 0,
     u"20240229235959.123456+060"},
    {"Interval", u"datetime", u"00000001132312.000000:000", ValueKind::Interval, 134592000000, 0,
     u"00000001132312.000000:000"},
    {"DateTimeUnknownFields", u"datetime", u"2024****235959.123456+060", ValueKind::Text, 0, 0,
     u"2024****235959.123456+060"},
    {"Char16", u"char16", u"x", ValueKind::Text, 0, 0, u"x"},
    {"Reference", u"reference", u"root\\ZVX:C.K=\"v\"", ValueKind::Text, 0, 0, u"root\\ZVX:C.K=\"v\""},
    {"Object", u"object", u"object", ValueKind::Text, 0, 0, u"object"},
    {"NoSuchType", u"unknown", u"12", ValueKind::Text, 0, 0, u"12"},
    {"NonAsciiDigit", u"sint32", u"\uFF11", ValueKind::Text, 0, 0, u"\uFF11"},
};

class ValueTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValueTexts, ReadAndWrittenBack) {
    const TextCase& c = GetParam();
    const CimTypeRow* type = findCimTypeNamed(c.type);
    TypedValue value;
    // Filled beforehand so that a reader which leaves old text in a reused value is caught by the
    // text check below.
    value.text = u"left over";
    // False is expected in one case only: a row was found, its form is not Text, and the text did
    // not fit it. Text under a name without a row still counts as read.
    EXPECT_EQ(readValueText(type, c.text, value), c.kind != ValueKind::Text || type == nullptr ||
                                                       type->typed == TypedForm::Text);
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.integer, c.integer);
    EXPECT_EQ(value.real, c.real);
    // Unsigned, DateTime and Interval keep their text next to the kind. For Unsigned the integer
    // stays 0, so the text alone carries 18446744073709551615.
    const bool keepsText = c.kind != ValueKind::Integer && c.kind != ValueKind::Boolean && c.kind != ValueKind::Real;
    EXPECT_EQ(value.text, keepsText ? c.text : u"");
    std::u16string back;
    appendValueText(back, type, value);
    EXPECT_EQ(back, c.back);
    // The written text may differ from the one read, as "-07" becomes "-7", so a second reading
    // has to give the same kind and numbers.
    TypedValue again;
    readValueText(type, back, again);
    EXPECT_EQ(again.kind, value.kind);
    EXPECT_EQ(again.integer, value.integer);
    EXPECT_EQ(again.real, value.real);
}

INSTANTIATE_TEST_SUITE_P(Table, ValueTexts, ::testing::ValuesIn(kTextCases), test::CaseName());

// A database keeps a boolean as its integer: it is written back as the
// document writes it.
TEST(ValueTexts, IntegerOfABooleanWrittenAsTheDocumentWritesIt) {
    TypedValue kept;
    // The kind says Integer while the row says boolean; the row must win, or "1" would be written.
    kept.kind = ValueKind::Integer;
    kept.integer = 1;
    std::u16string back;
    appendValueText(back, findCimTypeNamed(u"boolean"), kept);
    EXPECT_EQ(back, u"true");
    TypedValue none;
    // appendValueText adds to what is there, so the "true" from before has to go first.
    back.clear();
    appendValueText(back, findCimTypeNamed(u"string"), none);
    EXPECT_EQ(back, u"");
}

TEST(ValueTexts, EveryTypeFoundByItsNameOnly) {
    // Compares addresses, so two rows with the same name would fail here as well.
    for (const CimTypeRow& row : kCimTypes)
        EXPECT_EQ(findCimTypeNamed(row.name), &row);
    EXPECT_EQ(findCimTypeNamed(u"Uint8"), nullptr);
    EXPECT_EQ(findCimTypeNamed(u""), nullptr);
}

} // namespace
} // namespace zv
