/*
 * Drives the service's COM surface the way a client does: create a locator or context, connect to
 * a namespace, run queries, set proxy blankets, and compare the result code of each call. Each
 * test has its own ServiceSession. Some call its connect() and use the locator and services it
 * then holds, while others create their own objects to control the arguments. What the service was
 * told is read back from the session's plan_, which records connections, queries, context values
 * and blankets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/ComCalls.h"
#include "platform/System.h"
#include "tests/wbem/ServiceSession.h"
#include "text/Utf.h"

namespace zv::wbem {
namespace {

// The pointers may be null, which is passed on as null and so stays distinct from an empty string.
struct ConnectCase {
    const char* what;
    std::u16string path;
    const char16_t* user;
    const char16_t* password;
    const char16_t* authority;
    HRESULT expected;
};

// Gives the machine's name in lower case, so that a name with capitals also has to match in
// another case. Letters outside ASCII stay as they are.
std::u16string ownNameLowerCase() {
    std::u16string name;
    EXPECT_EQ(platform::computerName(name), 0u);
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return name;
}

TEST(ServiceConnection, PathsCredentialsAndAuthoritiesAnswerAsTheRealService) {
    const std::u16string own = ownNameLowerCase();
    // Where several things are wrong, the rows fix which one is reported. The server comes first:
    // an unknown one is unavailable even with a user or another namespace. Credentials on the
    // local machine come next, ahead of the namespace. Empty strings count as no credentials, and
    // a Kerberos authority passes if it names the server being connected to. The namespace has to
    // match as a whole, so neither its parent nor a child will do.
    const ConnectCase cases[] = {
        {"localhost", u"\\\\localhost\\root\\ZVX", nullptr, nullptr, nullptr, WBEM_S_NO_ERROR},
        {"any case", u"\\\\LocalHost\\ROOT\\zvx", nullptr, nullptr, nullptr, WBEM_S_NO_ERROR},
        {"dot", u"\\\\.\\root\\ZVX", nullptr, nullptr, nullptr, WBEM_S_NO_ERROR},
        {"own name", u"\\\\" + own + u"\\root\\ZVX", nullptr, nullptr, nullptr, WBEM_S_NO_ERROR},
        {"forward slashes", u"//localhost/root/ZVX", nullptr, nullptr, nullptr, WBEM_S_NO_ERROR},
        {"no server", u"root\\ZVX", nullptr, nullptr, nullptr, WBEM_S_NO_ERROR},
        {"empty credentials", u"\\\\localhost\\root\\ZVX", u"", u"", u"", WBEM_S_NO_ERROR},
        {"other server", u"\\\\elsewhere\\root\\ZVX", nullptr, nullptr, nullptr, RPC_E_SERVER_UNAVAILABLE},
        {"other server, other namespace", u"\\\\elsewhere\\root\\cimv2", nullptr, nullptr, nullptr,
         RPC_E_SERVER_UNAVAILABLE},
        {"other server with a user", u"\\\\elsewhere\\root\\ZVX", u"admin", u"pw", nullptr, RPC_E_SERVER_UNAVAILABLE},
        {"other namespace", u"\\\\localhost\\root\\cimv2", nullptr, nullptr, nullptr, WBEM_E_INVALID_NAMESPACE},
        {"parent namespace", u"\\\\localhost\\root", nullptr, nullptr, nullptr, WBEM_E_INVALID_NAMESPACE},
        {"child namespace", u"\\\\localhost\\root\\ZVX\\sub", nullptr, nullptr, nullptr, WBEM_E_INVALID_NAMESPACE},
        {"no namespace", u"\\\\localhost", nullptr, nullptr, nullptr, WBEM_E_INVALID_NAMESPACE},
        {"empty server", u"\\\\\\root\\ZVX", nullptr, nullptr, nullptr, WBEM_E_INVALID_PARAMETER},
        {"user on local", u"\\\\localhost\\root\\ZVX", u"admin", nullptr, nullptr, WBEM_E_LOCAL_CREDENTIALS},
        {"password on local", u"\\\\.\\root\\ZVX", nullptr, u"pw", nullptr, WBEM_E_LOCAL_CREDENTIALS},
        {"credentials before namespace", u"\\\\localhost\\root\\cimv2", u"admin", nullptr, nullptr,
         WBEM_E_LOCAL_CREDENTIALS},
        {"kerberos naming the server", u"\\\\localhost\\root\\ZVX", nullptr, nullptr, u"Kerberos:localhost",
         WBEM_S_NO_ERROR},
        {"kerberos in any case", u"\\\\LOCALHOST\\root\\ZVX", nullptr, nullptr, u"kerberos:localHost",
         WBEM_S_NO_ERROR},
        {"kerberos naming another server", u"\\\\localhost\\root\\ZVX", nullptr, nullptr, u"Kerberos:elsewhere",
         WBEM_E_LOCAL_CREDENTIALS},
        {"ntlm domain on local", u"\\\\localhost\\root\\ZVX", nullptr, nullptr, u"NTLMDOMAIN:CORP",
         WBEM_E_LOCAL_CREDENTIALS},
    };
    // The session is not connected here; the test creates one locator and connects anew for each
    // row.
    ServiceSession session;
    ComPtr<IWbemLocator> locator;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               locator.outVoid()),
              S_OK);
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.what);
        ComString path(c.path);
        // A string view must not be built from a null pointer, so null becomes an empty text here
        // and the call below chooses again between null and the string.
        ComString user(c.user != nullptr ? std::u16string_view(c.user) : u"");
        ComString password(c.password != nullptr ? std::u16string_view(c.password) : u"");
        ComString authority(c.authority != nullptr ? std::u16string_view(c.authority) : u"");
        ComPtr<IWbemServices> services;
        const HRESULT hr = locator->ConnectServer(path.get(), c.user != nullptr ? user.get() : nullptr,
                                                  c.password != nullptr ? password.get() : nullptr, nullptr, 0,
                                                  c.authority != nullptr ? authority.get() : nullptr, nullptr,
                                                  services.out());
        EXPECT_EQ(hr, c.expected);
        // HRESULTs from 0 up are successes, so an interface must come back for those and none for
        // a failure.
        EXPECT_EQ(static_cast<bool>(services), c.expected >= 0);
    }
}

// Spoils one argument at a time, the path, the out pointer, the flags and the locale, and keeps
// the others good, so that each refusal has one possible cause.
TEST(ServiceConnection, BadArgumentsAreInvalidParameters) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    ComString path(u"\\\\localhost\\root\\ZVX");
    ComString badLocale(u"en-US");
    ComString goodLocale(u"MS_409");
    ComPtr<IWbemServices> services;
    EXPECT_EQ(session.locator->ConnectServer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out()),
              WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(session.locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
              WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(session.locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0x1, nullptr, nullptr,
                                             services.out()),
              WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(session.locator->ConnectServer(path.get(), nullptr, nullptr, badLocale.get(), 0, nullptr, nullptr,
                                             services.out()),
              WBEM_E_INVALID_PARAMETER);
    // None of the refused calls may have left an interface behind.
    EXPECT_FALSE(services);
    // The same call with a locale of the accepted form succeeds, which shows that the form of the
    // other one was the reason.
    EXPECT_EQ(session.locator->ConnectServer(path.get(), nullptr, nullptr, goodLocale.get(), 0, nullptr, nullptr,
                                             services.out()),
              WBEM_S_NO_ERROR);
}

TEST(ServiceCom, CreatesTheContextAndTheLocatorInProcessOnly) {
    ServiceSession session;
    // The ids are held by address, so the unknown class has to outlive the table.
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        std::uint32_t context;
        HRESULT expected;
    };
    const CLSID unknownClass{0x12345678, 0x1, 0x2, {0, 1, 2, 3, 4, 5, 6, 7}};
    // A known class without the requested interface and a class that cannot be created are
    // different errors. A locator asked for in another context than in-process counts as not
    // registered.
    const Case cases[] = {
        {"context", &CLSID_WbemContext, &IID_IWbemContext, CLSCTX_INPROC_SERVER, S_OK},
        {"locator", &CLSID_WbemLocator, &IID_IWbemLocator, CLSCTX_INPROC_SERVER, S_OK},
        {"locator, context asked", &CLSID_WbemLocator, &IID_IWbemContext, CLSCTX_INPROC_SERVER, E_NOINTERFACE},
        {"context, locator asked", &CLSID_WbemContext, &IID_IWbemLocator, CLSCTX_INPROC_SERVER, E_NOINTERFACE},
        {"unknown class", &unknownClass, &IID_IWbemLocator, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"local server only", &CLSID_WbemLocator, &IID_IWbemLocator, 0x4, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a pointer that is neither null nor valid, so that null after a failure proves
        // the call cleared it. It must not be used unless the call succeeded.
        IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
        const HRESULT hr = CoCreateInstance(*c.clsid, nullptr, c.context, *c.iid, reinterpret_cast<void**>(&object));
        EXPECT_EQ(hr, c.expected);
        if (hr == S_OK) {
            ASSERT_NE(object, nullptr);
            // A count of 0 shows that the caller was given the one and only reference.
            EXPECT_EQ(object->Release(), 0u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    IUnknown* outer = nullptr;
    {
        ComPtr<IWbemLocator> someObject;
        ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   someObject.outVoid()),
                  S_OK);
        // Aggregation is refused for any outer object, so a live locator serves as one. The block
        // keeps it alive for the call and releases it afterwards.
        outer = someObject.get();
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, outer, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
                  CLASS_E_NOAGGREGATION);
    }
    // Without a place for the result there is nothing to clear, and the answer is an error of its
    // own.
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, nullptr), E_POINTER);
}

TEST(ServiceCom, ComIsInitialisedPerThreadAndSecurityOncePerProcess) {
    ServiceSession session;
    // A new thread has no COM yet, whatever the test's thread has set up. Both calls must
    // therefore fail until CoInitialize has run there; a second CoInitialize is no error but
    // answers S_FALSE.
    std::thread([] {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    }).join();
    // Only a new process has its security unset: the child starts afresh
    // rather than as a copy of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 if the first call succeeds and the second comes
    // too late, 1 otherwise. _Exit ends it at once, without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            const auto setSecurity = [] {
                return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
            };
            const bool once = setSecurity() == S_OK && setSecurity() == RPC_E_TOO_LATE;
            std::_Exit(once ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Sets a blanket on the namespace and on the second of two enumerators, then reads both back from
// the plan. Two further calls on objects that take none must leave no trace.
TEST(ServiceCom, ProxyBlanketsLandOnTheNamespaceAndTheEnumeratorsOnly) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    EXPECT_EQ(CoSetProxyBlanket(session.services.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, COLE_DEFAULT_PRINCIPAL,
                                RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              S_OK);
    // Two enumerators are open so that the plan has to tell them apart; it numbers them in the
    // order of the queries, from 0.
    ComPtr<IEnumWbemClassObject> first;
    ComPtr<IEnumWbemClassObject> second;
    ASSERT_EQ(session.query(u"select * from Fixture_Base", first), WBEM_S_NO_ERROR);
    ASSERT_EQ(session.query(u"select * from Fixture_Empty", second), WBEM_S_NO_ERROR);
    ComString principal(u"localhost");
    EXPECT_EQ(CoSetProxyBlanket(second.get(), RPC_C_AUTHN_GSS_KERBEROS, RPC_C_AUTHZ_NONE, principal.get(),
                                RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              S_OK);

    // The default principal is kept as a flag of its own, while a named one is kept as text.
    const ProxyBlanket* ns = session.plan_.namespaceBlanket();
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(ns->authnService, RPC_C_AUTHN_DEFAULT);
    EXPECT_TRUE(ns->defaultPrincipal);
    EXPECT_EQ(ns->authnLevel, RPC_C_AUTHN_LEVEL_PKT);
    EXPECT_EQ(ns->impLevel, RPC_C_IMP_LEVEL_IMPERSONATE);
    // The first enumerator had no blanket set and must not show the one given to the second.
    EXPECT_EQ(session.plan_.enumeratorBlanket(0), nullptr);
    const ProxyBlanket* e = session.plan_.enumeratorBlanket(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->authnService, RPC_C_AUTHN_GSS_KERBEROS);
    EXPECT_FALSE(e->defaultPrincipal);
    EXPECT_EQ(e->principal, u"localhost");
    // An enumerator's blanket is labelled with the text of its query.
    EXPECT_EQ(session.plan_.blankets.back().label, u"select * from Fixture_Empty");

    // The locator is a valid object that takes no blanket, whereas null is a bad argument, and the
    // two get different errors.
    EXPECT_EQ(CoSetProxyBlanket(session.locator.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, nullptr,
                                RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              E_NOINTERFACE);
    EXPECT_EQ(CoSetProxyBlanket(nullptr, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              E_INVALIDARG);
    // One for the namespace and one for the enumerator; the two refused calls added nothing.
    EXPECT_EQ(session.plan_.blankets.size(), 2u);
}

// Puts two values into a context, hands that context to the connection and to the query, and
// expects both records to hold the same values in the order they were set.
TEST(ServiceContext, ValuesTravelWithTheConnectionAndEveryQuery) {
    ServiceSession session;
    ComPtr<IWbemContext> context;
    ASSERT_EQ(session.createInProcess(CLSID_WbemContext, IID_IWbemContext, context.outVoid()), S_OK);
    Variant name;
    name->vt = VT_BSTR;
    name->bstrVal = SysAllocString(u"ZvTarnwick");
    Variant locale;
    locale->vt = VT_I4;
    locale->lVal = 1033;
    EXPECT_EQ(context->SetValue(u"ApplicationName", 0, name.get()), WBEM_S_NO_ERROR);
    EXPECT_EQ(context->SetValue(u"LocaleID", 0, locale.get()), WBEM_S_NO_ERROR);
    // These three are refused for a flag, a missing name and a missing value. The second LocaleID
    // must not appear beside the first.
    EXPECT_EQ(context->SetValue(u"LocaleID", 1, locale.get()), WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(context->SetValue(nullptr, 0, locale.get()), WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(context->SetValue(u"X", 0, nullptr), WBEM_E_INVALID_PARAMETER);

    // A locator of the test's own is used and connect() is not called, so the plan holds just the
    // one connection made here.
    ComPtr<IWbemLocator> locator;
    ASSERT_EQ(session.createInProcess(CLSID_WbemLocator, IID_IWbemLocator, locator.outVoid()), S_OK);
    ComString path(u"\\\\localhost\\root\\ZVX");
    ComPtr<IWbemServices> services;
    ASSERT_EQ(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, context.get(), services.out()),
              WBEM_S_NO_ERROR);
    ComString wql(u"wql");
    ComString query(u"select * from Fixture_Empty");
    ComPtr<IEnumWbemClassObject> enumerator;
    // The context is passed again here, as each call takes its own.
    ASSERT_EQ(services->ExecQuery(wql.get(), query.get(), WBEM_FLAG_FORWARD_ONLY, context.get(), enumerator.out()),
              WBEM_S_NO_ERROR);

    // Both lists are indexed below, so a wrong count has to end the test first.
    ASSERT_EQ(session.plan_.connections.size(), 1u);
    ASSERT_EQ(session.plan_.queriesRun.size(), 1u);
    // Goes through the two records by pointer, so one set of checks serves the connection and the
    // query.
    for (const auto* values : {&session.plan_.connections[0].contextValues, &session.plan_.queriesRun[0].contextValues}) {
        ASSERT_EQ(values->size(), 2u);
        EXPECT_EQ((*values)[0].name, u"ApplicationName");
        // The variant type tells which member holds the value: text for a BSTR, integer for an I4.
        EXPECT_EQ((*values)[0].type, VT_BSTR);
        EXPECT_EQ((*values)[0].text, u"ZvTarnwick");
        EXPECT_EQ((*values)[1].name, u"LocaleID");
        EXPECT_EQ((*values)[1].type, VT_I4);
        EXPECT_EQ((*values)[1].integer, 1033);
    }
    // The language is recorded as the caller wrote it, in lower case.
    EXPECT_EQ(session.plan_.queriesRun[0].language, u"wql");
    EXPECT_EQ(session.plan_.queriesRun[0].flags, WBEM_FLAG_FORWARD_ONLY);
    // A class without instances still yields an enumerator.
    EXPECT_TRUE(session.plan_.queriesRun[0].enumerator);
    // Attempts are counted, not successes: the two accepted calls and the three refused ones.
    EXPECT_EQ(session.plan_.setValues.size(), 5u);
}

} // namespace
} // namespace zv::wbem
