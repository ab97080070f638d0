/*
 * Checks the objects a query returns: which properties they have, in which order, and in which
 * variant type each value travels. Each test opens a ServiceSession, connects, and fetches objects
 * by a WQL query. The values are then read by name with Get or in order through enumerate, and
 * render turns each variant into a short text such as "I4:3", so that one string comparison covers
 * both type and payload. For arrays, render and renderElement call each other.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/wbem/ServiceSession.h"
#include "text/Utf.h"
#include "wbem/HostRules.h"

namespace zv::wbem {
namespace {

// Declared ahead because renderElement calls it and is itself called from its body.
std::string render(const VARIANT& v);

// Copies element i out of the array into a variant of the array's element type and renders that.
// The index is passed by address, as SafeArrayGetElement expects one index per dimension and these
// arrays have one.
std::string renderElement(SAFEARRAY* array, VARTYPE vt, LONG i) {
    VARIANT element;
    VariantInit(&element);
    element.vt = vt;
    void* slot = nullptr;
    // SafeArrayGetElement writes the bare value, not a variant, so the slot has to be the union
    // member that belongs to vt. A new element type needs a case here and in render.
    switch (vt) {
    case VT_I2:
        slot = &element.iVal;
        break;
    case VT_UI1:
        slot = &element.bVal;
        break;
    case VT_I4:
        slot = &element.lVal;
        break;
    case VT_R4:
        slot = &element.fltVal;
        break;
    case VT_R8:
        slot = &element.dblVal;
        break;
    case VT_BOOL:
        slot = &element.boolVal;
        break;
    case VT_BSTR:
        slot = &element.bstrVal;
        break;
    case VT_UNKNOWN:
        slot = &element.punkVal;
        break;
    default:
        return "?";
    }
    if (SafeArrayGetElement(array, &i, slot) != S_OK)
        return "unreadable";
    std::string text = render(element);
    // The array hands out its own copy of a string and a counted reference to an object; clearing
    // the variant gives them back. The text has to be made before that.
    VariantClear(&element);
    return text;
}

// The variant type and payload, as one text.
std::string render(const VARIANT& v) {
    std::ostringstream out;
    // An array's vt is the flag combined with the element type, so it would match no case of the
    // switch below and is handled first.
    if ((v.vt & VT_ARRAY) != 0) {
        VARTYPE element = 0;
        LONG upper = -2;
        // An empty array has the upper bound -1: the loop does not run and the text is "ARRAY[]".
        // The loop takes the lower bound to be 0.
        if (SafeArrayGetVartype(v.parray, &element) != S_OK || SafeArrayGetUBound(v.parray, 1, &upper) != S_OK)
            return "broken array";
        out << "ARRAY[";
        for (LONG i = 0; i <= upper; ++i)
            out << (i > 0 ? "," : "") << renderElement(v.parray, element, i);
        out << "]";
        return out.str();
    }
    switch (v.vt) {
    case VT_NULL:
        return "NULL";
    case VT_I2:
        out << "I2:" << v.iVal;
        break;
    case VT_UI1:
        // Without the cast the stream would print the byte as a character.
        out << "UI1:" << static_cast<int>(v.bVal);
        break;
    case VT_I4:
        out << "I4:" << v.lVal;
        break;
    case VT_R4:
        out << "R4:" << v.fltVal;
        break;
    case VT_R8:
        out << "R8:" << v.dblVal;
        break;
    case VT_BOOL:
        // True is printed as -1, the value of VARIANT_TRUE.
        out << "BOOL:" << v.boolVal;
        break;
    case VT_BSTR:
        // The length comes from the BSTR itself, so a zero inside the text does not end it and a
        // null BSTR reads as empty.
        out << "BSTR:" << toUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
        break;
    case VT_UNKNOWN:
        // Embedded objects are class objects.
        out << "UNKNOWN:" << toUtf8(textOf(static_cast<IWbemClassObject*>(v.punkVal), u"__CLASS"));
        break;
    default:
        // A type without a case shows its number, so a comparison fails with a readable text.
        out << "vt " << v.vt;
    }
    return out.str();
}

// One step of an enumeration: the name, the declared CIM type and the rendered variant. The type
// is kept apart since several CIM types share a variant type; sint32, uint16 and uint32 all travel
// as VT_I4.
struct Property {
    std::u16string name;
    CIMTYPE type;
    std::string value;
};

// Walks the object from BeginEnumeration through Next to EndEnumeration and returns the properties
// in the order delivered. The checks are EXPECT ones because gtest's fatal ASSERT macros need a
// function returning void.
std::vector<Property> enumerate(IWbemClassObject* object, LONG flags = 0) {
    std::vector<Property> properties;
    EXPECT_EQ(object->BeginEnumeration(flags), WBEM_S_NO_ERROR);
    for (;;) {
        ComString name;
        Variant value;
        // Starts as a value no expected type has, so a Next that leaves it alone is noticed.
        CIMTYPE type = -1;
        const HRESULT hr = object->Next(0, name.out(), value.out(), &type, nullptr);
        if (hr == WBEM_S_NO_MORE_DATA) {
            EXPECT_FALSE(name);
            break;
        }
        EXPECT_EQ(hr, WBEM_S_NO_ERROR);
        // Stops on an error as well; a Next that keeps failing would otherwise loop for ever.
        if (hr != WBEM_S_NO_ERROR)
            break;
        properties.push_back(Property{std::u16string(name.view()), type, render(*value)});
    }
    EXPECT_EQ(object->EndEnumeration(), WBEM_S_NO_ERROR);
    return properties;
}

std::string server() {
    return toUtf8(serverName());
}

TEST(ServiceObject, SystemPropertiesComeFirstThenInheritedThenOwn) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    auto objects = session.all(u"select * from Fixture_Leaf");
    ASSERT_EQ(objects.size(), 1u);
    // The path lists the keys as Id, then Sub, although the enumeration brings Sub first, and it
    // quotes the numeric key too.
    const std::string path = "Fixture_Leaf.Id=\"l1\",Sub=\"3\"";
    // Ten system properties, then three from Fixture_Base, Extra from Fixture_Derived and Depth of
    // the leaf's own. __PROPERTY_COUNT is 5 because it leaves out the system ones, and
    // __DERIVATION runs from the nearest ancestor to the root.
    const std::vector<Property> expected = {
        {u"__GENUS", CIM_SINT32, "I4:2"},
        {u"__CLASS", CIM_STRING, "BSTR:Fixture_Leaf"},
        {u"__SUPERCLASS", CIM_STRING, "BSTR:Fixture_Derived"},
        {u"__DYNASTY", CIM_STRING, "BSTR:Fixture_Base"},
        {u"__RELPATH", CIM_STRING, "BSTR:" + path},
        {u"__PROPERTY_COUNT", CIM_SINT32, "I4:5"},
        {u"__DERIVATION", CIM_STRING | CIM_FLAG_ARRAY, "ARRAY[BSTR:Fixture_Derived,BSTR:Fixture_Base]"},
        {u"__SERVER", CIM_STRING, "BSTR:" + server()},
        {u"__NAMESPACE", CIM_STRING, "BSTR:root\\ZVX"},
        {u"__PATH", CIM_STRING, "BSTR:\\\\" + server() + "\\root\\ZVX:" + path},
        {u"Sub", CIM_UINT32, "I4:3"},
        {u"Label", CIM_STRING, "BSTR:label"},
        {u"Id", CIM_STRING, "BSTR:l1"},
        {u"Extra", CIM_SINT32, "I4:5"},
        {u"Depth", CIM_UINT8, "UI1:2"},
    };
    const std::vector<Property> actual = enumerate(objects[0].get());
    // Must stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(toUtf8(expected[i].name));
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].type, expected[i].type);
        EXPECT_EQ(actual[i].value, expected[i].value);
    }
    // A second enumeration starts over.
    EXPECT_EQ(enumerate(objects[0].get()).size(), expected.size());
    // The two flags split the same list: without the system properties it starts at Sub, and with
    // nothing else it has the ten.
    EXPECT_EQ(enumerate(objects[0].get(), WBEM_FLAG_NONSYSTEM_ONLY).front().name, u"Sub");
    EXPECT_EQ(enumerate(objects[0].get(), WBEM_FLAG_SYSTEM_ONLY).size(), 10u);
}

TEST(ServiceObject, ARootClassHasANullSuperclassAndAnEmptyDerivation) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    auto objects = session.all(u"select * from Fixture_Base");
    ASSERT_FALSE(objects.empty());
    const std::vector<Property> p = enumerate(objects[0].get());
    // Positions 2, 3 and 6 are __SUPERCLASS, __DYNASTY and __DERIVATION in the order the test
    // above fixes. A root class is its own dynasty, and its null superclass keeps the string type.
    ASSERT_GE(p.size(), 7u);
    EXPECT_EQ(p[2].value, "NULL");
    EXPECT_EQ(p[2].type, CIM_STRING);
    EXPECT_EQ(p[3].value, "BSTR:Fixture_Base");
    EXPECT_EQ(p[6].value, "ARRAY[]");
}

TEST(ServiceObject, GetReadsByNameInAnyCase) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    auto objects = session.all(u"select * from Fixture_Derived");
    ASSERT_EQ(objects.size(), 2u);
    Variant value;
    // The type and the flavor are optional; null is accepted for both.
    ASSERT_EQ(objects[0]->Get(u"__CLASS", 0, value.out(), nullptr, nullptr), WBEM_S_NO_ERROR);
    EXPECT_EQ(render(*value), "BSTR:Fixture_Derived");
    CIMTYPE type = 0;
    LONG flavor = -1;
    ASSERT_EQ(objects[0]->Get(u"extra", 0, value.out(), &type, &flavor), WBEM_S_NO_ERROR);
    EXPECT_EQ(render(*value), "I4:-1");
    EXPECT_EQ(type, CIM_SINT32);
    // The flavor tells where a property was declared: Extra in the object's own class, Label in an
    // ancestor.
    EXPECT_EQ(flavor, WBEM_FLAVOR_ORIGIN_LOCAL);
    ASSERT_EQ(objects[0]->Get(u"Label", 0, value.out(), &type, &flavor), WBEM_S_NO_ERROR);
    EXPECT_EQ(flavor, WBEM_FLAVOR_ORIGIN_PROPAGATED);
    // Depth belongs to the derived class Fixture_Leaf, so an object of the parent class does not
    // know it.
    EXPECT_EQ(objects[0]->Get(u"Depth", 0, value.out(), &type, nullptr), WBEM_E_NOT_FOUND);
    EXPECT_EQ(objects[0]->Get(nullptr, 0, value.out(), &type, nullptr), WBEM_E_INVALID_PARAMETER);
}

TEST(ServiceObject, EnumerationNeedsABeginAndEndsWithNoMoreData) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    auto objects = session.all(u"select * from Fixture_Empty");
    EXPECT_TRUE(objects.empty());
    objects = session.all(u"select * from Fixture_Base");
    ASSERT_FALSE(objects.empty());
    ComString name;
    Variant value;
    // No enumeration has been begun on this object yet.
    EXPECT_EQ(objects[0]->Next(0, name.out(), value.out(), nullptr, nullptr), WBEM_E_UNEXPECTED);
    EXPECT_EQ(objects[0]->BeginEnumeration(0x1), WBEM_E_INVALID_PARAMETER);
    ASSERT_EQ(objects[0]->BeginEnumeration(0), WBEM_S_NO_ERROR);
    int count = 0;
    while (objects[0]->Next(0, name.out(), value.out(), nullptr, nullptr) == WBEM_S_NO_ERROR)
        ++count;
    // The ten system properties and the three of Fixture_Base. The refused BeginEnumeration before
    // it has no effect on the count.
    EXPECT_EQ(count, 13);
    // Asking again past the end repeats the answer, and the name stays empty.
    EXPECT_EQ(objects[0]->Next(0, name.out(), value.out(), nullptr, nullptr), WBEM_S_NO_MORE_DATA);
    EXPECT_FALSE(name);
}

// The rendered text is what the first object holds; the second has null under the same name and
// type.
struct TypeCase {
    std::u16string name;
    CIMTYPE type;
    std::string full;
};

TEST(ServiceObject, EveryCimTypeTravelsAsTheRealServiceSendsIt) {
    const std::string ref =
        "\\\\" + server() + "\\root\\ZVX:Fixture_Base.Id=\"b1\",Sub=\"7\"";
    // The variant type is often not the obvious one. A uint16 needs VT_I4, as 65535 does not fit a
    // signed 16-bit value; a uint32 keeps its bits in VT_I4, so 4294967295 reads -1; 64-bit
    // integers travel as decimal text; a char16 is a VT_I2 holding its code, 38 for an ampersand.
    // Arrays use the same type for their elements.
    const TypeCase cases[] = {
        {u"S8", CIM_SINT8, "I2:-5"},
        {u"U8", CIM_UINT8, "UI1:255"},
        {u"S16", CIM_SINT16, "I2:-32768"},
        {u"U16", CIM_UINT16, "I4:65535"},
        {u"S32", CIM_SINT32, "I4:-2147483648"},
        {u"U32", CIM_UINT32, "I4:-1"},
        {u"S64", CIM_SINT64, "BSTR:-9000000000"},
        {u"U64", CIM_UINT64, "BSTR:18446744073709551615"},
        {u"R32", CIM_REAL32, "R4:1.5"},
        {u"R64", CIM_REAL64, "R8:0.1"},
        {u"Bool", CIM_BOOLEAN, "BOOL:-1"},
        {u"Str", CIM_STRING, "BSTR:x < 3 & y > 2 \"q\""},
        {u"Dt", CIM_DATETIME, "BSTR:20240229235959.123456+060"},
        {u"Ref", CIM_REFERENCE, "BSTR:" + ref},
        {u"C16", CIM_CHAR16, "I2:38"},
        {u"Obj", CIM_OBJECT, "UNKNOWN:Fixture_Base"},
        {u"ArrS8", CIM_SINT8 | CIM_FLAG_ARRAY, "ARRAY[I2:-5,I2:1]"},
        {u"ArrU8", CIM_UINT8 | CIM_FLAG_ARRAY, "ARRAY[UI1:255,UI1:255]"},
        {u"ArrS16", CIM_SINT16 | CIM_FLAG_ARRAY, "ARRAY[I2:-32768,I2:1]"},
        {u"ArrU16", CIM_UINT16 | CIM_FLAG_ARRAY, "ARRAY[I4:65535,I4:65535]"},
        {u"ArrS32", CIM_SINT32 | CIM_FLAG_ARRAY, "ARRAY[I4:-2147483648,I4:1]"},
        {u"ArrU32", CIM_UINT32 | CIM_FLAG_ARRAY, "ARRAY[I4:-1,I4:-1]"},
        {u"ArrS64", CIM_SINT64 | CIM_FLAG_ARRAY, "ARRAY[BSTR:-9000000000,BSTR:1]"},
        {u"ArrU64", CIM_UINT64 | CIM_FLAG_ARRAY, "ARRAY[BSTR:18446744073709551615,BSTR:18446744073709551615]"},
        {u"ArrR32", CIM_REAL32 | CIM_FLAG_ARRAY, "ARRAY[R4:1.5,R4:1.5]"},
        {u"ArrR64", CIM_REAL64 | CIM_FLAG_ARRAY, "ARRAY[R8:0.1,R8:0.1]"},
        {u"ArrBool", CIM_BOOLEAN | CIM_FLAG_ARRAY, "ARRAY[BOOL:-1,BOOL:0]"},
        {u"ArrStr", CIM_STRING | CIM_FLAG_ARRAY, "ARRAY[BSTR:x < 3 & y > 2 \"q\",BSTR:second]"},
        {u"ArrDt", CIM_DATETIME | CIM_FLAG_ARRAY, "ARRAY[BSTR:20240229235959.123456+060,BSTR:20240229235959.123456+060]"},
        {u"ArrRef", CIM_REFERENCE | CIM_FLAG_ARRAY, "ARRAY[BSTR:" + ref + ",BSTR:" + ref + "]"},
        {u"ArrC16", CIM_CHAR16 | CIM_FLAG_ARRAY, "ARRAY[I2:38,I2:38]"},
        {u"ArrObj", CIM_OBJECT | CIM_FLAG_ARRAY, "ARRAY[UNKNOWN:Fixture_Base,UNKNOWN:Fixture_Base]"},
        {u"Nothing", CIM_STRING, "NULL"},
    };
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    auto objects = session.all(u"select * from Fixture_AllTypes");
    ASSERT_EQ(objects.size(), 2u);
    // The loop below relies on this order: values first, nulls second.
    ASSERT_EQ(textOf(objects[1].get(), u"Name"), u"nulls");
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        for (std::size_t i = 0; i < 2; ++i) {
            Variant value;
            CIMTYPE type = -1;
            ASSERT_EQ(objects[i]->Get(c.name.c_str(), 0, value.out(), &type, nullptr), WBEM_S_NO_ERROR);
            // The declared type is reported for a null value too, where the variant alone could
            // not tell it.
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(render(*value), i == 0 ? c.full : "NULL");
        }
    }
}

} // namespace
} // namespace zv::wbem
