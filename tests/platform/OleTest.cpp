#include "platform/Ole.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Ole, StringsKeepTheirLengthAndEndInZero) {
    ComString s(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(SysStringLen(s.get()), 3u);
    EXPECT_EQ(s.get()[3], u'\0');
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Ole, ArrayElementsAreReadFromIndexZeroAndOutsideIsAnError) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    LONG i = 0;
    ASSERT_EQ(SafeArrayPutElement(array, &i, const_cast<char16_t*>(u"first")), S_OK);
    i = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &i, const_cast<char16_t*>(u"second")), S_OK);
    Variant v;
    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = array;
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(v->parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 1);
    BSTR element = nullptr;
    i = 1;
    ASSERT_EQ(SafeArrayGetElement(v->parray, &i, &element), S_OK);
    EXPECT_EQ(std::u16string_view(element), u"second");
    SysFreeString(element);
    i = 2;
    EXPECT_EQ(SafeArrayGetElement(v->parray, &i, &element), DISP_E_BADINDEX);
    i = -1;
    EXPECT_EQ(SafeArrayGetElement(v->parray, &i, &element), DISP_E_BADINDEX);

    Variant copy;
    ASSERT_EQ(VariantCopy(copy.get(), v.get()), S_OK);
    v.clear();
    EXPECT_EQ(v->vt, VT_EMPTY);
    i = 0;
    ASSERT_EQ(SafeArrayGetElement(copy->parray, &i, &element), S_OK);
    EXPECT_EQ(std::u16string_view(element), u"first");
    SysFreeString(element);
}

TEST(Ole, EmptyArrayHasUpperBoundMinusOne) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 0);
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    SafeArrayDestroy(array);
}

} // namespace
} // namespace zv
