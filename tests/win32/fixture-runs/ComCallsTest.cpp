// The capture against the fixture service behind real COM, with the COM
// calls that no interface carries taken from the table a test can fill: a
// failure of each set-up step ends the connection as on Linux, and the
// blanket reaches the service's objects through the system's
// CoSetProxyBlanket.

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "capture/Tarnwick.h"
#include "platform/ComCalls.h"
#include "settings/DumpConfig.h"
#include "support/CaseName.h"
#include "support/ScopedTestLog.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv::test {
namespace {

HRESULT g_failWith = S_OK;
int g_blankets = 0;

HRESULT WINAPI failingSecurity(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*, DWORD, DWORD, void*,
                               DWORD, void*) {
    return g_failWith;
}

// Refuses the locator alone. Other classes still come from the real CoCreateInstance, which pins
// the failure to that one step.
HRESULT WINAPI failingLocator(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    if (classId == CLSID_WbemLocator)
        return g_failWith;
    return ::CoCreateInstance(classId, outer, context, iid, object);
}

// Counts the call and passes it on unchanged, so the proxies get their real blanket and the
// capture can run to its end.
HRESULT WINAPI countedBlanket(IUnknown* proxy, DWORD authn, DWORD authz, OLECHAR* principal, DWORD level,
                              DWORD impersonation, RPC_AUTH_IDENTITY_HANDLE identity, DWORD capabilities) {
    ++g_blankets;
    return ::CoSetProxyBlanket(proxy, authn, authz, principal, level, impersonation, identity, capabilities);
}

struct SetUpFault {
    const char* name;
    void (*fill)(platform::ComCalls&);
    const char* record;
};

void PrintTo(const SetUpFault& c, std::ostream* os) {
    *os << c.name;
}

class CaptureThroughTheComTable : public ::testing::TestWithParam<SetUpFault> {};

TEST_P(CaptureThroughTheComTable, FailedSetUpEndsTheConnection) {
    const SetUpFault& c = GetParam();
    ScopedTestLog log(LOG_LEVEL_VERBOSE);
    TempFolder folder;
    DumpConfig settings;
    settings.ClassList = {u"Fixture_Base"};
    settings.TempFileName = folder.wide("doc.xml");
    // The literal does not fit a signed 32-bit HRESULT, hence the cast; the same digits come back
    // in the error text and the log.
    g_failWith = static_cast<HRESULT>(0x80070005u);
    platform::ComCalls calls;
    c.fill(calls);
    // Starts at the value of success, so the 0 expected below can only come from the capture.
    int result = 1;
    {
        // The inner scope destroys the capture before its settings and log are checked.
        Tarnwick capture(calls);
        result = capture.capture(settings);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(toUtf8(settings.ErrorText), "Failed to connect, error=0x80070005.");
    EXPECT_NE(toUtf8(log.text()).find(c.record), std::string::npos) << toUtf8(log.text());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CaptureThroughTheComTable,
    ::testing::Values(SetUpFault{"Security", [](platform::ComCalls& calls) { calls.initializeSecurity = &failingSecurity; },
                                 "Error to initialize security context, error=0x80070005"},
                      SetUpFault{"Locator", [](platform::ComCalls& calls) { calls.createInstance = &failingLocator; },
                                 "Error to create a WmiLocator, error=0x80070005."}),
    CaseName());

TEST(CaptureThroughTheComTable, BlanketsGoToTheNamespaceAndEachEnumeratorOfTheService) {
    ScopedTestLog log(LOG_LEVEL_VERBOSE);
    TempFolder folder;
    DumpConfig settings;
    settings.ClassList = {u"Fixture_Base", u"Fixture_Leaf"};
    settings.TempFileName = folder.wide("doc.xml");
    g_blankets = 0;
    platform::ComCalls calls;
    calls.setProxyBlanket = &countedBlanket;
    int result = 0;
    {
        Tarnwick capture(calls);
        result = capture.capture(settings);
    }
    ASSERT_EQ(result, 1) << toUtf8(settings.ErrorText);
    // One for the namespace and one for the enumerator of each of the two classes: 1 + 2 = 3.
    EXPECT_EQ(g_blankets, 3);
    EXPECT_EQ(settings.InstanceCount, 4);
    EXPECT_EQ(toUtf8(log.text()).find("Failed to set proxy secutiry"), std::string::npos) << toUtf8(log.text());
}

} // namespace
} // namespace zv::test
