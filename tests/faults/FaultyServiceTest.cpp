/*
 * Tests that the WMI service behind a ServiceSession fails exactly where it was told to. A test
 * writes statuses into session.plan_, keyed by set-up step, connection number, class or property,
 * then makes ordinary COM calls and compares the answers. The plan has to be filled before the
 * call it is meant for, and what it does not name is answered as usual. It also records the calls
 * it saw, which the tests read back afterwards.
 */
#include <gtest/gtest.h>

#include "tests/wbem/ServiceSession.h"

namespace zv::wbem {
namespace {

// The top bit is set, so COM counts this as a failure. The literal is too large for a positive
// value of the signed HRESULT, hence the conversion.
constexpr HRESULT kPlanned = hresult(0x80041099u);

// Goes through the session's call table, so that the plan can answer. The -1 leaves the choice of
// authentication services to COM.
HRESULT initializeSecurity(const ServiceSession& session) {
    return session.calls().initializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
}

TEST(ServiceFaults, SetUpStepsAnswerThePlannedStatus) {
    ServiceSession session;
    session.plan_.initializeSecurity = kPlanned;
    session.plan_.createContext = kPlanned;
    session.plan_.createLocator = E_OUTOFMEMORY;
    // Keyed by the value's name: setting any other name still succeeds, as ApplicationName shows
    // below.
    session.plan_.setValue = {{u"MachineName", kPlanned}};
    EXPECT_EQ(initializeSecurity(session), kPlanned);
    void* object = nullptr;
    EXPECT_EQ(session.createInProcess(CLSID_WbemContext, IID_IWbemContext, &object), kPlanned);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(session.createInProcess(CLSID_WbemLocator, IID_IWbemLocator, &object), E_OUTOFMEMORY);

    // Clearing a planned status brings back the normal answer. The context can be created only
    // after this, and SetValue needs that context; the plan for MachineName stays in force.
    session.plan_.initializeSecurity.reset();
    session.plan_.createContext.reset();
    EXPECT_EQ(initializeSecurity(session), S_OK) << "a planned failure leaves the security unset";
    ComPtr<IWbemContext> context;
    ASSERT_EQ(session.createInProcess(CLSID_WbemContext, IID_IWbemContext, context.outVoid()), S_OK);
    Variant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(u"HOST");
    EXPECT_EQ(context->SetValue(u"ApplicationName", 0, text.get()), WBEM_S_NO_ERROR);
    EXPECT_EQ(context->SetValue(u"MachineName", 0, text.get()), kPlanned);
    // The refused call is recorded as well, in call order, so index 1 is MachineName with the text
    // it was given and the status it got.
    ASSERT_EQ(session.plan_.setValues.size(), 2u);
    EXPECT_EQ(session.plan_.setValues[1].value.text, u"HOST");
    EXPECT_EQ(session.plan_.setValues[1].result, kPlanned);
}

// Connection failures are planned by call number, counted from 0. Only call 0 has an entry here,
// so the same locator connects on its second try.
TEST(ServiceFaults, AFailedFirstConnectionLeavesTheSecondToTheService) {
    ServiceSession session;
    session.plan_.connect[0] = WBEM_E_ACCESS_DENIED;
    ComPtr<IWbemLocator> locator;
    ASSERT_EQ(session.createInProcess(CLSID_WbemLocator, IID_IWbemLocator, locator.outVoid()), S_OK);
    ComString path(u"\\\\localhost\\root\\ZVX");
    ComString authority(u"Kerberos:localhost");
    ComPtr<IWbemServices> services;
    EXPECT_EQ(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out()),
              WBEM_E_ACCESS_DENIED);
    EXPECT_FALSE(services);
    EXPECT_EQ(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, authority.get(), nullptr,
                                     services.out()),
              WBEM_S_NO_ERROR);
    ASSERT_TRUE(services);
    ASSERT_EQ(session.plan_.connections.size(), 2u);
    // A null authority is recorded as no value at all, which keeps it apart from one that was
    // passed.
    EXPECT_FALSE(session.plan_.connections[0].authority.has_value());
    EXPECT_EQ(session.plan_.connections[1].authority, std::u16string(u"Kerberos:localhost"));

