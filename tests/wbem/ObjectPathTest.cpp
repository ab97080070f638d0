/*
 * Checks that absoluteReference puts the server and the namespace before a reference that lacks
 * them and leaves a complete one as it is.
 */
#include "wbem/ObjectPath.h"

#include <gtest/gtest.h>

namespace zv::wbem {
namespace {

TEST(ObjectPath, ReferencesGetTheServerAndNamespaceTheyLack) {
    struct Case {
        const char16_t* reference;
        const char16_t* absolute;
    };
    const Case cases[] = {
        {u"Cls.Id=\"1\"", u"\\\\HOST\\root\\ZVX:Cls.Id=\"1\""},
        {u"root\\ZVX:Cls.Id=\"1\"", u"\\\\HOST\\root\\ZVX:Cls.Id=\"1\""},
        {u"\\\\OTHER\\root\\ZVX:Cls.Id=\"1\"", u"\\\\OTHER\\root\\ZVX:Cls.Id=\"1\""},
        // A colon inside a key value is no namespace separator.
        {u"Cls.Name=\"a:b\"", u"\\\\HOST\\root\\ZVX:Cls.Name=\"a:b\""},
        {u"root\\ZVX:Cls.Name=\"c:\\\\d\"", u"\\\\HOST\\root\\ZVX:Cls.Name=\"c:\\\\d\""},
    };
    // The message gives the reference's length to tell the rows apart: 10, 19, 27, 14 and 25, in
    // table order.
    for (const Case& c : cases)
        EXPECT_EQ(absoluteReference(u"HOST", c.reference), c.absolute) << std::u16string_view(c.reference).size();
}

} // namespace
} // namespace zv::wbem
