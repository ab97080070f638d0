// The live classes served through the COM entry points of the service.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "LiveFixture.h"
#include "platform/Ole.h"
#include "platform/Wmi.h"
#include "text/Utf.h"
#include "wbem/HostRules.h"
#include "wbem/Repository.h"
#include "wbem/VariantEncoding.h"
#include "wbem/live/LiveClassTable.h"
#include "wbem/live/LiveClasses.h"
#include "support/ScopedService.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

// These are the eight provider-backed classes that the type test queries one at a time. A provider
// class missing from this list is not enumerated there.
const char16_t* const kLiveClasses[] = {u"ZVX_ComputerSystem", u"ZVX_OperatingSystem", u"ZVX_Processor",
                                        u"ZVX_LocalFileSystem", u"ZVX_NetworkPort",     u"ZVX_Process",
                                        u"ZVX_SoftwareIdentity", u"ZVX_RunningOS"};

// Registers the live classes in a repository of its own and connects to the service as a COM
// client would. The constructor cannot report a failure, so it leaves the outcome in registered
// and connected. A test has to assert connected before it calls all(), which goes through services
// without checking it.
class LiveSession {
public:
    // scope_ is built from repository, so repository has to stay declared before it. Members are
    // destroyed in reverse order, which also makes repository outlive both scope_ and the services
    // pointer.
    explicit LiveSession(const LiveSources& sources) : scope_(repository) {
        registered = registerLiveClasses(repository, sources);
        CoInitialize(nullptr);
        ComPtr<IWbemLocator> locator;
        // Leaving early keeps connected false and services empty, and the test then stops at its
        // ASSERT on connected.
        if (CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(locator.out())) != S_OK)
            return;
        // After C++ escaping the path reads \\localhost\root\ZVX.
        ComString path(u"\\\\localhost\\root\\ZVX");
        connected = locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                           services.out()) == WBEM_S_NO_ERROR;
    }

    std::vector<ComPtr<IWbemClassObject>> all(const std::u16string& className) {
        std::vector<ComPtr<IWbemClassObject>> objects;
        ComString language(u"WQL");
        ComString query(u"select * from " + className);
        ComPtr<IEnumWbemClassObject> enumerator;
        // A refused query is recorded as a test failure and gives an empty list, so a caller's
        // loop over the result simply does not run.
        const HRESULT hr =
            services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY, nullptr, enumerator.out());
        EXPECT_EQ(hr, WBEM_S_NO_ERROR) << u8(className);
        if (hr != WBEM_S_NO_ERROR || !enumerator)
            return objects;
        for (;;) {
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            // Asks for one object at a time and waits without a time limit. The regular end is
            // WBEM_S_FALSE with nothing returned; another code also ends the loop, but is reported
            // as a failure first.
            const HRESULT next = enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned);
            if (next != WBEM_S_NO_ERROR || returned != 1) {
                EXPECT_EQ(next, WBEM_S_FALSE) << u8(className);
                break;
            }
            objects.push_back(std::move(object));
        }
        return objects;
    }

    Repository repository;
    bool registered = false;
    bool connected = false;
    ComPtr<IWbemServices> services;

private:
    test::ScopedService scope_;
};

std::u16string text(IWbemClassObject* object, const char16_t* name) {
    Variant value;
    if (object->Get(name, 0, value.out(), nullptr, nullptr) != WBEM_S_NO_ERROR || value->vt != VT_BSTR)
        return u"<none>";
    return std::u16string(value->bstrVal, SysStringLen(value->bstrVal));
}

// Every property of the object as the class model declares it: same names
// in the same order, same CIM types, values of the type they travel as.
void expectFitsModel(const ClassModel& model, IWbemClassObject* object) {
    // Properties are paired with the model by position, so a single property out of order makes
    // the names after it disagree too. A failing ASSERT leaves this function alone; the calling
    // test goes on with its next object.
    ASSERT_EQ(object->BeginEnumeration(0), WBEM_S_NO_ERROR);
    std::size_t at = 0;
    for (;;) {
        BSTR rawName = nullptr;
        Variant value;
        CIMTYPE type = 0;
        const HRESULT hr = object->Next(0, &rawName, value.out(), &type, nullptr);
        if (hr != WBEM_S_NO_ERROR)
            break;
        // Next hands over a BSTR that the caller has to free. Placing it in the ComString straight
        // away gives it an owner before the continue and the ASSERT below can leave the scope.
        ComString name;
        *name.out() = rawName;
        const std::u16string n(name.get(), SysStringLen(name.get()));
        // System properties such as __CLASS and __PATH are not part of the model. They are skipped
        // before the index moves, or the pairing would shift.
        if (n.rfind(u"__", 0) == 0)
            continue;
        // Stops an object with more properties than the model from indexing past the end. Too few
        // properties show up in the count compared after the loop.
        ASSERT_LT(at, model.properties.size()) << u8(n);
        const PropertyModel& p = model.properties[at++];
        EXPECT_EQ(n, p.name);
        EXPECT_EQ(type, p.type) << u8(n);
        // Null carries no type of its own, so it is accepted for any property except a key,
        // without which the instance could not be named.
        if (value->vt != VT_NULL) {
            EXPECT_EQ(value->vt, variantTypeOf(p.type)) << u8(model.name) << "." << u8(n);
        } else {
            EXPECT_FALSE(p.key) << "null key " << u8(model.name) << "." << u8(n);
        }
    }
    object->EndEnumeration();
    EXPECT_EQ(at, model.properties.size()) << u8(model.name);
}