    ComString principal(u"localhost");
    EXPECT_EQ(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_GSS_KERBEROS, RPC_C_AUTHZ_NONE, principal.get(),
                                RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              S_OK);
    // The blanket was set by the plain COM function on the proxy, yet it shows up in the plan,
    // labelled with the namespace path of the connection.
    const ProxyBlanket* blanket = session.plan_.namespaceBlanket();
    ASSERT_NE(blanket, nullptr);
    EXPECT_EQ(blanket->authnService, RPC_C_AUTHN_GSS_KERBEROS);
    EXPECT_EQ(blanket->principal, u"localhost");
    EXPECT_EQ(session.plan_.blankets.back().label, u"\\\\localhost\\root\\ZVX");

    // Two connections have been made by now. Setting the count back to 1 makes the next call
    // number 1 again, the one this entry is for.
    session.plan_.connect[1] = kPlanned;
    session.plan_.connectCalls = 1;
    EXPECT_EQ(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, authority.get(), nullptr,
                                     services.out()),
              kPlanned);
    // This status belongs to the blanket call alone, so connecting must still succeed first.
    session.plan_.proxyBlanket = E_ACCESSDENIED;
    ASSERT_TRUE(session.connect());
    EXPECT_EQ(CoSetProxyBlanket(session.services.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, COLE_DEFAULT_PRINCIPAL,
                                RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              E_ACCESSDENIED);
}

TEST(ServiceFaults, AQueryAnswersThePlannedStatusWithOrWithoutAnEnumerator) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    // Class name, status, and whether the caller still gets an enumerator. The lower-case
    // fixture_base is matched by a query for Fixture_Base, so case does not count.
    session.plan_.queries = {{u"fixture_base", WBEM_E_ACCESS_DENIED, false},
                             {u"Fixture_Leaf", WBEM_E_PROVIDER_FAILURE, true},
                             {u"Nowhere", WBEM_E_SHUTTING_DOWN, true}};
    ComPtr<IEnumWbemClassObject> enumerator;
    EXPECT_EQ(session.query(u"select * from Fixture_Base", enumerator), WBEM_E_ACCESS_DENIED);
    EXPECT_FALSE(enumerator);
    EXPECT_EQ(session.query(u"select * from Fixture_Leaf", enumerator), WBEM_E_PROVIDER_FAILURE);
    ASSERT_TRUE(enumerator);
    ComPtr<IWbemClassObject> object;
    ULONG returned = 0;
    // The failed query still handed out a working enumerator: callers cannot take a failure status
    // to mean that there are no objects.
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned), WBEM_S_NO_ERROR);
    EXPECT_EQ(textOf(object.get(), u"__CLASS"), u"Fixture_Leaf");
    EXPECT_EQ(session.query(u"select * from Nowhere", enumerator), WBEM_E_SHUTTING_DOWN);
    ASSERT_TRUE(enumerator);
    // Here the enumerator that comes with the failure is empty, and its first Next reports the end
    // instead of an error.
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned), WBEM_S_FALSE);
    EXPECT_EQ(session.query(u"select * from Fixture_Empty", enumerator), WBEM_S_NO_ERROR);
    // Failed queries are recorded too, the last one being the unplanned Fixture_Empty. The flag
    // tells whether an enumerator was given.
    ASSERT_EQ(session.plan_.queriesRun.size(), 4u);
    EXPECT_FALSE(session.plan_.queriesRun[0].enumerator);
    EXPECT_TRUE(session.plan_.queriesRun[1].enumerator);
}

