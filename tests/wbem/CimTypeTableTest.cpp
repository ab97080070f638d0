// Every place that knows a CIM type held against the one table: the
// service's check of a class, the variant type a value travels as, the
// payload it is put in, the value text the converter makes of it, the
// type name in the document, and the reader's reading of that text.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/CimTypes.h"
#include "convert/ValueText.h"
#include "convert/WbemConverter.h"
#include "support/ScopedTestLog.h"
#include "wbem/Repository.h"
#include "wbem/VariantEncoding.h"

namespace zv::wbem {
namespace {

// A value of each type the service takes, and the text the document shows
// for it: what a new row of the table must come with.
struct Sample {
    CIMTYPE type;
    CimValue value;
    std::u16string text;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        {CIM_SINT8, CimValue::integer(-5), u"-5"},
        {CIM_UINT8, CimValue::integer(10), u"0x0a"},
        {CIM_SINT16, CimValue::integer(-300), u"-300"},
        {CIM_UINT16, CimValue::integer(65535), u"65535"},
        {CIM_SINT32, CimValue::integer(-70000), u"-70000"},
        {CIM_UINT32, CimValue::unsignedInteger(4294967295u), u"4294967295"},
        {CIM_SINT64, CimValue::integer(-9000000000), u"-9000000000"},
        {CIM_UINT64, CimValue::unsignedInteger(18446744073709551615u), u"18446744073709551615"},
        {CIM_REAL32, CimValue::real(1.5), u"1.500000"},
        {CIM_REAL64, CimValue::real(0.25), u"0.25"},
        {CIM_BOOLEAN, CimValue::boolean(true), u"true"},
        {CIM_STRING, CimValue::text(u"a<b"), u"a<b"},
        {CIM_DATETIME, CimValue::text(u"20240102030405.000000+060"), u"20240102030405.000000+060"},
        // A reference has no text of its own: its path is taken apart.
        {CIM_REFERENCE, CimValue::text(u"Zv_Sample=@"), u""},
        {CIM_CHAR16, CimValue::text(u"x"), u"x"},
        {CIM_OBJECT, CimValue::text(u"Zv_Sample"), u"object"},
    };
    return list;
}

const Sample* sampleOf(CIMTYPE type) {
    for (const Sample& s : samples())
        if (s.type == type)
            return &s;
    return nullptr;
}

bool serviceTakes(CIMTYPE type) {
    Repository repository;
    return repository.addClass(ClassDefinition{u"Zv_Typed", {}, {PropertyDefinition{u"P", type, false}}});
}

TEST(CimTypeTable, EveryPlaceAgreesWithItsRow) {
    test::ScopedTestLog log;
    Repository repository;
    ASSERT_TRUE(repository.addClass(ClassDefinition{u"Zv_Sample", {}, {}}));
    const EncodeSite site{u"HOST", &repository};
    WbemConverter converter;
    for (const CimTypeRow& row : kCimTypes) {
        SCOPED_TRACE(row.type);
        const CIMTYPE array = row.type | CIM_FLAG_ARRAY;
        EXPECT_EQ(WbemConverter::cimTypeName(row.type), row.name);
        EXPECT_EQ(WbemConverter::cimTypeName(array), row.name);
        EXPECT_EQ(serviceTakes(row.type), row.accepted);
        EXPECT_EQ(serviceTakes(array), row.accepted);
        EXPECT_EQ(findCimType(array), &row);
        if (!row.accepted) {
            EXPECT_EQ(variantTypeOf(row.type), VT_NULL);
            EXPECT_EQ(variantTypeOf(array), VT_NULL);
            continue;
        }
        EXPECT_EQ(variantTypeOf(row.type), row.variantType);
        EXPECT_EQ(variantTypeOf(array), VT_ARRAY | row.variantType);

        const Sample* sample = sampleOf(row.type);
        ASSERT_NE(sample, nullptr) << "a type the service takes needs a sample here";
        Variant scalar;
        ASSERT_TRUE(encodeValue(sample->value, row.type, site, scalar.get()));
        EXPECT_EQ(scalar->vt, row.variantType);
        EXPECT_EQ(converter.valueText(row.type, *scalar), sample->text);
        // The reader takes the text in the form the row names, and writes it
        // back as a text that reads the same.
        TypedValue typed;
        EXPECT_TRUE(readValueText(&row, sample->text, typed));
        std::u16string back;
        appendValueText(back, &row, typed);
        TypedValue again;
        EXPECT_TRUE(readValueText(&row, back, again));
        EXPECT_EQ(again.kind, typed.kind);
        EXPECT_EQ(again.integer, typed.integer);
        EXPECT_EQ(again.real, typed.real);
        EXPECT_EQ(again.text, typed.text);
        if (row.form == ValueForm::Reference) {
            EXPECT_NE(converter.referencePath(*scalar), nullptr);
        }

        Variant elements;
        ASSERT_TRUE(encodeValue(CimValue::array({*sample->value.scalar()}), array, site, elements.get()));
        EXPECT_EQ(elements->vt, VT_ARRAY | row.variantType);
        const std::u16string element(converter.arrayElementText(array, *elements, 0));
        EXPECT_EQ(element, row.form == ValueForm::Reference ? u"reference" : sample->text);
    }
    EXPECT_EQ(converter.errorCount(), 0u);
}

TEST(CimTypeTable, CodesWithoutARowAreNoTypeAnywhere) {
    test::ScopedTestLog log;
    WbemConverter converter;
    Variant value;
    value->vt = VT_I4;
    value->lVal = 7;
    for (const CIMTYPE code : {1, 6, 7, 9, 10, 12, 14, 15, 22, 100, 104, 127, 128, 0xFFF}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(findCimType(code), nullptr);
        EXPECT_EQ(WbemConverter::cimTypeName(code), u"unknown");
        EXPECT_FALSE(serviceTakes(code));
        EXPECT_EQ(variantTypeOf(code), VT_NULL);
        EXPECT_EQ(converter.valueText(code, *value), u"");
    }
    // Only the low twelve bits name the type; the service takes no others.
    EXPECT_EQ(findCimType(0x1000 | CIM_STRING), findCimType(CIM_STRING));
    EXPECT_FALSE(serviceTakes(0x1000 | CIM_STRING));
    EXPECT_EQ(converter.errorCount(), 0u);
}

} // namespace
} // namespace zv::wbem