TEST(LiveService, EveryClassIsAcceptedByTheRepository) {
    FixtureTree tree;
    LiveSession session(tree.sources());
    EXPECT_TRUE(session.registered);
    for (const ClassDefinition& definition : liveClassDefinitions()) {
        const ClassModel* model = session.repository.findClass(definition.name);
        ASSERT_NE(model, nullptr) << u8(definition.name);
        // Comparing the two conditions checks both directions: a ZVX_ class has to have a
        // provider, and a class with another prefix must not have one.
        EXPECT_EQ(model->provider != nullptr, definition.name.rfind(u"ZVX_", 0) == 0) << u8(definition.name);
    }
}

TEST(LiveService, OnThisMachineEveryClassEnumeratesWithTheTypesOfTheModel) {
    // Default sources are used here instead of a fixture tree, so the values are not known
    // beforehand. The test can check names, types, null keys and distinct paths, but no figures.
    LiveSession session(LiveSources{});
    ASSERT_TRUE(session.registered);
    ASSERT_TRUE(session.connected);
    for (const char16_t* cls : kLiveClasses) {
        SCOPED_TRACE(u8(cls));
        const ClassModel* model = session.repository.findClass(cls);
        ASSERT_NE(model, nullptr);
        std::set<std::u16string> paths;
        const auto objects = session.all(cls);
        for (const auto& object : objects) {
            EXPECT_EQ(text(object.get(), u"__CLASS"), cls);
            // insert reports false in second when the path is already in the set, which means two
            // instances share the same key values.
            EXPECT_TRUE(paths.insert(text(object.get(), u"__PATH")).second)
                << "two instances named " << u8(text(object.get(), u"__PATH"));
            expectFitsModel(*model, object.get());
        }
        const std::u16string_view name(cls);
        // These two classes may have no instance on a given machine. The other six are expected to
        // have at least one.
        if (name != u"ZVX_SoftwareIdentity" && name != u"ZVX_LocalFileSystem") {
            EXPECT_FALSE(objects.empty());
        }
    }
}

// A query on an abstract CIM class returns the live instances below it.
TEST(LiveService, CimBaseClassesReturnTheLiveInstances) {
    LiveSession session(LiveSources{});
    ASSERT_TRUE(session.connected);
    // The sets are compared whole: a missing class fails and so does an unexpected one. Many
    // instances of one class collapse to a single name, so the number of processes or ports does
    // not matter.
    const std::pair<const char16_t*, std::set<std::u16string>> cases[] = {
        {u"CIM_Process", {u"ZVX_Process"}},
        {u"CIM_OperatingSystem", {u"ZVX_OperatingSystem"}},
        {u"CIM_System", {u"ZVX_ComputerSystem"}},
        {u"CIM_Dependency", {u"ZVX_RunningOS"}},
        {u"CIM_LogicalDevice", {u"ZVX_Processor", u"ZVX_NetworkPort"}},
    };
    for (const auto& [base, expected] : cases) {
        std::set<std::u16string> classes;
        for (const auto& object : session.all(base))
            classes.insert(text(object.get(), u"__CLASS"));
        EXPECT_EQ(classes, expected) << u8(base);
    }
}

// The association has to spell its two ends exactly as the queried instances spell their own
// __PATH, otherwise a client could not follow the reference. The size checks come first because
// the comparisons below index element 0.
void expectReferencesNameQueriedInstances(LiveSession& session) {
    const auto links = session.all(u"ZVX_RunningOS");
    ASSERT_EQ(links.size(), 1u);
    const auto systems = session.all(u"ZVX_OperatingSystem");
    const auto computers = session.all(u"ZVX_ComputerSystem");
    ASSERT_EQ(systems.size(), 1u);
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(u8(text(links[0].get(), u"Antecedent")), u8(text(systems[0].get(), u"__PATH")));
    EXPECT_EQ(u8(text(links[0].get(), u"Dependent")), u8(text(computers[0].get(), u"__PATH")));
    EXPECT_EQ(text(links[0].get(), u"Antecedent").rfind(u"\\\\" + serverName() + u"\\root\\ZVX:", 0), 0u);
}

TEST(LiveService, RunningOsReferencesNameTheInstancesTheQueriesReturn) {
    LiveSession session(LiveSources{});
    ASSERT_TRUE(session.connected);
    expectReferencesNameQueriedInstances(session);
}

// Names with the characters an object path escapes, and a colon.
TEST(LiveService, RunningOsReferencesHoldForNamesThatNeedEscaping) {
    FixtureTree tree;
    // The file holds "Fix \"OS\" C:\\1" in shell quoting, which stands for the name Fix "OS" C:\1.
    // Its quotes and backslash then need escaping again inside an object path, where both sides
    // have to agree.
    tree.write("etc/os-release", "PRETTY_NAME=\"Fix \\\"OS\\\" C:\\\\1\"\n");
    LiveSession session(tree.sources());
    ASSERT_TRUE(session.connected);
    expectReferencesNameQueriedInstances(session);
}

} // namespace
} // namespace zv::test