TEST(ServiceFaults, AnEnumeratorFailsAfterKObjects) {
    ServiceSession session(10);
    ASSERT_TRUE(session.connect());
    // The query itself succeeds and the failure waits in the enumerator: two calls of Next
    // deliver, the third fails.
    session.plan_.enumerators = {{u"Fixture_Generated", 2, WBEM_E_TRANSPORT_FAILURE}};
    ComPtr<IEnumWbemClassObject> enumerator;
    ASSERT_EQ(session.query(u"select * from Fixture_Generated", enumerator), WBEM_S_NO_ERROR);
    ComPtr<IWbemClassObject> object;
    ULONG returned = 0;
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned), WBEM_S_NO_ERROR);
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned), WBEM_S_NO_ERROR);
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned), WBEM_E_TRANSPORT_FAILURE);
    // A failed Next must not leave the count or object of the call before it, and no third object
    // is produced for it.
    EXPECT_EQ(returned, 0u);
    EXPECT_FALSE(object);
    EXPECT_EQ(session.produced, 2u);
}

TEST(ServiceFaults, APropertyEnumerationFailsAfterKProperties) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    // Planned for Fixture_Leaf but met through a query for Fixture_Base: what counts is the class
    // of the object, not the class queried. The check relies on that object coming last of the
    // three.
    session.plan_.properties = {{u"Fixture_Leaf", 11, WBEM_E_FAILED}};
    auto objects = session.all(u"select * from Fixture_Base");
    ASSERT_EQ(objects.size(), 3u);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ASSERT_EQ(objects[i]->BeginEnumeration(0), WBEM_S_NO_ERROR);
        ComString name;
        Variant value;
        HRESULT hr = WBEM_S_NO_ERROR;
        int delivered = 0;
        // Stops at any status but success, so `hr` tells a planned failure from the normal end.
        // With 11 planned, the twelfth call fails and `delivered` is 11.
        while ((hr = objects[i]->Next(0, name.out(), value.out(), nullptr, nullptr)) == WBEM_S_NO_ERROR)
            ++delivered;
        if (i == 2) {
            EXPECT_EQ(hr, WBEM_E_FAILED);
            EXPECT_EQ(delivered, 11);
        } else {
            EXPECT_EQ(hr, WBEM_S_NO_MORE_DATA);
        }
    }
}

TEST(ServiceFaults, AValueCanBeOfAnyVariantType) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    // An array of VT_VARIANT elements in a string array property.
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    // Two elements from index 0, so the upper bound checked below is 1, the last index and not the
    // count.
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(array.parray, nullptr);
    // A bare interface in a string property.
    ComPtr<IWbemLocator> locator;
    ASSERT_EQ(session.createInProcess(CLSID_WbemLocator, IID_IWbemLocator, locator.outVoid()), S_OK);
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    // detach gives the reference up to the variant, so the smart pointer does not release it at
    // the end of the test.
    unknown.punkVal = locator.detach();
    // The last member is the CIM type to report. Without one, ArrStr keeps its declared string
    // array type although the value no longer fits it; Str is reported as CIM_OBJECT.
    session.plan_.values = {{u"Fixture_AllTypes", u"ArrStr", test::rawValue(array), std::nullopt},
                            {u"Fixture_AllTypes", u"Str", test::rawValue(unknown), CIM_OBJECT}};
    auto objects = session.all(u"select * from Fixture_AllTypes");
    ASSERT_EQ(objects.size(), 2u);
    // Both objects must show the planned values, so an entry is not used up by the first Get.
    for (auto& object : objects) {
        Variant value;
        CIMTYPE type = 0;
        ASSERT_EQ(object->Get(u"ArrStr", 0, value.out(), &type, nullptr), WBEM_S_NO_ERROR);
        EXPECT_EQ(value->vt, VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(type, CIM_STRING | CIM_FLAG_ARRAY);
        LONG upper = 0;
        EXPECT_EQ(SafeArrayGetUBound(value->parray, 1, &upper), S_OK);
        EXPECT_EQ(upper, 1);
        ASSERT_EQ(object->Get(u"Str", 0, value.out(), &type, nullptr), WBEM_S_NO_ERROR);
        EXPECT_EQ(value->vt, VT_UNKNOWN);
        EXPECT_EQ(type, CIM_OBJECT);
    }
    // The output pointers are optional: with all of them null, Get still succeeds for a property
    // that exists.
    ASSERT_EQ(objects[0]->Get(u"S8", 0, nullptr, nullptr, nullptr), WBEM_S_NO_ERROR);
}

} // namespace
} // namespace zv::wbem
