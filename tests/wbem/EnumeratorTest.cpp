/*
 * Runs the service's enumerators, its class repository and its instance objects against the
 * results they must give. The enumerator and object tests go through a ServiceSession: connect()
 * has to succeed first, because query() uses the services pointer it sets, and nextOne() then
 * pulls single objects. The session's produced counter shows when instances are really made. The
 * repository tests work on a bare Repository, and the deferred ones count builds in a global that
 * fillD raises.
 */
#include <gtest/gtest.h>

#include "tests/wbem/ServiceSession.h"

namespace zv::wbem {
namespace {

// The count starts at 99, so a call that leaves it unwritten cannot pass for one that reported 0
// or 1.
HRESULT nextOne(IEnumWbemClassObject* enumerator, ComPtr<IWbemClassObject>& object, ULONG& returned) {
    returned = 99;
    return enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned);
}

TEST(ServiceEnumerator, ProducesEachInstanceOnlyWhenAskedFor) {
    ServiceSession session(1000);
    ASSERT_TRUE(session.connect());
    ComPtr<IEnumWbemClassObject> enumerator;
    ASSERT_EQ(session.query(u"select * from Fixture_Generated", enumerator), WBEM_S_NO_ERROR);
    // Running the query makes no instance yet, and Reset is still accepted on this forward-only
    // enumerator because nothing has been delivered.
    EXPECT_EQ(session.produced, 0u);
    EXPECT_EQ(enumerator->Reset(), WBEM_S_NO_ERROR);
    for (std::size_t i = 1; i <= 3; ++i) {
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        ASSERT_EQ(nextOne(enumerator.get(), object, returned), WBEM_S_NO_ERROR);
        EXPECT_EQ(returned, 1u);
        // After the i-th call exactly i of the 1000 instances exist; any reading ahead would push
        // the counter past i.
        EXPECT_EQ(session.produced, i);
    }
    // Forward only: no going back over what was delivered.
    EXPECT_EQ(enumerator->Reset(), WBEM_E_INVALID_OPERATION);
}

TEST(ServiceEnumerator, EndsWithFalseAndNoObject) {
    ServiceSession session(2);
    ASSERT_TRUE(session.connect());
    ComPtr<IEnumWbemClassObject> enumerator;
    ASSERT_EQ(session.query(u"select * from Fixture_Generated", enumerator), WBEM_S_NO_ERROR);
    ComPtr<IWbemClassObject> object;
    ULONG returned = 0;
    ASSERT_EQ(nextOne(enumerator.get(), object, returned), WBEM_S_NO_ERROR);
    ASSERT_EQ(nextOne(enumerator.get(), object, returned), WBEM_S_NO_ERROR);
    // Generated Ids count from 0, so the second and last of two instances has Id 1.
    EXPECT_EQ(textOf(object.get(), u"__RELPATH"), u"Fixture_Generated.Id=\"1\"");
    // The end is asked for twice to show that it is a lasting state. The object still holds the
    // second instance before the first round, so finding it empty proves that the old pointer does
    // not linger.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(nextOne(enumerator.get(), object, returned), WBEM_S_FALSE);
        EXPECT_EQ(returned, 0u);
        EXPECT_FALSE(object);
    }
    // WBEM_INFINITE is -1; another negative timeout is refused, and so is a null count pointer,
    // even at the end of the results.
    EXPECT_EQ(enumerator->Next(-5, 1, object.out(), &returned), WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, object.out(), nullptr), WBEM_E_INVALID_PARAMETER);
}

TEST(ServiceEnumerator, ManyAtOnceGivesFalseWhenFewerRemain) {
    ServiceSession session(3);
    ASSERT_TRUE(session.connect());
    ComPtr<IEnumWbemClassObject> enumerator;
    // Flags of 0 replace the helper's forward-only default, which is what permits the Reset after
    // delivery further down.
    ASSERT_EQ(session.query(u"select * from Fixture_Generated", enumerator, u"WQL", 0), WBEM_S_NO_ERROR);
    // Raw pointers carry no owner: each delivered object must be released here before the next
    // call overwrites its slot.
    IWbemClassObject* objects[5] = {};
    ULONG returned = 0;
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 2, objects, &returned), WBEM_S_NO_ERROR);
    EXPECT_EQ(returned, 2u);
    objects[0]->Release();
    objects[1]->Release();
    // Five are asked for and one is left, so WBEM_S_FALSE comes with a count of 1. False means
    // "fewer than asked", not "none", and the delivered object still needs its Release.
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 5, objects, &returned), WBEM_S_FALSE);
    EXPECT_EQ(returned, 1u);
    objects[0]->Release();
    // Not forward only: Reset starts over.
    EXPECT_EQ(enumerator->Reset(), WBEM_S_NO_ERROR);
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 5, objects, &returned), WBEM_S_FALSE);
    EXPECT_EQ(returned, 3u);
    for (ULONG i = 0; i < returned; ++i)
        objects[i]->Release();
}

