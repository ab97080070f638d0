/*
 * Compares variantTypeOf with a table of CIM types, each as a scalar and as an array.
 */
#include "wbem/VariantEncoding.h"

#include <gtest/gtest.h>

namespace zv::wbem {
namespace {

// The published WMI rule for the variant type in which each CIM type
// reaches the caller.
TEST(VariantType, EachCimTypeTravelsAsThePublishedVariantType) {
    // Some types widen: a uint16 travels as VT_I4 because 65535 does not fit VT_I2. 64-bit
    // integers travel as text.
    const struct {
        CIMTYPE cim;
        VARTYPE variant;
    } cases[] = {
        {CIM_SINT8, VT_I2},      {CIM_UINT8, VT_UI1},     {CIM_SINT16, VT_I2},       {CIM_UINT16, VT_I4},
        {CIM_SINT32, VT_I4},     {CIM_UINT32, VT_I4},     {CIM_SINT64, VT_BSTR},     {CIM_UINT64, VT_BSTR},
        {CIM_REAL32, VT_R4},     {CIM_REAL64, VT_R8},     {CIM_BOOLEAN, VT_BOOL},    {CIM_STRING, VT_BSTR},
        {CIM_DATETIME, VT_BSTR}, {CIM_REFERENCE, VT_BSTR}, {CIM_CHAR16, VT_I2},      {CIM_OBJECT, VT_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cim);
        EXPECT_EQ(variantTypeOf(c.cim), c.variant);
        // The array flag changes only the container; the element type stays that of the scalar.
        EXPECT_EQ(variantTypeOf(c.cim | CIM_FLAG_ARRAY), VT_ARRAY | c.variant);
    }
    EXPECT_EQ(variantTypeOf(CIM_EMPTY), VT_NULL);
    // A number outside the table gives VT_NULL, just as CIM_EMPTY does.
    EXPECT_EQ(variantTypeOf(22), VT_NULL);
}

} // namespace
} // namespace zv::wbem
