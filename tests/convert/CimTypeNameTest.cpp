/*
 * Checks the mapping from CIM type codes to their names. Known codes must give the same name with
 * and without the array flag, and codes outside the table must give "unknown".
 */
#include <string>

#include <gtest/gtest.h>

#include "convert/WbemConverter.h"

namespace zv {
namespace {

struct NameCase {
    CIMTYPE cimType;
    std::u16string_view name;
};

// A type the converter learns to name needs a row here, or it goes unchecked.
const NameCase kNames[] = {
    {CIM_EMPTY, u"empty"},     {CIM_SINT16, u"sint16"},    {CIM_SINT32, u"sint32"},   {CIM_REAL32, u"real32"},
    {CIM_REAL64, u"real64"},   {CIM_STRING, u"string"},    {CIM_BOOLEAN, u"boolean"}, {CIM_OBJECT, u"object"},
    {CIM_SINT8, u"sint8"},     {CIM_UINT8, u"uint8"},      {CIM_UINT16, u"uint16"},   {CIM_UINT32, u"uint32"},
    {CIM_SINT64, u"sint64"},   {CIM_UINT64, u"uint64"},    {CIM_DATETIME, u"datetime"},
    {CIM_REFERENCE, u"reference"}, {CIM_CHAR16, u"char16"},
};

TEST(CimTypeName, NamesEveryBaseTypeAlsoForArrays) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(WbemConverter::cimTypeName(c.cimType), c.name) << c.cimType;
        EXPECT_EQ(WbemConverter::cimTypeName(c.cimType | CIM_FLAG_ARRAY), c.name) << c.cimType;
    }
    // 0x2008 is the array flag 0x2000 plus CIM_STRING, which is 8.
    EXPECT_EQ(WbemConverter::cimTypeName(0x2008), u"string");
}

TEST(CimTypeName, OtherCodesAreUnknown) {
    // The last code shows that the array flag does not make 22 a known type.
    for (const CIMTYPE code : {1, 6, 7, 9, 10, 12, 14, 15, 22, 100, 104, 0xFFF, 0x2000 | 22})
        EXPECT_EQ(WbemConverter::cimTypeName(code), u"unknown") << code;
    // Only the low twelve bits name the type.
    EXPECT_EQ(WbemConverter::cimTypeName(0x1000 | CIM_STRING), u"string");
}

} // namespace
} // namespace zv
