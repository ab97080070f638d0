/*
 * Checks how the converter turns one element of a variant's SAFEARRAY into text. A table of cases
 * drives the parameterized test, which fills a variant, asks for its elements in index order and
 * compares the texts, the error count and the log records. The separate tests cover what the table
 * cannot express: missing arrays, bad indices, a shifted lower bound, a variant type that
 * disagrees with its array, and repeated reads. Failed reads yield empty text, so the error count
 * and log tell them apart from elements that are truly empty.
 */
#include <ostream>
#include <string>
#include <vector>

#include "convert/ConvertTest.h"
#include "support/CaseName.h"

namespace zv {
namespace {

using test::bstr;
using test::ConvertTest;
using test::errorRecord;
using test::Value;

struct ArrayCase {
    std::string name;
    CIMTYPE cimType; // as the service reports it, array flag included
    // May differ from cimType: a uint32 array can arrive as VT_I4, and the conversion has to
    // reconcile the two.
    VARTYPE elementType;
    std::vector<Value> elements;
    // One text per element in index order; the whole vector is compared, so the sizes must match
    // too.
    std::vector<std::u16string> expected;
    std::u16string record; // logged once per element; empty: nothing logged
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArrayCase.
void PrintTo(const ArrayCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr CIMTYPE arrayOf(CIMTYPE base) {
    return base | CIM_FLAG_ARRAY;
}

// The number is the variant's full type with the array flag: VT_ARRAY (8192) plus VT_VARIANT (12)
// gives 8204.
std::u16string arrayError(int vt) {
    return errorRecord(u"WbemConverter::convertArray", u"Conversion Error, type=" + wformat(u"%d", vt));
}

// The CIM type decides how the stored bits are read: -1 in a VT_I4 slot gives 4294967295 as uint32
// and 65535 as uint16, where 0x10001 keeps its low 16 bits and gives 1. References and objects
// give a fixed word instead of their content. A type without an entry gives empty text with no
// record, while an element type that cannot be converted logs one.
const ArrayCase kArrayCases[] = {
    {"Strings", arrayOf(CIM_STRING), VT_BSTR, {bstr(u"a<b"), bstr(u"c")}, {u"a&lt;b", u"c"}, {}},
    {"StringsEndAtZeroAndMend", arrayOf(CIM_STRING), VT_BSTR,
     {bstr(std::u16string_view(u"x\0y", 3)), bstr(u"\u0002&")}, {u"x", u"\uFFFD&amp;"}, {}},
    {"StringNullElement", arrayOf(CIM_STRING), VT_BSTR, {test::nullBstr(), bstr(u"z")}, {u"", u"z"}, {}},
    {"Sint32", arrayOf(CIM_SINT32), VT_I4, {test::i4(1), test::i4(-2)}, {u"1", u"-2"}, {}},
    {"Uint32HeldSigned", arrayOf(CIM_UINT32), VT_I4, {test::i4(-1), test::i4(7)}, {u"4294967295", u"7"}, {}},
    {"Uint8", arrayOf(CIM_UINT8), VT_UI1, {test::ui1(1), test::ui1(2), test::ui1(255)}, {u"0x01", u"0x02", u"0xff"}, {}},
    {"Sint8SignExtended", arrayOf(CIM_SINT8), VT_I1, {test::i1(-128), test::i1(127)}, {u"-128", u"127"}, {}},
    {"Sint8HeldAsI2", arrayOf(CIM_SINT8), VT_I2, {test::i2(-5)}, {u"-5"}, {}},
    {"Uint16ZeroExtended", arrayOf(CIM_UINT16), VT_UI2, {test::ui2(65535)}, {u"65535"}, {}},
    {"Uint16HeldAsI4", arrayOf(CIM_UINT16), VT_I4, {test::i4(-1), test::i4(0x10001)}, {u"65535", u"1"}, {}},
    {"Sint16HeldUnsigned", arrayOf(CIM_SINT16), VT_UI2, {test::ui2(65535)}, {u"-1"}, {}},
    {"Sint64AsText", arrayOf(CIM_SINT64), VT_BSTR, {bstr(u"-9000000000")}, {u"-9000000000"}, {}},
    {"Uint64AsUi8", arrayOf(CIM_UINT64), VT_UI8, {test::ui8(18446744073709551615u)}, {u"18446744073709551615"}, {}},
    {"Sint64AsI8", arrayOf(CIM_SINT64), VT_I8, {test::i8(-1)}, {u"-1"}, {}},
    {"Real32", arrayOf(CIM_REAL32), VT_R4, {test::r4(1.5f)}, {u"1.500000"}, {}},
    {"Real64", arrayOf(CIM_REAL64), VT_R8, {test::r8(1000000.0), test::r8(0.1)}, {u"1e+006", u"0.1"}, {}},
    {"Booleans", arrayOf(CIM_BOOLEAN), VT_BOOL, {test::boolean(-1), test::boolean(0)}, {u"true", u"false"}, {}},
    {"Char16Escaped", arrayOf(CIM_CHAR16), VT_I2, {test::i2(u'<'), test::i2(u'Z'), test::i2(0)}, {u"&lt;", u"Z", u""}, {}},
    {"IntAndUint", arrayOf(CIM_SINT32), VT_INT, {test::int32(-9)}, {u"-9"}, {}},
    {"References", arrayOf(CIM_REFERENCE), VT_BSTR, {bstr(u"\\\\h\\n:C.K=\"v\""), bstr(u"x")}, {u"reference", u"reference"}, {}},
    {"Objects", arrayOf(CIM_OBJECT), VT_UNKNOWN, {test::typed(VT_UNKNOWN), test::typed(VT_UNKNOWN)}, {u"object", u"object"}, {}},
    {"Empty", arrayOf(CIM_EMPTY), VT_I4, {test::i4(3)}, {u"empty"}, {}},
    {"TypeWithoutEntry", arrayOf(22), VT_I4, {test::i4(3)}, {u""}, {}},
    {"Variants", arrayOf(CIM_STRING), VT_VARIANT, {bstr(u"a"), bstr(u"b"), bstr(u"c")}, {u"", u"", u""}, arrayError(8204)},
    {"Currency", arrayOf(CIM_SINT64), VT_CY, {test::typed(VT_CY)}, {u""}, arrayError(8198)},
    {"Unknowns", arrayOf(CIM_STRING), VT_UNKNOWN, {test::typed(VT_UNKNOWN)}, {u""}, arrayError(8205)},
};

// ConvertTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ArrayElementTest : public ConvertTest, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayElementTest, GivesEachElementsText) {
    const ArrayCase& c = GetParam();
    Variant value;
    test::putArray(*value.get(), c.elementType, c.elements);
    std::vector<std::u16string> texts;
    for (LONG i = 0; i < static_cast<LONG>(c.elements.size()); ++i)
        texts.emplace_back(written(converter_.arrayElementText(c.cimType, *value, i)));
    EXPECT_EQ(texts, c.expected);
    const std::vector<std::u16string> records = test::recordsOf(log_);
    // An empty record stands for a case without errors, so the counter must not have moved either.
    if (c.record.empty()) {
        EXPECT_EQ(converter_.errorCount(), 0u);
        EXPECT_TRUE(records.empty());
    } else {
        // Errors are counted per element, not per array: the three elements of Variants need a
        // count of 3 and three equal records.
        EXPECT_EQ(converter_.errorCount(), c.elements.size());
        EXPECT_EQ(records, std::vector<std::u16string>(c.elements.size(), c.record));
    }
}

INSTANTIATE_TEST_SUITE_P(Arrays, ArrayElementTest, ::testing::ValuesIn(kArrayCases), test::CaseName{});

TEST_F(ConvertTest, NullArrayIsEmptyWithoutRecord) {
    Variant value;
    value->vt = VT_ARRAY | VT_BSTR;
    value->parray = nullptr;
    EXPECT_EQ(written(converter_.arrayElementText(CIM_STRING | CIM_FLAG_ARRAY, *value, 0)), u"");
    // The references word is not given for an array that is not there.
    EXPECT_EQ(written(converter_.arrayElementText(CIM_REFERENCE | CIM_FLAG_ARRAY, *value, 0)), u"");
    // A variant without the array flag holds no array either.
    Variant scalar;
    // The number shares the variant's union with the array pointer, so code that skipped the flag
    // check would follow 0x1234 as an address.
    test::put(*scalar.get(), test::i4(0x1234));
    EXPECT_EQ(written(converter_.arrayElementText(CIM_SINT32 | CIM_FLAG_ARRAY, *scalar, 0)), u"");
    EXPECT_EQ(converter_.errorCount(), 0u);
    EXPECT_TRUE(test::recordsOf(log_).empty());
}

TEST_F(ConvertTest, ElementOutsideTheArrayIsAConversionError) {
    Variant value;
    test::putArray(*value.get(), VT_I4, {test::i4(5)});
    // With one element the valid index is 0, so 1 is just past the end and -1 just below the
    // start.
    EXPECT_EQ(written(converter_.arrayElementText(CIM_SINT32 | CIM_FLAG_ARRAY, *value, 1)), u"");
    EXPECT_EQ(written(converter_.arrayElementText(CIM_SINT32 | CIM_FLAG_ARRAY, *value, -1)), u"");
    Variant texts;
    test::putArray(*texts.get(), VT_BSTR, {bstr(u"a")});
    EXPECT_EQ(written(converter_.arrayElementText(CIM_STRING | CIM_FLAG_ARRAY, *texts, 7)), u"");
    // The count runs on across both variants: two failures on the VT_I4 array, then one on the
    // VT_BSTR array.
    EXPECT_EQ(converter_.errorCount(), 3u);
    EXPECT_EQ(test::recordsOf(log_),
              (std::vector<std::u16string>{arrayError(8195), arrayError(8195), arrayError(8200)}));
}

TEST_F(ConvertTest, ArrayNotStartingAtZeroHasNoElementZero) {
    // Lower bound 1 and length 1, so the single element sits at index 1.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 1, 1);
    ASSERT_NE(array, nullptr);
    LONG one = 1;
    std::int32_t payload = 9;
    ASSERT_EQ(SafeArrayPutElement(array, &one, &payload), S_OK);
    Variant value;
    value->vt = VT_ARRAY | VT_I4;
    value->parray = array;
    // The index goes by the array's own bounds and is not an offset from the lower bound, so 0 is
    // out of range here.
    EXPECT_EQ(written(converter_.arrayElementText(CIM_SINT32 | CIM_FLAG_ARRAY, *value, 0)), u"");
    EXPECT_EQ(converter_.errorCount(), 1u);
    EXPECT_EQ(test::recordsOf(log_), std::vector<std::u16string>{arrayError(8195)});
}

TEST_F(ConvertTest, ArrayHoldingAnotherTypeThanItsVariantSaysIsNotRead) {
    // Reading a text slot as a 32-bit number would format half a pointer.
    Variant value;
    test::putArray(*value.get(), VT_BSTR, {bstr(u"text")});
    // Changes just the variant's tag; the array still holds BSTR elements.
    value->vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(written(converter_.arrayElementText(CIM_SINT32 | CIM_FLAG_ARRAY, *value, 0)), u"");
    EXPECT_EQ(converter_.errorCount(), 1u);
    // Makes the tag agree with the array's contents again before the variant goes out of scope.
    value->vt = VT_ARRAY | VT_BSTR;
}

TEST_F(ConvertTest, ArrayElementLeavesTheArrayAsItWas) {
    Variant value;
    test::putArray(*value.get(), VT_BSTR, {bstr(u"one"), bstr(u"two")});
    // Repeated passes would expose a read that frees or alters the stored strings.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(written(converter_.arrayElementText(CIM_STRING | CIM_FLAG_ARRAY, *value, 0)), u"one");
        EXPECT_EQ(written(converter_.arrayElementText(CIM_STRING | CIM_FLAG_ARRAY, *value, 1)), u"two");
    }
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(value->parray, 1, &upper), S_OK);
    // Upper bound 1 with a lower bound of 0 means both elements are still there.
    EXPECT_EQ(upper, 1);
}

} // namespace
} // namespace zv
