/*
 * Tests the OLE strings, arrays and variants used by the program, mainly who owns what. Putting a
 * value into an array, getting one out and VariantCopy each make a copy, while storing a pointer
 * straight into a Variant hands it over, and the Variant frees it on clear or at the end of its
 * scope. The tests prove this by freeing one side and reading the other, or by counting
 * references.
 */
#include "platform/Ole.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Ole, StringsKeepTheirLengthAndEndInZero) {
    // The length is stored, not searched for, so the zero in the middle counts and the text ends
    // at index 3.
    ComString s(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(SysStringLen(s.get()), 3u);
    EXPECT_EQ(s.get()[3], u'\0');
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

// Freed strings make room for the next ones: a string of any length, made
// in the room of one freed before, holds its own text, length and end.
TEST(Ole, StringsMadeAfterOthersWereFreedKeepTheirText) {
    std::vector<BSTR> strings;
    for (int round = 0; round < 3; ++round) {
        // Lengths go up by one to 40 and then in steps of 37 (77, 114 and so on up to 669), which
        // covers many block sizes at little cost.
        for (UINT length = 0; length < 700; length += (length < 40 ? 1 : 37)) {
            // The letter depends on length and round. Length 40 is filled with "o" in round 0 and
            // with "p" in round 1, so text left over from a freed string would be noticed.
            std::u16string text(length, static_cast<char16_t>(u'a' + (length + static_cast<UINT>(round)) % 26));
            strings.push_back(SysAllocStringLen(text.data(), length));
            ASSERT_NE(strings.back(), nullptr);
        }
        UINT length = 0;
        // Walks through the same lengths again, and only after all strings exist, so one string
        // overwriting another is caught too.
        for (BSTR s : strings) {
            const std::u16string text(length, static_cast<char16_t>(u'a' + (length + static_cast<UINT>(round)) % 26));
            EXPECT_EQ(SysStringLen(s), length);
            EXPECT_EQ(std::u16string_view(s, SysStringLen(s)), text);
            EXPECT_EQ(s[length], u'\0');
            length += length < 40 ? 1 : 37;
        }
        for (BSTR s : strings)
            SysFreeString(s);
        strings.clear();
    }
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
    // From here on the Variant owns the array, so the test does not destroy it.
    v->parray = array;
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(v->parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 1);
    BSTR element = nullptr;
    i = 1;
    ASSERT_EQ(SafeArrayGetElement(v->parray, &i, &element), S_OK);
    EXPECT_EQ(std::u16string_view(element), u"second");
    // The element is a copy that belongs to the caller.
    SysFreeString(element);
    i = 2;
    EXPECT_EQ(SafeArrayGetElement(v->parray, &i, &element), DISP_E_BADINDEX);
    i = -1;
    EXPECT_EQ(SafeArrayGetElement(v->parray, &i, &element), DISP_E_BADINDEX);

    Variant copy;
    ASSERT_EQ(VariantCopy(copy.get(), v.get()), S_OK);
    // Frees the first array; the copy can be read afterwards only because it has an array of its
    // own.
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
    // The upper bound is the last valid index, so a loop from 0 up to it runs zero times.
    EXPECT_EQ(upper, -1);
    SafeArrayDestroy(array);
}

// Counts its references, so a test sees every AddRef matched by a Release.
class CountedUnknown final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    // Does not delete at zero, because the tests keep the object on the stack and read the count
    // afterwards.
    ULONG Release() override { return --count; }
    ULONG count = 1;
};

TEST(Ole, ClearingAVariantReleasesWhatItHolds) {
    CountedUnknown object;
    {
        Variant v;
        v->vt = VT_UNKNOWN;
        v->punkVal = &object;
        // Writing the pointer into the field counts nothing, so the reference that the Variant
        // will release is added by hand.
        object.AddRef();
        Variant copy;
        ASSERT_EQ(VariantCopy(copy.get(), v.get()), S_OK);
        // One reference each for the test, v and copy. Clearing v leaves two, and the end of the
        // scope drops the one in copy.
        EXPECT_EQ(object.count, 3u);
        v.clear();
        EXPECT_EQ(v->vt, VT_EMPTY);
        EXPECT_EQ(object.count, 2u);
    }
    EXPECT_EQ(object.count, 1u);

    {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
        ASSERT_NE(array, nullptr);
        LONG i = 0;
        ASSERT_EQ(SafeArrayPutElement(array, &i, &object), S_OK);
        i = 1;
        // A null object is a valid element; it adds no reference and must not be released later.
        ASSERT_EQ(SafeArrayPutElement(array, &i, nullptr), S_OK);
        EXPECT_EQ(object.count, 2u);
        Variant v;
        v->vt = VT_ARRAY | VT_UNKNOWN;
        v->parray = array;
    }
    EXPECT_EQ(object.count, 1u);

    // Texts and arrays of texts are freed; the sanitizer build sees a leak.
    Variant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(u"held");
    text.clear();
    EXPECT_EQ(text->bstrVal, nullptr);
}

TEST(Ole, VariantElementsAreCopiedOut) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    ASSERT_NE(array, nullptr);
    Variant element;
    element->vt = VT_BSTR;
    element->bstrVal = SysAllocString(u"inner");
    LONG i = 0;
    ASSERT_EQ(SafeArrayPutElement(array, &i, element.get()), S_OK);
    Variant out;
    ASSERT_EQ(SafeArrayGetElement(array, &i, out.get()), S_OK);
    EXPECT_EQ(out->vt, VT_BSTR);
    EXPECT_EQ(std::u16string_view(out->bstrVal), u"inner");
    // The element, the array and out each hold a string of their own, so freeing all three frees
    // nothing twice.
    EXPECT_NE(out->bstrVal, element->bstrVal);
    SafeArrayDestroy(array);
}

} // namespace
} // namespace zv
