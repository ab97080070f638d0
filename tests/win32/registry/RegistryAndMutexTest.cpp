// The log's settings from the real registry (written with reg add, as an
// administrator would), the real mutex with its access list, and runs of the
// real program sharing one log.

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/DeliveryFiles.h"
#include "platform/NamedLock.h"
#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/WindowsRun.h"
#include "text/Utf.h"

namespace zv::test {
namespace {

constexpr const char* kKey = "HKLM\\Software\\Zovrent\\WBEM";

void clearSettings() {
    runProcess({"reg", "delete", kKey, "/f"});
}

void addSetting(const std::string& name, const std::string& type, const std::string& data) {
    ASSERT_EQ(runProcess({"reg", "add", kKey, "/v", name, "/t", type, "/d", data, "/f"}).exitCode, 0) << name;
}

struct Setting {
    std::string name;
    std::string type;
    std::string data;
};

struct SettingsCase {
    const char* name;
    std::vector<Setting> settings;
    // The first record of the run, without its time stamp; empty when the
    // start-up record is not written.
    std::string startup;
    bool informationWritten;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class LogSettingsInTheRegistry : public ::testing::TestWithParam<SettingsCase> {
protected:
    void TearDown() override { clearSettings(); }
};

TEST_P(LogSettingsInTheRegistry, ChangeTheLogOfARun) {
    const SettingsCase& c = GetParam();
    WindowsRun run;
    clearSettings();
    addSetting("LogFolder", "REG_SZ", windowsPath(run.folder().path()));
    for (const Setting& s : c.settings)
        addSetting(s.name, s.type, s.data);
    const ProcessResult result = run.run({"/LogMode:event"});
    ASSERT_EQ(result.exitCode, 1) << result.err;
    const std::string text = readLogText(run.folder().file("ZvWBEMServer.log"));
    const std::vector<LogRecord> records = parseLogRecords(fromUtf8(text));
    ASSERT_FALSE(records.empty()) << "no log in the folder of LogFolder";
    if (c.startup[0] != '\0')
        EXPECT_EQ(toUtf8(records.front().withoutStamp()), c.startup);
    else
        EXPECT_EQ(text.find("CCommonLog::LogInit"), std::string::npos);
    EXPECT_EQ(text.find("[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[1]   /LogMode:event") !=
                  std::string::npos,
              c.informationWritten)
        << text;
    EXPECT_NE(text.find("[Error] ZvTarnwick.exe!DumpConfig::Config| Error to unsupported command line option, "
                        "option=/LogMode:event."),
              std::string::npos);
}

const std::string kStartup =
    "[Verbose] ZvTarnwick.exe!CCommonLog::LogInit| A logging interface is initialized (Module=\"ZvTarnwick.exe\", ";

INSTANTIATE_TEST_SUITE_P(
    Windows, LogSettingsInTheRegistry,
    ::testing::Values(
        SettingsCase{"FolderOnly", {}, "", true},
        SettingsCase{"Verbose", {{"LogLevel", "REG_DWORD", "2"}}, kStartup + "Level=Verbose, size=2097152)", true},
        SettingsCase{"ErrorsOnly", {{"LogLevel", "REG_DWORD", "5"}}, "", false},
        SettingsCase{"LevelAsTextIsNotALevel", {{"LogLevel", "REG_SZ", "2"}}, "", true},
        SettingsCase{"PerNameLevelOverrides",
                     {{"LogLevel", "REG_DWORD", "4"}, {"LogLevel (ZVWBEMSERVER)", "REG_DWORD", "2"}},
                     kStartup + "Level=Verbose, size=2097152)", true},
        SettingsCase{"PerModuleLevelOverridesAgain",
                     {{"LogLevel", "REG_DWORD", "2"},
                      {"LogLevel (ZVWBEMSERVER)", "REG_DWORD", "2"},
                      {"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)", "REG_DWORD", "5"}},
                     "", false},
        SettingsCase{"PerNameLevelNeedsTheLevel", {{"LogLevel (ZVWBEMSERVER)", "REG_DWORD", "2"}}, "", true},
        SettingsCase{"SizeAndPerNameSize",
                     {{"LogLevel", "REG_DWORD", "2"},
                      {"LogMaxSize", "REG_DWORD", "524288"},
                      {"LogMaxSize (ZVWBEMSERVER)", "REG_DWORD", "600000"}},
                     kStartup + "Level=Verbose, size=600000)", true},
        SettingsCase{"SizeOutOfRange",
                     {{"LogLevel", "REG_DWORD", "2"}, {"LogMaxSize", "REG_DWORD", "33554433"}},
                     kStartup + "Level=Verbose, size=2097152)", true}),
    [](const ::testing::TestParamInfo<SettingsCase>& row) { return std::string(row.param.name); });

// A log at its size limit from the registry becomes the previous
// generation before the next record.
TEST(LogSizeFromTheRegistry, FullLogIsRotatedToThePreviousGeneration) {
    WindowsRun run;
    clearSettings();
    addSetting("LogFolder", "REG_SZ", windowsPath(run.folder().path()));
    addSetting("LogMaxSize", "REG_DWORD", "524288");
    const std::string full(524288, 'x');
    writeBytes(run.folder().file("ZvWBEMServer.log"), full);
    const ProcessResult result = run.run({"/LogMode:event"});
    clearSettings();
    ASSERT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(readBytes(run.folder().file("ZvWBEMServer.lo_")), full);
    const std::string text = readLogText(run.folder().file("ZvWBEMServer.log"));
    EXPECT_LT(text.size(), 4096u);
    EXPECT_NE(text.find("Error to unsupported command line option"), std::string::npos) << text;
}

// Eight runs at once write one log under the mutex: every record of every
// run is there, whole.
TEST(LogShared, EightConcurrentRunsLoseNoRecord) {
    WindowsRun single;
    clearSettings();
    addSetting("LogFolder", "REG_SZ", windowsPath(single.folder().path()));
    ASSERT_EQ(single.run({"/LogMode:event"}).exitCode, 1);
    const std::size_t perRun = parseLogRecords(fromUtf8(readLogText(single.folder().file("ZvWBEMServer.log")))).size();
    ASSERT_GT(perRun, 0u);

    WindowsRun shared;
    addSetting("LogFolder", "REG_SZ", windowsPath(shared.folder().path()));
    std::vector<std::thread> runs;
    std::vector<int> codes(8, -1);
    for (int i = 0; i < 8; ++i)
        runs.emplace_back([&, i] { codes[static_cast<std::size_t>(i)] = shared.run({"/LogMode:event"}).exitCode; });
    for (std::thread& t : runs)
        t.join();
    clearSettings();
    for (int code : codes)
        EXPECT_EQ(code, 1);
    const std::string text = readLogText(shared.folder().file("ZvWBEMServer.log"));
    const std::vector<LogRecord> records = parseLogRecords(fromUtf8(text));
    EXPECT_EQ(records.size(), 8u * perRun);
    std::size_t rejected = 0;
    for (const LogRecord& r : records) {
        EXPECT_EQ(r.stamp.size(), 23u) << toUtf8(r.withoutStamp());
        rejected += r.message == u"Error to unsupported command line option, option=/LogMode:event." ? 1u : 0u;
    }
    EXPECT_EQ(rejected, 8u);
}

std::string sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return "?";
    const std::string out = toUtf8(std::u16string(text, text + std::wcslen(text)));
    ::LocalFree(text);
    return out;
}

TEST(LogMutex, HoldsTheFourEntriesOfItsAccessList) {
    const std::u16string name = u"Global\\ZVTESTMUTEXACCESSLIST";
    platform::NamedLock lock;
    ASSERT_EQ(lock.open(name, u""), 0u);
    HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, L"Global\\ZVTESTMUTEXACCESSLIST");
    ASSERT_NE(mutex, nullptr) << ::GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    struct Entry {
        BYTE type;
        std::string sid;
    };
    const std::vector<Entry> expected = {{ACCESS_DENIED_ACE_TYPE, "S-1-5-32-546"},
                                         {ACCESS_ALLOWED_ACE_TYPE, "S-1-5-18"},
                                         {ACCESS_ALLOWED_ACE_TYPE, "S-1-5-32-544"},
                                         {ACCESS_ALLOWED_ACE_TYPE, "S-1-5-20"}};
    ASSERT_EQ(dacl->AceCount, expected.size());
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        const auto* header = static_cast<ACE_HEADER*>(ace);
        EXPECT_EQ(header->AceType, expected[i].type) << i;
        EXPECT_EQ(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
            << i;
        // Both kinds of entry lay out mask and SID alike.
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // All access, as given or as the system maps it for a mutex.
        EXPECT_TRUE(allowed->Mask == GENERIC_ALL || allowed->Mask == MUTEX_ALL_ACCESS) << std::hex << allowed->Mask;
        EXPECT_EQ(sidText(const_cast<DWORD*>(&allowed->SidStart)), expected[i].sid) << i;
    }
    ::LocalFree(descriptor);
    ::CloseHandle(mutex);
}

TEST(LogMutex, AMutexLeftByAnEndedHolderCountsAsAcquired) {
    platform::NamedLock lock;
    ASSERT_EQ(lock.open(u"Global\\ZVTESTMUTEXABANDONED", u""), 0u);
    platform::NamedLock other;
    ASSERT_EQ(other.open(u"Global\\ZVTESTMUTEXABANDONED", u""), 0u);
    // The holder ends without releasing it.
    std::thread holder([&] { other.acquire(); });
    holder.join();
    lock.acquire();
    HANDLE probe = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\ZVTESTMUTEXABANDONED");
    ASSERT_NE(probe, nullptr);
    DWORD seen = WAIT_FAILED;
    std::thread waiter([&] { seen = ::WaitForSingleObject(probe, 0); });
    waiter.join();
    EXPECT_EQ(seen, static_cast<DWORD>(WAIT_TIMEOUT)) << "held by this thread now";
    lock.release();
    ::CloseHandle(probe);
}

std::wstring textValue(HKEY key, const wchar_t* name, DWORD& type) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return L"(missing)";
    return buffer;
}

