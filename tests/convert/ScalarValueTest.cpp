/*
 * Checks how the converter turns one variant into text for a given CIM type. Each table row is
 * stored in a variant, passed to valueText() and written through a document stream, so the
 * expected texts are those after escaping. The row also tells whether the call logs one error or
 * none. Further tests cover nulls, the running error count and the reuse of the result buffer,
 * which makes a returned view good only until the next valueText() call.
 */
#include <limits>
#include <ostream>
#include <string>

#include "convert/ConvertTest.h"
#include "support/CaseName.h"

namespace zv {
namespace {

using test::bstr;
using test::ConvertTest;
using test::errorRecord;
using test::Value;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct ScalarCase {
    std::string name;
    CIMTYPE cimType;
    // put() uses the value's own variant type, which need not fit cimType. Pairs that do not match
    // show which bits are read: 0x12345 as CIM_UINT16 keeps 0x2345, which is 9029, and 0x100000005
    // as CIM_SINT32 keeps 5.
    Value value;
    // Text as it stands in the document. CIM_REAL32 has six decimals, as in 1.500000, while
    // CIM_REAL64 has up to six significant digits and an exponent of three digits, so 123456789
    // gives 1.23457e+008.
    std::u16string expected;
    // A row with text here expects that one record and an error count of exactly 1.
    std::u16string record; // empty: the conversion logs nothing and counts no error
};

void PrintTo(const ScalarCase& c, std::ostream* os) {
    *os << c.name;
}

// The type is printed in decimal with its flags, so VT_ARRAY | VT_BSTR, 0x2000 + 8, appears as
// 8200.
std::u16string simpleError(int vt) {
    return errorRecord(u"WbemConverter::convertSimple", u"Conversion Error, type=" + wformat(u"%d", vt));
}

// One-byte integers are widened by the sign of the variant type before the format is applied:
// i1(-1) as CIM_UINT8 gives 0xffffffff, while ui1(251) as CIM_SINT8 stays 251 and is not read as
// -5. CIM_BOOLEAN gives a word for a VT_BOOL payload, but i4(1) comes out as 1. StringEndsAtZero
// passes the length 6, because a view made without it would already stop at the zero and the case
// would show nothing.
const ScalarCase kScalarCases[] = {
    // The usual pairs of CIM type and variant type.
    {"Sint8AsI2", CIM_SINT8, test::i2(-5), u"-5", {}},
    {"Uint8AsUi1", CIM_UINT8, test::ui1(5), u"0x05", {}},
    {"Uint8AsUi1Ten", CIM_UINT8, test::ui1(10), u"0x0a", {}},
    {"Uint8AsUi1Max", CIM_UINT8, test::ui1(255), u"0xff", {}},
    {"Sint16AsI2", CIM_SINT16, test::i2(-32768), u"-32768", {}},
    {"Uint16AsI4LowBits", CIM_UINT16, test::i4(0x12345), u"9029", {}},
    {"Uint16AsI4MinusOne", CIM_UINT16, test::i4(-1), u"65535", {}},
    {"Sint32AsI4", CIM_SINT32, test::i4(-1), u"-1", {}},
    {"Uint32AsI4MinusOne", CIM_UINT32, test::i4(-1), u"4294967295", {}},
    {"Sint64AsText", CIM_SINT64, bstr(u"-9000000000"), u"-9000000000", {}},
    {"Uint64AsText", CIM_UINT64, bstr(u"18446744073709551615"), u"18446744073709551615", {}},
    {"Real32AsR4", CIM_REAL32, test::r4(1.5f), u"1.500000", {}},
    {"Real32Two", CIM_REAL32, test::r4(2.0f), u"2.000000", {}},
    {"Real64Two", CIM_REAL64, test::r8(2.0), u"2", {}},
    {"Real64Tenth", CIM_REAL64, test::r8(0.1), u"0.1", {}},
    {"Real64Million", CIM_REAL64, test::r8(1000000.0), u"1e+006", {}},
    {"Real64Rounded", CIM_REAL64, test::r8(123456789.0), u"1.23457e+008", {}},
    {"Real64Small", CIM_REAL64, test::r8(0.00001), u"1e-005", {}},
    {"Real64Negative", CIM_REAL64, test::r8(-2.5e-300), u"-2.5e-300", {}},
    {"BooleanTrue", CIM_BOOLEAN, test::boolean(-1), u"true", {}},
    {"BooleanAnyNonZero", CIM_BOOLEAN, test::boolean(1), u"true", {}},
    {"BooleanFalse", CIM_BOOLEAN, test::boolean(0), u"false", {}},
    {"StringAsText", CIM_STRING, bstr(u"plain"), u"plain", {}},
    {"DatetimeAsText", CIM_DATETIME, bstr(u"20240102030405.000000+060"), u"20240102030405.000000+060", {}},
    {"Char16AsI2", CIM_CHAR16, test::i2(65), u"A", {}},
    {"ObjectAnyPayload", CIM_OBJECT, test::i4(7), u"object", {}},
    {"ObjectUnknownPayload", CIM_OBJECT, test::typed(VT_UNKNOWN), u"object", {}},
    {"EmptyType", CIM_EMPTY, test::i4(7), u"empty", {}},
    {"EmptyTypeEmptyVariant", CIM_EMPTY, test::typed(VT_EMPTY), u"empty", {}},

    // The format of the CIM type reinterprets whatever payload arrives.
    {"Sint8AsI1", CIM_SINT8, test::i1(-5), u"-5", {}},
    {"Sint8AsUi1", CIM_SINT8, test::ui1(251), u"251", {}},
    {"Uint8AsI1SignExtended", CIM_UINT8, test::i1(-1), u"0xffffffff", {}},
    {"Sint16AsUi2", CIM_SINT16, test::ui2(65535), u"-1", {}},
    {"Uint16AsUi2", CIM_UINT16, test::ui2(65535), u"65535", {}},
    {"Uint32AsUi4", CIM_UINT32, test::ui4(4294967295u), u"4294967295", {}},
    {"Sint32AsUi4", CIM_SINT32, test::ui4(4294967295u), u"-1", {}},
    {"Sint32AsInt", CIM_SINT32, test::int32(-7), u"-7", {}},
    {"Uint32AsUint", CIM_UINT32, test::uint32(7), u"7", {}},
    {"Sint64AsI8", CIM_SINT64, test::i8(-9000000000), u"-9000000000", {}},
    {"Uint64AsUi8", CIM_UINT64, test::ui8(18446744073709551615u), u"18446744073709551615", {}},
    {"Sint32AsI8Truncated", CIM_SINT32, test::i8(0x100000005), u"5", {}},
    {"Real64AsR4Widened", CIM_REAL64, test::r4(0.5f), u"0.5", {}},
    {"Real32AsR8", CIM_REAL32, test::r8(0.25), u"0.250000", {}},
    {"Uint32AsText", CIM_UINT32, bstr(u"a<b"), u"a&lt;b", {}},
    {"BooleanAsI4", CIM_BOOLEAN, test::i4(1), u"1", {}},
    {"Char16AsI4LowBits", CIM_CHAR16, test::i4(0x10042), u"B", {}},

    // Non-finite floating-point values.
    {"Real64Infinity", CIM_REAL64, test::r8(kInf), u"inf", {}},
    {"Real64MinusInfinity", CIM_REAL64, test::r8(-kInf), u"-inf", {}},
    {"Real64NotANumber", CIM_REAL64, test::r8(kNan), u"nan", {}},
    {"Real32Infinity", CIM_REAL32, test::r4(static_cast<float>(kInf)), u"inf", {}},
    {"Real32NotANumber", CIM_REAL32, test::r4(static_cast<float>(kNan)), u"nan", {}},

    // Text is escaped once, character by character, and ends at a zero.
    {"StringEscaped", CIM_STRING, bstr(u"x < 3 & y > 2"), u"x &lt; 3 &amp; y &gt; 2", {}},
    {"StringEscapedAgain", CIM_STRING, bstr(u"&amp;"), u"&amp;amp;", {}},
    {"StringQuotesKept", CIM_STRING, bstr(u"say \"hi\" 'there'"), u"say \"hi\" 'there'", {}},
    {"StringEndsAtZero", CIM_STRING, bstr(std::u16string_view(u"ab\0<cd", 6)), u"ab", {}},
    {"StringNullText", CIM_STRING, test::nullBstr(), u"", {}},
    {"StringForbiddenCharacter", CIM_STRING, bstr(u"S/N\u0001X"), u"S/N\uFFFDX", {}},
    {"Char16Ampersand", CIM_CHAR16, test::i2(u'&'), u"&amp;", {}},
    {"Char16Less", CIM_CHAR16, test::i2(u'<'), u"&lt;", {}},
    {"Char16Greater", CIM_CHAR16, test::ui2(u'>'), u"&gt;", {}},
    {"Char16Zero", CIM_CHAR16, test::i2(0), u"", {}},
    {"Char16Forbidden", CIM_CHAR16, test::i2(0x1F), u"\uFFFD", {}},
    {"Char16LoneSurrogate", CIM_CHAR16, test::ui2(0xD800), u"\uFFFD", {}},
    {"Char16AsText", CIM_CHAR16, bstr(u"&"), u"&amp;", {}},

    // Types without an entry give nothing, silently.
    {"CimType22", 22, test::i4(5), u"", {}},
    {"CimType1", 1, test::i4(5), u"", {}},
    {"CimType104", 104, test::i4(5), u"", {}},
    {"CimTypeFlagsMasked", CIM_SINT32 | CIM_FLAG_ARRAY, test::i4(-3), u"-3", {}},

    // Variant types that are not converted.
    {"StringAsUnknown", CIM_STRING, test::typed(VT_UNKNOWN), u"", simpleError(13)},
    {"StringAsEmpty", CIM_STRING, test::typed(VT_EMPTY), u"", simpleError(0)},
    {"Sint64AsCurrency", CIM_SINT64, test::typed(VT_CY), u"", simpleError(6)},
    {"DatetimeAsDate", CIM_DATETIME, test::typed(VT_DATE), u"", simpleError(7)},
    {"StringAsDispatch", CIM_STRING, test::typed(VT_DISPATCH), u"", simpleError(9)},
    {"Sint32AsError", CIM_SINT32, test::typed(VT_ERROR), u"", simpleError(10)},
    {"StringAsVariant", CIM_STRING, test::typed(VT_VARIANT), u"", simpleError(12)},
    {"Real64AsDecimal", CIM_REAL64, test::typed(VT_DECIMAL), u"", simpleError(14)},
    {"Char16AsEmpty", CIM_CHAR16, test::typed(VT_EMPTY), u"", simpleError(0)},
    {"StringAsArrayFlagIncluded", CIM_STRING, test::typed(VT_ARRAY | VT_BSTR), u"", simpleError(8200)},
};

// Every row gets its own log_ and converter_, so the counts below start at zero and rows cannot
// add to each other's errors.
class ScalarValueTest : public ConvertTest, public ::testing::WithParamInterface<ScalarCase> {};

TEST_P(ScalarValueTest, GivesTheTextAndLogsOnlyConversionErrors) {
    const ScalarCase& c = GetParam();
    Variant value;
    test::put(*value.get(), c.value);
    // The escaping happens in written(), not in valueText(); escaping in both would turn & into
    // &amp;amp;.
    EXPECT_EQ(written(converter_.valueText(c.cimType, *value)), c.expected);
    const std::vector<std::u16string> records = test::recordsOf(log_);
    if (c.record.empty()) {
        EXPECT_EQ(converter_.errorCount(), 0u);
        EXPECT_TRUE(records.empty());
    } else {
        EXPECT_EQ(converter_.errorCount(), 1u);
        EXPECT_EQ(records, std::vector<std::u16string>{c.record});
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ScalarValueTest, ::testing::ValuesIn(kScalarCases), test::CaseName{});

// 22 is in the list as a type without an entry, which the table above shows to give an empty text.
const CIMTYPE kEveryCimType[] = {CIM_EMPTY,  CIM_SINT8,  CIM_UINT8,  CIM_SINT16,   CIM_UINT16,    CIM_SINT32,
                                 CIM_UINT32, CIM_SINT64, CIM_UINT64, CIM_REAL32,   CIM_REAL64,    CIM_BOOLEAN,
                                 CIM_STRING, CIM_OBJECT, 22,         CIM_DATETIME, CIM_REFERENCE, CIM_CHAR16};

TEST_F(ConvertTest, NullIsEmptyUnderEveryCimType) {
    Variant value;
    // Setting the tag is enough, since VT_NULL has no payload.
    value->vt = VT_NULL;
    for (const CIMTYPE cimType : kEveryCimType) {
        EXPECT_EQ(converter_.valueText(cimType, *value), u"") << cimType;
        EXPECT_EQ(converter_.valueText(cimType | CIM_FLAG_ARRAY, *value), u"") << cimType;
    }
    // Checked once for all calls: 18 types, each with and without the array flag, make 36.
    EXPECT_EQ(converter_.errorCount(), 0u);
    EXPECT_TRUE(test::recordsOf(log_).empty());
}

TEST_F(ConvertTest, ErrorsAddUpUntilTheCountIsReset) {
    Variant bad;
    bad->vt = VT_UNKNOWN;
    Variant good;
    test::put(*good.get(), test::i4(1));
    converter_.valueText(CIM_STRING, *bad);
    converter_.valueText(CIM_SINT32, *good);
    converter_.valueText(CIM_STRING, *bad);
    // The successful conversion in between neither adds to the count nor clears it.
    EXPECT_EQ(converter_.errorCount(), 2u);
    converter_.resetErrorCount();
    EXPECT_EQ(converter_.errorCount(), 0u);
    converter_.valueText(CIM_STRING, *bad);
    EXPECT_EQ(converter_.errorCount(), 1u);
    // The reset concerns the counter alone: the log still holds the two records from before it and
    // the one after.
    EXPECT_EQ(test::recordsOf(log_).size(), 3u);
}

TEST_F(ConvertTest, ResultIsZeroTerminatedAndReplacedByTheNextCall) {
    Variant longText;
    // This gives 13 characters, longer than the 42 that follows, so the second result fits into
    // the buffer without growth.
    test::put(*longText.get(), test::r8(-1.2345678e308));
    Variant number;
    test::put(*number.get(), test::i4(42));
    const std::u16string_view first = converter_.valueText(CIM_REAL64, *longText);
    EXPECT_EQ(first, u"-1.23457e+308");
    // Reads one position past the view, which is allowed only because the converter ends its text
    // with a zero.
    EXPECT_EQ(first.data()[first.size()], u'\0');
    const std::u16string_view second = converter_.valueText(CIM_SINT32, *number);
    EXPECT_EQ(second, u"42");
    EXPECT_EQ(second.data()[second.size()], u'\0');
    // The buffer is reused, not given up.
    EXPECT_EQ(first.data(), second.data());
}

} // namespace
} // namespace zv
