/*
 * Runs Tarnwick's connection step in process against scripted COM results and compares what it
 * logs, reports and sends. A test builds a CaptureSession, arranges faults in its plan before the
 * capture starts, then either runs a whole capture through run() or calls initialize directly with
 * a path of its own. Afterwards it reads the same plan, which also holds the recorded connections,
 * queries and blankets, together with the log and the settings. run() gives 1 when the capture
 * went through and 0 when the connection failed, with the status then in ErrorText. A session is
 * not shared between cases, because its log and call records would carry over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/CaptureSession.h"
#include "platform/System.h"

namespace zv {
namespace {

using test::CaptureSession;
using test::FaultPlan;

// The text up to the bar has to agree with the marker that recordsOf searches for, otherwise the
// expected records and the filtered ones could not match.
const std::string kOrigin = "ZvTarnwick.exe!Tarnwick::initialize| ";
// Progress records in the order initialize writes them. A failing step leaves the records of the
// steps before it, so the expected lists below are built as a prefix of these plus an error.
const std::string kCreatedContext = "[Verbose] " + kOrigin + "Created a WmiContext.";
const std::string kCreatedLocator = "[Verbose] " + kOrigin + "Created a WmiLocator.";
const std::string kApplicationName = "[Verbose] " + kOrigin + "Setting the ApplicationName completed: ZvTarnwick";
const std::string kTrying = "[Verbose] " + kOrigin + "Trying to connect using default settings. Path = "
                                                     "\\\\localhost\\root\\ZVX.";
const std::string kLocalCredentials = "[Error] " + kOrigin +
                                      "User specified a username/password/authority on a local connection. The "
                                      "user must use a blank username/password and rely on default security.";

// Gives the whole record, level and origin included, since the tests compare complete lines and
// not fragments.
std::string error(const std::string& message) {
    return "[Error] " + kOrigin + message;
}

// One row of the failure table: arrange puts the fault into a fresh plan, and the other fields say
// what the run must leave behind.
struct StepFailure {
    const char* name;
    std::function<void(FaultPlan&)> arrange;
    // The status expected in ErrorText; when both attempts fail it is that of the second.
    std::uint32_t status;
    std::vector<std::string> records; // of Tarnwick::initialize, in order
    // Stays 0 for a failure before the first connection attempt.
    int connectCalls;
};

// The rows follow the order of the steps, so the record lists grow from one row to the next.
// Setting MachineName leaves no record when it succeeds: the locale row has passed that step, yet
// its list goes straight from kApplicationName to the locale error.
TEST(TarnwickConnection, EachFailedStepIsLoggedAndEndsTheCaptureWithItsStatus) {
    const StepFailure cases[] = {
        {"security", [](FaultPlan& p) { p.initializeSecurity = hresult(0x80010119u); }, 0x80010119u,
         {error("Error to initialize security context, error=0x80010119")}, 0},
        {"context", [](FaultPlan& p) { p.createContext = E_OUTOFMEMORY; }, 0x8007000eu,
         {error("Error to create a WmiContext, error=0x8007000e.")}, 0},
        {"locator", [](FaultPlan& p) { p.createLocator = hresult(0x80040154u); }, 0x80040154u,
         {kCreatedContext, error("Error to create a WmiLocator, error=0x80040154.")}, 0},
        {"application name", [](FaultPlan& p) { p.setValue.emplace_back(u"ApplicationName", E_INVALIDARG); },
         0x80070057u, {kCreatedContext, kCreatedLocator, error("Error to set ApplicationName, error=0x80070057.")}, 0},
        {"machine name", [](FaultPlan& p) { p.setValue.emplace_back(u"MachineName", E_OUTOFMEMORY); }, 0x8007000eu,
         {kCreatedContext, kCreatedLocator, kApplicationName, error("Error to set MachineName, error=0x8007000e.")},
         0},
        {"locale", [](FaultPlan& p) { p.setValue.emplace_back(u"LocaleID", E_INVALIDARG); }, 0x80070057u,
         {kCreatedContext, kCreatedLocator, kApplicationName, error("Error to set Locale ID, error=0x80070057.")}, 0},
        {"both attempts",
         [](FaultPlan& p) {
             // Two different codes show which attempt is reported where: 0x80041003 from the first
             // appears in the retry record, while 0x80041002 from the second ends up in the
             // connection error and in ErrorText.
             p.connect[0] = WBEM_E_ACCESS_DENIED;
             p.connect[1] = WBEM_E_NOT_FOUND;
         },
         0x80041002u,
         {kCreatedContext, kCreatedLocator, kApplicationName, kTrying,
          "[Information] " + kOrigin +
              "Failed to conect using default setting hence trying to connect using settings, error=0x80041003, "
              "path = \\\\localhost\\root\\ZVX, authorization = Kerberos:localhost.",
          error("Connection error, error=0x80041002, path=\\\\localhost\\root\\ZVX.")},
         2},
    };
    for (const StepFailure& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSession session;
        c.arrange(session.plan);
        EXPECT_EQ(session.run({u"Fixture_Base"}), 0);
        // The status is printed as eight lower-case hex digits, so E_INVALIDARG reads 0x80070057.
        EXPECT_EQ(toUtf8(session.settings.ErrorText), toUtf8(wformat(u"Failed to connect, error=0x%08x.", c.status)));
        EXPECT_EQ(session.recordsOf("Tarnwick::initialize"), c.records);
        EXPECT_EQ(session.plan.connectCalls, c.connectCalls);
        EXPECT_TRUE(session.plan.queriesRun.empty());
        EXPECT_EQ(session.console, "");
        EXPECT_FALSE(std::filesystem::exists(session.documentPath())) << "no document after a failed connection";
        EXPECT_EQ(session.settings.QueryCount, 0);
        // The requested class does not count as failed, because the run ended before any query for
        // it.
        EXPECT_EQ(session.settings.FailedClasses, u"");
    }
}

// The path names a server, which would otherwise earn a second attempt, so it is this status that
// prevents one. The fault covers just the first attempt; a retry would succeed, giving a result of
// 1 and two connect calls.
TEST(TarnwickConnection, LocalCredentialsAreExplainedAndNotRetried) {
    CaptureSession session;
    session.plan.connect[0] = WBEM_E_LOCAL_CREDENTIALS;
    EXPECT_EQ(session.run({u"Fixture_Base"}), 0);
    // The explanation takes two lines of its own in ErrorText, whereas the log carries the same
    // sentences in a single record after the general connection error.
    EXPECT_EQ(toUtf8(session.settings.ErrorText),
              "Failed to connect, error=0x80041064.\n"
              "User specified a username/password/authority on a local connection.\n"
              "The user must use a blank username/password and rely on default security.");
    const std::vector<std::string> expected = {
        kCreatedContext, kCreatedLocator, kApplicationName, kTrying,
        error("Connection error, error=0x80041064, path=\\\\localhost\\root\\ZVX."), kLocalCredentials};
    EXPECT_EQ(session.recordsOf("Tarnwick::initialize"), expected);
    EXPECT_EQ(session.plan.connectCalls, 1);
    EXPECT_FALSE(std::filesystem::exists(session.documentPath()));
}

TEST(TarnwickConnection, DefaultConnectionSendsTheContextAndTheDefaultBlanket) {
    CaptureSession session;
    ASSERT_EQ(session.run({u"Fixture_Base"}), 1);
    const std::vector<std::string> expected = {
        kCreatedContext, kCreatedLocator, kApplicationName, kTrying,
        "[Information] " + kOrigin + "Connected the server using default settings. Path = \\\\localhost\\root\\ZVX."};
    EXPECT_EQ(session.recordsOf("Tarnwick::initialize"), expected);

    ASSERT_EQ(session.plan.connections.size(), 1u);
    const test::ConnectRecord& connection = session.plan.connections[0];
    EXPECT_EQ(toUtf8(connection.path), "\\\\localhost\\root\\ZVX");
    EXPECT_FALSE(connection.user);
    EXPECT_FALSE(connection.password);
    EXPECT_FALSE(connection.locale);
    EXPECT_FALSE(connection.authority.has_value());
    EXPECT_EQ(connection.flags, 0);
    EXPECT_TRUE(connection.context);
    std::u16string computer;
    // The expected machine name is asked of the system at run time, so the test holds on any
    // computer.
    ASSERT_EQ(platform::computerName(computer), 0u);
    // Guards the indexing below. The values are expected in the order in which they are set:
    // ApplicationName, MachineName, LocaleID.
    ASSERT_EQ(connection.contextValues.size(), 3u);
    EXPECT_EQ(toUtf8(connection.contextValues[0].name), "ApplicationName");
    EXPECT_EQ(connection.contextValues[0].type, VT_BSTR);
    EXPECT_EQ(toUtf8(connection.contextValues[0].text), "ZvTarnwick");
    EXPECT_EQ(toUtf8(connection.contextValues[1].name), "MachineName");
    EXPECT_EQ(connection.contextValues[1].type, VT_BSTR);
    EXPECT_EQ(connection.contextValues[1].text, computer);
    // The value sent was just found equal to this name, so the limit of 15 characters holds for it
    // as well.
    EXPECT_LE(computer.size(), 15u);
    EXPECT_EQ(toUtf8(connection.contextValues[2].name), "LocaleID");
    EXPECT_EQ(connection.contextValues[2].type, VT_I4);
    EXPECT_EQ(connection.contextValues[2].integer, 1033);

    ASSERT_EQ(session.plan.queriesRun.size(), 1u);
    const test::QueryRecord& query = session.plan.queriesRun[0];
    EXPECT_EQ(toUtf8(query.language), "wql");
    EXPECT_EQ(toUtf8(query.query), "select * from Fixture_Base");
    // Compared for equality, so an additional flag on the query would fail here too.
    EXPECT_EQ(query.flags, WBEM_FLAG_FORWARD_ONLY);
    EXPECT_TRUE(query.context);
    // The query has to carry the context as the connection did, with the same number of values.
    EXPECT_EQ(query.contextValues.size(), 3u);

    // COM keeps security settings per proxy, so the enumerator returned by the query needs a
    // blanket of its own besides the one on the namespace.
    for (const wbem::ProxyBlanket* blanket :
         {session.plan.namespaceBlanket(), session.plan.enumeratorBlanket(0)}) {
        // A null pointer here would mean that no blanket was recorded for that proxy; the
        // assertion stops before it is dereferenced.
        ASSERT_NE(blanket, nullptr);
        EXPECT_EQ(blanket->authnService, RPC_C_AUTHN_DEFAULT);
        EXPECT_EQ(blanket->authzService, RPC_C_AUTHZ_NONE);
        EXPECT_TRUE(blanket->defaultPrincipal);
        EXPECT_EQ(blanket->authnLevel, RPC_C_AUTHN_LEVEL_PKT);
        EXPECT_EQ(blanket->impLevel, RPC_C_IMP_LEVEL_IMPERSONATE);
        EXPECT_FALSE(blanket->identity);
        EXPECT_EQ(blanket->capabilities, EOAC_NONE);
    }
}

// With just the first attempt refused, the second connects using an authority built from the
// server in the path: \\localhost\root\ZVX gives Kerberos:localhost. The user and password stay
// unset.
TEST(TarnwickConnection, KerberosRetryForANamedServerSetsServiceAndPrincipal) {
    CaptureSession session;
    session.plan.connect[0] = WBEM_E_ACCESS_DENIED;
    ASSERT_EQ(session.run({u"Fixture_Base"}), 1) << toUtf8(session.settings.ErrorText);
    const std::vector<std::string> expected = {
        kCreatedContext, kCreatedLocator, kApplicationName, kTrying,
        "[Information] " + kOrigin +
            "Failed to conect using default setting hence trying to connect using settings, error=0x80041003, "
            "path = \\\\localhost\\root\\ZVX, authorization = Kerberos:localhost.",
        "[Information] " + kOrigin +
            "Connected the server using settings: Path = \\\\localhost\\root\\ZVX, Authorization = Kerberos:localhost."};
    EXPECT_EQ(session.recordsOf("Tarnwick::initialize"), expected);
    ASSERT_EQ(session.plan.connections.size(), 2u);
    // The authority is optional; a missing one compares unequal to the string, so the check fails
    // without reading an empty value.
    EXPECT_EQ(session.plan.connections[1].authority, std::u16string(u"Kerberos:localhost"));
    EXPECT_FALSE(session.plan.connections[1].user);
    EXPECT_FALSE(session.plan.connections[1].password);
    // After the retry both proxies must switch from the default service to Kerberos and name the
    // server as principal, without the authority's Kerberos: prefix. The authentication and
    // impersonation levels stay as in the default connection.
    for (const wbem::ProxyBlanket* blanket :
         {session.plan.namespaceBlanket(), session.plan.enumeratorBlanket(0)}) {
        ASSERT_NE(blanket, nullptr);
        EXPECT_EQ(blanket->authnService, RPC_C_AUTHN_GSS_KERBEROS);
        EXPECT_FALSE(blanket->defaultPrincipal);
        EXPECT_EQ(toUtf8(blanket->principal), "localhost");
        EXPECT_EQ(blanket->authnLevel, RPC_C_AUTHN_LEVEL_PKT);
        EXPECT_EQ(blanket->impLevel, RPC_C_IMP_LEVEL_IMPERSONATE);
    }
}

struct RetryCase {
    const char* name;
    std::u16string path;
    const char16_t* authority; // of the second attempt; nullptr: none
};

// Both attempts are set to fail with different codes, so the returned status tells which one came
// last: WBEM_E_FAILED after a retry, WBEM_E_ACCESS_DENIED without one. A dot as server counts as
// the local machine and gets no retry.
TEST(TarnwickConnection, OnlyAPathNamingAServerGetsTheSecondAttempt) {
    const RetryCase cases[] = {
        {"named server", u"\\\\localhost\\root\\ZVX", u"Kerberos:localhost"},
        {"server without a namespace", u"\\\\localhost", u"Kerberos:localhost"},
        {"local machine", u"\\\\.\\root\\ZVX", nullptr},
        {"no server", u"root\\ZVX", nullptr},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSession session;
        session.plan.connect[0] = WBEM_E_ACCESS_DENIED;
        session.plan.connect[1] = WBEM_E_FAILED;
        // Calling initialize directly lets the row choose the path. The capture is declared after
        // the session, so it is destroyed first, while the calls it was given still exist.
        Tarnwick capture(session.calls());
        ComString path(c.path);
        const HRESULT expected = c.authority != nullptr ? WBEM_E_FAILED : WBEM_E_ACCESS_DENIED;
        EXPECT_EQ(capture.initialize(path.get()), expected);
        // Besides counting the attempts, this protects the access to the second connection below.
        ASSERT_EQ(session.plan.connections.size(), c.authority != nullptr ? 2u : 1u);
        if (c.authority != nullptr) {
            EXPECT_EQ(session.plan.connections[1].authority, std::u16string(c.authority));
        }
        const std::vector<std::string> records = session.recordsOf("Tarnwick::initialize");
        ASSERT_FALSE(records.empty());
        // The closing record repeats the path as it was passed in, even when it names no server.
        EXPECT_EQ(records.back(), error(toUtf8(wformat(u"Connection error, error=0x%08x, path=%ws.", expected,
                                                       c.path))));
        // A failed retry must not leave Kerberos settings behind: the service is still the default
        // and no principal is held.
        EXPECT_EQ(capture.authenticationService, RPC_C_AUTHN_DEFAULT);
        EXPECT_FALSE(capture.serverPrincipal);
    }
}

TEST(TarnwickConnection, TheAnswerOfCoInitializeIsIgnored) {
    CaptureSession session;
    // This status says the thread already uses another COM apartment model. COM is usable in that
    // state, so the capture is expected to carry on.
    session.plan.initialize = hresult(0x80010106u); // RPC_E_CHANGED_MODE
    ASSERT_EQ(session.run({u"Fixture_Base"}), 1) << toUtf8(session.settings.ErrorText);
    EXPECT_EQ(session.settings.InstanceCount, 3);
    for (const std::string& record : session.recordsOf("Tarnwick::initialize"))
        EXPECT_EQ(record.find("[Error]"), std::string::npos) << record;
}

TEST(TarnwickConnection, FailedBlanketIsLoggedAndTheRunGoesOn) {
    CaptureSession session;
    // One setting applies to every blanket call of the run, which is why the same record is
    // expected twice.
    session.plan.proxyBlanket = hresult(0x80070005u);
    ASSERT_EQ(session.run({u"Fixture_Base"}), 1);
    const std::string failed =
        "[Error] ZvTarnwick.exe!Tarnwick::setProxySecurity| Failed to set proxy secutiry, error=0x80070005.";
    EXPECT_EQ(session.recordsOf("Tarnwick::setProxySecurity"), (std::vector<std::string>{failed, failed}))
        << "the namespace and the enumerator";
    EXPECT_EQ(session.settings.InstanceCount, 3);
}

TEST(TarnwickConnection, ReleaseEmptiesTheConnectionAndSaysSo) {
    CaptureSession session;
    Tarnwick capture(session.calls());
    // Done before there is a connection: a null proxy is accepted and reported as success.
    EXPECT_EQ(capture.setProxySecurity(nullptr), 0);
    ComString path(u"\\\\localhost\\root\\ZVX");
    ASSERT_EQ(capture.initialize(path.get()), 0);
    EXPECT_TRUE(capture.context);
    EXPECT_TRUE(capture.locator);
    EXPECT_TRUE(capture.services);
    // Called explicitly and checked while the capture still exists, so the emptied members and the
    // single record come from release itself and not from destruction.
    EXPECT_EQ(capture.release(), 0);
    EXPECT_FALSE(capture.context);
    EXPECT_FALSE(capture.locator);
    EXPECT_FALSE(capture.services);
    EXPECT_EQ(session.recordsOf("Tarnwick::release"),
              (std::vector<std::string>{
                  "[Information] ZvTarnwick.exe!Tarnwick::release| Released Wbem communication resources"}));
}

} // namespace
} // namespace zv