// The script of the package registers the program as the message file of
// the source "Zv Tarnwick" under the Application log, and takes it away.
TEST(EventSourceRegistration, ScriptRegistersTheProgramAndRemovesIt) {
    const std::string script = windowsPath(std::string(ZV_SOURCE_DIR) + "/scripts/windows/register-event-source.cmd");
    const ProcessResult added = runProcess({"cmd", "/c", script, windowsProgram()});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    EXPECT_NE(added.out.find("Registered the event source \"Zv Tarnwick\""), std::string::npos) << added.out;
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Zv Tarnwick";
    HKEY source = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &source), ERROR_SUCCESS);
    DWORD type = 0;
    const std::string program = windowsProgram();
    EXPECT_EQ(textValue(source, L"EventMessageFile", type), std::wstring(program.begin(), program.end()));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(textValue(source, L"CategoryMessageFile", type), std::wstring(program.begin(), program.end()));
    DWORD number = 0;
    DWORD size = sizeof number;
    ASSERT_EQ(::RegQueryValueExW(source, L"TypesSupported", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    size = sizeof number;
    ASSERT_EQ(::RegQueryValueExW(source, L"CategoryCount", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 1u);
    ::RegCloseKey(source);

    EXPECT_EQ(runProcess({"cmd", "/c", script, "/remove"}).exitCode, 0);
    EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &source), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(runProcess({"cmd", "/c", script, windowsProgram() + ".missing"}).exitCode, 2);
}

// What is not the program is refused before the registry is touched: its
// folder, another file beside it, a name that is not there.
TEST(EventSourceRegistration, ScriptRefusesAnythingButTheProgramAndHelps) {
    const std::string script = windowsPath(std::string(ZV_SOURCE_DIR) + "/scripts/windows/register-event-source.cmd");
    const std::string program = windowsProgram();
    const std::string folder = program.substr(0, program.find_last_of('\\'));
    struct Refusal {
        std::string argument;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {folder, "\"" + folder + "\" is a folder, not the program ZvTarnwick.exe."},
        {folder + "\\zlib1.dll", "\"" + folder + "\\zlib1.dll\" is not the program ZvTarnwick.exe."},
        {folder + "\\missing.exe", "No program at \"" + folder + "\\missing.exe\"."},
    };
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Zv Tarnwick";
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.argument);
        const ProcessResult result = runProcess({"cmd", "/c", script, r.argument});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        HKEY source = nullptr;
        EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &source), ERROR_FILE_NOT_FOUND);
    }
    for (const char* help : {"/?", "-h", "/HELP"}) {
        SCOPED_TRACE(help);
        const ProcessResult result = runProcess({"cmd", "/c", script, help});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("register-event-source.cmd /remove"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("No program"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
} // namespace zv::test