TEST(ServiceEnumerator, AnObjectOutlivesItsEnumerator) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    ComPtr<IWbemClassObject> object;
    {
        // The enumerator is released at the end of this block, while the object taken from it is
        // read afterwards.
        ComPtr<IEnumWbemClassObject> enumerator;
        ASSERT_EQ(session.query(u"select * from Fixture_Leaf", enumerator), WBEM_S_NO_ERROR);
        ULONG returned = 0;
        ASSERT_EQ(nextOne(enumerator.get(), object, returned), WBEM_S_NO_ERROR);
    }
    EXPECT_EQ(textOf(object.get(), u"Id"), u"l1");
}

// B is refused several times before it is accepted, so a refused addClass must leave nothing of
// the class behind.
TEST(ServiceRepository, RefusesWhatTheClassModelCannotHold) {
    Repository repository;
    // The third value of a property marks it as a key.
    EXPECT_TRUE(repository.addClass({u"A", u"", {{u"K", CIM_STRING, true}}}));
    EXPECT_FALSE(repository.addClass({u"a", u"", {}})) << "a name is added once, in any case";
    EXPECT_FALSE(repository.addClass({u"B", u"Missing", {}})) << "the superclass must be known";
    EXPECT_FALSE(repository.addClass({u"__B", u"", {}}));
    EXPECT_FALSE(repository.addClass({u"B c", u"", {}}));
    EXPECT_FALSE(repository.addClass({u"B", u"A", {{u"K", CIM_SINT32, false}}})) << "an inherited type is kept";
    EXPECT_FALSE(repository.addClass({u"B", u"", {{u"P", CIM_STRING, false}, {u"p", CIM_STRING, false}}}));
    EXPECT_FALSE(repository.addClass({u"B", u"", {{u"P", 999, false}}}));
    EXPECT_FALSE(repository.addClass({u"B", u"", {{u"__P", CIM_STRING, false}}}));
    // The superclass is found as "a" but stored in its declared spelling, "A". Repeating the
    // inherited K with the same type is allowed and adds no second K, so B ends with two
    // properties: K, inherited, and P.
    EXPECT_TRUE(repository.addClass({u"B", u"a", {{u"K", CIM_STRING, true}, {u"P", CIM_STRING, false}}}));
    const ClassModel* b = repository.findClass(u"b");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->properties.size(), 2u);
    EXPECT_TRUE(b->properties[0].inherited);
    EXPECT_EQ(b->superclass, u"A");
    EXPECT_TRUE(repository.addProvider(u"B", fixtures::listProvider({})));
    EXPECT_FALSE(repository.addProvider(u"B", fixtures::listProvider({}))) << "one provider per class";
    EXPECT_FALSE(repository.addProvider(u"Missing", fixtures::listProvider({})));
}

// fillD is handed over as a plain function, so it reports its runs through this global; a test
// that uses it sets it to 0 first.
int g_fills = 0;

// Tells from the name alone whether the deferred classes might hold it. True is only a maybe:
// D_Missing passes and still does not exist. Both cases of the letter count, as class lookup
// ignores case.
bool coversD(std::u16string_view name) {
    return !name.empty() && (name[0] == u'D' || name[0] == u'd');
}

// D_Base goes in first because a superclass must be known when its subclass is added. These calls
// re-enter the repository that is being filled and must not start another fill.
void fillD(Repository& repository) {
    ++g_fills;
    ASSERT_TRUE(repository.addClass({u"D_Base", u"", {{u"K", CIM_STRING, true}}}));
    ASSERT_TRUE(repository.addClass({u"D_Leaf", u"D_Base", {}}));
}

