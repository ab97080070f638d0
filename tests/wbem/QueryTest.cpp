/*
 * Sends query texts and raw ExecQuery arguments to a connected session and checks the status,
 * whether an enumerator comes back, and which classes its objects belong to. The table test shares
 * one session among its cases and drains each enumerator to the end. The argument test calls
 * ExecQuery directly, since the session's query() helper cannot pass null pointers.
 */
#include <gtest/gtest.h>

#include "tests/wbem/ServiceSession.h"

namespace zv::wbem {
namespace {

// One row of the table. For a failing query the class list stays empty and is not looked at.
struct QueryCase {
    const char* what;
    std::u16string_view language;
    std::u16string_view query;
    HRESULT expected;
    // This is each instance's own class, not the one queried: Fixture_Base also yields
    // Fixture_Derived and Fixture_Leaf. The spelling is the declared one, even where the query
    // used another case.
    std::vector<std::u16string> classes; // __CLASS of every object, in order
};

TEST(ServiceQuery, FormsErrorsAndSubclassInstances) {
    const QueryCase cases[] = {
        {"plain", u"WQL", u"select * from Fixture_Empty", WBEM_S_NO_ERROR, {}},
        {"language in any case", u"wql", u"select * from Fixture_Unprovided", WBEM_S_NO_ERROR, {}},
        {"keywords in any case", u"Wql", u"SeLeCt * FROM fixture_alltypes", WBEM_S_NO_ERROR,
         {u"Fixture_AllTypes", u"Fixture_AllTypes"}},
        {"free white space", u"WQL", u"  select\t*\r\nfrom   Fixture_Leaf  ", WBEM_S_NO_ERROR, {u"Fixture_Leaf"}},
        {"no space around the star", u"WQL", u"select*from Fixture_Leaf", WBEM_S_NO_ERROR, {u"Fixture_Leaf"}},
        {"base class gives derived instances", u"WQL", u"select * from Fixture_Base", WBEM_S_NO_ERROR,
         {u"Fixture_Base", u"Fixture_Derived", u"Fixture_Leaf"}},
        {"middle class", u"WQL", u"select * from Fixture_Derived", WBEM_S_NO_ERROR,
         {u"Fixture_Derived", u"Fixture_Leaf"}},
        {"other language", u"SQL", u"select * from Fixture_Base", WBEM_E_INVALID_QUERY_TYPE, {}},
        {"empty language", u"", u"select * from Fixture_Base", WBEM_E_INVALID_QUERY_TYPE, {}},
        {"language before syntax", u"SQL", u"nonsense", WBEM_E_INVALID_QUERY_TYPE, {}},
        {"class name with a hash", u"WQL", u"select * from #Win32_BIOS", WBEM_E_INVALID_QUERY, {}},
        {"property list", u"WQL", u"select Name from Fixture_Base", WBEM_E_INVALID_QUERY, {}},
        {"where clause", u"WQL", u"select * from Fixture_Base where Id = 'b1'", WBEM_E_INVALID_QUERY, {}},
        {"no class", u"WQL", u"select * from", WBEM_E_INVALID_QUERY, {}},
        {"empty query", u"WQL", u"", WBEM_E_INVALID_QUERY, {}},
        {"trailing semicolon", u"WQL", u"select * from Fixture_Base;", WBEM_E_INVALID_QUERY, {}},
        {"keywords run together", u"WQL", u"select * fromFixture_Base", WBEM_E_INVALID_QUERY, {}},
        {"unknown class", u"WQL", u"select * from Win32_BIOS", WBEM_E_INVALID_CLASS, {}},
        {"system class", u"WQL", u"select * from __Namespace", WBEM_E_INVALID_CLASS, {}},
    };
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pointer for each case, so an enumerator from an earlier row cannot be taken for
        // this one's.
        ComPtr<IEnumWbemClassObject> enumerator;
        EXPECT_EQ(session.query(c.query, enumerator, c.language), c.expected);
        // An enumerator must exist exactly when the query succeeded; a failure that still hands
        // one out is as wrong as a success without one.
        ASSERT_EQ(static_cast<bool>(enumerator), c.expected == WBEM_S_NO_ERROR);
        if (!enumerator)
            continue;
        std::vector<std::u16string> classes;
        for (;;) {
            ComPtr<IWbemClassObject> object;
            // Neither 0 nor 1, so both checks below need Next to have written the count, at the
            // end as well.
            ULONG returned = 7;
            const HRESULT hr = enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned);
            if (hr == WBEM_S_FALSE) {
                EXPECT_EQ(returned, 0u);
                break;
            }
            ASSERT_EQ(hr, WBEM_S_NO_ERROR);
            ASSERT_EQ(returned, 1u);
            classes.push_back(textOf(object.get(), u"__CLASS"));
        }
        // The comparison is by order too: instances of the base class come before those of its
        // subclasses.
        EXPECT_EQ(classes, c.classes);
    }
}

TEST(ServiceQuery, BadArgumentsGiveNoEnumerator) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    // Both strings are valid, so each call below fails for the one argument it changes.
    ComString wql(u"WQL");
    ComString query(u"select * from Fixture_Base");
    ComPtr<IEnumWbemClassObject> enumerator;
    EXPECT_EQ(session.services->ExecQuery(wql.get(), nullptr, 0, nullptr, enumerator.out()), WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(session.services->ExecQuery(wql.get(), query.get(), 0, nullptr, nullptr), WBEM_E_INVALID_PARAMETER);
    // A flag value that ExecQuery does not accept is refused although the query itself is good.
    EXPECT_EQ(session.services->ExecQuery(wql.get(), query.get(), 0x4000, nullptr, enumerator.out()),
              WBEM_E_INVALID_PARAMETER);
    // A missing language is judged like an unknown one, hence the query type error and not the
    // parameter error that a null query text gives.
    EXPECT_EQ(session.services->ExecQuery(nullptr, query.get(), 0, nullptr, enumerator.out()),
              WBEM_E_INVALID_QUERY_TYPE);
    // No failed call may have left anything in the pointer.
    EXPECT_FALSE(enumerator);
}

} // namespace
} // namespace zv::wbem