TEST(ServiceRepository, DeferredClassesAreBuiltAtTheFirstLookupTheyMayAnswer) {
    g_fills = 0;
    Repository repository;
    repository.deferClasses(&coversD, &fillD);
    EXPECT_EQ(repository.findClass(u"Other"), nullptr);
    EXPECT_EQ(g_fills, 0) << "a name the deferred classes cannot hold builds nothing";
    EXPECT_TRUE(repository.addClass({u"E", u"", {}}));
    EXPECT_EQ(g_fills, 0);
    // The name passes coversD, so the classes are built even though the lookup then finds nothing.
    EXPECT_EQ(repository.findClass(u"D_Missing"), nullptr);
    EXPECT_EQ(g_fills, 1);
    const ClassModel* base = repository.findClass(u"d_base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(repository.classWithSubclasses(*base).size(), 2u);
    EXPECT_EQ(g_fills, 1) << "built once";
    EXPECT_NE(repository.findClass(u"E"), nullptr) << "what was added before stays";
}

TEST(ServiceRepository, AddingSeesTheDeferredClasses) {
    g_fills = 0;
    Repository adding;
    adding.deferClasses(&coversD, &fillD);
    EXPECT_FALSE(adding.addClass({u"D_LEAF", u"", {}})) << "a name is added once, deferred or not";
    // "Mine" itself is not covered by coversD; what matters is that its superclass is.
    EXPECT_TRUE(adding.addClass({u"Mine", u"D_Base", {}})) << "a deferred superclass is known";
    Repository providing;
    providing.deferClasses(&coversD, &fillD);
    EXPECT_TRUE(providing.addProvider(u"D_Leaf", fixtures::listProvider({})));
    // One build for each repository: the refused addClass caused the first, addProvider on the
    // untouched second repository the other.
    EXPECT_EQ(g_fills, 2);
}

TEST(ServiceObject, AnInstanceWithoutAKeyValueHasNoPath) {
    ServiceSession session;
    wbem::Instance keyless;
    keyless.set(u"Other", CimValue::text(u"x"));
    wbem::Instance unfit;
    unfit.set(u"Name", CimValue::text(u"k\"\\"));
    unfit.set(u"Other", CimValue::integer(5));     // not a text
    unfit.set(u"Small", CimValue::integer(300));   // does not fit a uint8
    unfit.set(u"Unknown", CimValue::integer(1));   // not declared
    ASSERT_TRUE(session.repository_.addClass(
        {u"T_Keyed", u"", {{u"Name", CIM_STRING, true}, {u"Other", CIM_STRING, false}, {u"Small", CIM_UINT8, false}}}));
    ASSERT_TRUE(session.repository_.addProvider(u"T_Keyed", fixtures::listProvider({keyless, unfit})));
    ASSERT_TRUE(session.connect());
    auto objects = session.all(u"select * from T_Keyed");
    ASSERT_EQ(objects.size(), 2u);
    Variant value;
    // A missing path is a success with a null value, not an error.
    ASSERT_EQ(objects[0]->Get(u"__RELPATH", 0, value.out(), nullptr, nullptr), WBEM_S_NO_ERROR);
    EXPECT_EQ(value->vt, VT_NULL);
    ASSERT_EQ(objects[0]->Get(u"__PATH", 0, value.out(), nullptr, nullptr), WBEM_S_NO_ERROR);
    EXPECT_EQ(value->vt, VT_NULL);
    EXPECT_EQ(textOf(objects[1].get(), u"__RELPATH"), u"T_Keyed.Name=\"k\\\"\\\\\"");
    // A declared property whose value does not fit its type reads as null: 5 for a string, 300 for
    // a uint8 that ends at 255. An undeclared one is not found at all.
    ASSERT_EQ(objects[1]->Get(u"Other", 0, value.out(), nullptr, nullptr), WBEM_S_NO_ERROR);
    EXPECT_EQ(value->vt, VT_NULL);
    ASSERT_EQ(objects[1]->Get(u"Small", 0, value.out(), nullptr, nullptr), WBEM_S_NO_ERROR);
    EXPECT_EQ(value->vt, VT_NULL);
    EXPECT_EQ(objects[1]->Get(u"Unknown", 0, value.out(), nullptr, nullptr), WBEM_E_NOT_FOUND);
}

} // namespace
} // namespace zv::wbem
