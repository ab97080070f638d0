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

// Drives the built program and the NamedLock class against the real system and checks what they
// leave behind. The settings tests share one path: clear the key, add values, run the program with
// an argument it rejects, then read its log back as records. The key is machine-wide state, so
// leftovers of one test would change the next, and its values must be in place before the program
// starts. The mutex tests work inside this process on names of their own, while the event-source
// tests run the package's script and read the registry key it writes.
constexpr const char* kKey = "HKLM\\Software\\Zovrent\\WBEM";

// The exit code is not checked, because reg delete fails when the key is absent, which is a normal
// state here. The /f switch keeps reg from waiting for a confirmation.
void clearSettings() {
    runProcess({"reg", "delete", kKey, "/f"});
}

// Adding a value also creates the key when it is missing, and /f overwrites a value that is there.
// The ASSERT leaves only this helper: after a failure the calling test goes on, with the failure
// recorded.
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
    // log's start-up writes none.
    std::string startup;
    // Whether the echo of argv[1], an Information record, gets past the level of the case. The
    // Error record about the option is expected in every case.
    bool informationWritten;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class LogSettingsInTheRegistry : public ::testing::TestWithParam<SettingsCase> {
protected:
    // Runs even when an ASSERT has left the test body early, so no case hands its values to the
    // next.
    void TearDown() override { clearSettings(); }
};

TEST_P(LogSettingsInTheRegistry, ChangeTheLogOfARun) {
    const SettingsCase& c = GetParam();
    WindowsRun run;
    clearSettings();
    // Sends the log to the run's own folder, which lets the test read a file that holds this run
    // alone.
    addSetting("LogFolder", "REG_SZ", windowsPath(run.folder().path()));
    for (const Setting& s : c.settings)
        addSetting(s.name, s.type, s.data);
    const ProcessResult result = run.run({"/LogMode:event"});
    // The program rejects /LogMode:event and ends with 1. That makes a short run which still
    // writes known records.
    ASSERT_EQ(result.exitCode, 1) << result.err;
    const std::string text = readLogText(run.folder().file("ZvWBEMServer.log"));
    const std::vector<LogRecord> records = parseLogRecords(fromUtf8(text));
    ASSERT_FALSE(records.empty()) << "no log in the folder of LogFolder";
    // Indexing an empty std::string at 0 yields the null character, so this is a plain test for an
    // empty text.
    if (c.startup[0] != '\0')
        EXPECT_EQ(toUtf8(records.front().withoutStamp()), c.startup);
    else
        EXPECT_EQ(text.find("CCommonLog::LogInit"), std::string::npos);
    // Comparing two truth values lets one check cover both the record that must be there and the
    // one that must not.
    EXPECT_EQ(text.find("[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[1]   /LogMode:event") !=
                  std::string::npos,
              c.informationWritten)
        << text;
    EXPECT_NE(text.find("[Error] ZvTarnwick.exe!DumpConfig::Config| Error to unsupported command line option, "
                        "option=/LogMode:event."),
              std::string::npos);
}

// The common head of the start-up record; a case appends the level and size it expects.
const std::string kStartup =
    "[Verbose] ZvTarnwick.exe!CCommonLog::LogInit| A logging interface is initialized (Module=\"ZvTarnwick.exe\", ";

// Level 2 shows as Verbose and level 5 drops Information. A per-name level wins over LogLevel (4
// with 2 gives Verbose) but needs it: alone, it leaves the log without a start-up record. The
// per-module form wins over both, so 2, 2 and 5 behave like 5. A per-name size wins in the same
// way, giving 600000 rather than 524288. The size 33554433 is one above the upper bound of
// 33554432, so 2097152 stays in force.
INSTANTIATE_TEST_SUITE_P(
    Windows, LogSettingsInTheRegistry,
    ::testing::Values(
        SettingsCase{"FolderOnly", {}, "", true},
        SettingsCase{"Verbose", {{"LogLevel", "REG_DWORD", "2"}}, kStartup + "Level=Verbose, size=2097152)", true},
        SettingsCase{"ErrorsOnly", {{"LogLevel", "REG_DWORD", "5"}}, "", false},
        SettingsCase{"LevelAsTextIsNotALevel", {{"LogLevel", "REG_SZ", "2"}},
                     "[Warning] ZvTarnwick.exe!CCommonLog::LogInit| The log setting \"LogLevel\" is ignored: it is a "
                     "REG_SZ, not a REG_DWORD.",
                     true},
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
    // The file is exactly as long as the limit, which shows that reaching the limit is enough to
    // rotate.
    const std::string full(524288, 'x');
    writeBytes(run.folder().file("ZvWBEMServer.log"), full);
    const ProcessResult result = run.run({"/LogMode:event"});
    // Cleared before the first ASSERT on the result, since a failing one would leave the test and
    // this test has no TearDown.
    clearSettings();
    ASSERT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(readBytes(run.folder().file("ZvWBEMServer.lo_")), full);
    const std::string text = readLogText(run.folder().file("ZvWBEMServer.log"));
    // The old content alone is 524288 bytes, so a small file proves that the log was started anew
    // and not appended to.
    EXPECT_LT(text.size(), 4096u);
    EXPECT_NE(text.find("Error to unsupported command line option"), std::string::npos) << text;
}

// Eight runs at once write one log under the mutex: every record of every
// run is there, whole.
TEST(LogShared, EightConcurrentRunsLoseNoRecord) {
    // One run on its own gives the yardstick, so the test need not know how many records a run
    // writes. With 5 records from it, the shared log would have to hold 40.
    WindowsRun single;
    clearSettings();
    addSetting("LogFolder", "REG_SZ", windowsPath(single.folder().path()));
    ASSERT_EQ(single.run({"/LogMode:event"}).exitCode, 1);
    const std::size_t perRun = parseLogRecords(fromUtf8(readLogText(single.folder().file("ZvWBEMServer.log")))).size();
    ASSERT_GT(perRun, 0u);

    WindowsRun shared;
    // No clearing is needed in between, as this replaces the LogFolder value of the single run.
    addSetting("LogFolder", "REG_SZ", windowsPath(shared.folder().path()));
    std::vector<std::thread> runs;
    // Each thread writes only its own element and the vector keeps its size, so no lock is needed.
    // A run that never reports leaves -1 behind.
    std::vector<int> codes(8, -1);
    // The index is captured by value because the loop changes it while earlier threads may still
    // be starting.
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
        // A record cut into by another writer could not be relied on to keep its full stamp of 23
        // characters, so the length is checked as well as the count.
        EXPECT_EQ(r.stamp.size(), 23u) << toUtf8(r.withoutStamp());
        // This record comes once per run, so its count shows that all eight runs are represented,
        // which the total alone would not.
        rejected += r.message == u"Error to unsupported command line option, option=/LogMode:event." ? 1u : 0u;
    }
    EXPECT_EQ(rejected, 8u);
}

// The default folder of the log, which Windows has and a fresh prefix
// lacks: made for the test, and taken away again with what it holds.
class DefaultLogFolder {
public:
    // CreateDirectoryW fails for a folder that exists. For wbem that is ignored, but for logs it
    // decides made_: only a folder created here is later removed, and one that was there before
    // keeps its files.
    DefaultLogFolder() {
        wchar_t windows[MAX_PATH] = {};
        ::GetWindowsDirectoryW(windows, MAX_PATH);
        const std::wstring wbem = std::wstring(windows) + L"\\system32\\wbem";
        ::CreateDirectoryW(wbem.c_str(), nullptr);
        folder_ = wbem + L"\\logs";
        made_ = ::CreateDirectoryW(folder_.c_str(), nullptr) != FALSE;
    }
    // RemoveDirectoryW takes only an empty folder, so the log and its previous generation go
    // first. With any other file inside, the folder stays. The wbem folder is left in place either
    // way.
    ~DefaultLogFolder() {
        if (!made_)
            return;
        for (const wchar_t* name : {L"\\ZvWBEMServer.log", L"\\ZvWBEMServer.lo_"})
            ::DeleteFileW((folder_ + name).c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }
    // A copy would remove the folder while the first object still counts on it.
    DefaultLogFolder(const DefaultLogFolder&) = delete;
    DefaultLogFolder& operator=(const DefaultLogFolder&) = delete;

    bool made() const { return made_; }
    // A wchar_t is one UTF-16 unit on Windows, so copying unit by unit loses nothing.
    std::string log() const { return toUtf8(std::u16string(folder_.begin(), folder_.end())) + "\\ZvWBEMServer.log"; }

private:
    std::wstring folder_;
    bool made_ = false;
};

// Values that are there but not taken are named, with the reason, in the
// first records after the start-up record: the folder written as
// administrators write paths, a size out of range, a level of text.
TEST(LogSettingsIgnored, AreNamedInTheFirstRecordsOfTheLog) {
    // Declared before the run, so it is destroyed last. A folder that existed already could hold
    // older records, and the checks by position below would then read those.
    const DefaultLogFolder logs;
    ASSERT_TRUE(logs.made()) << "the prefix has the default log folder already";
    WindowsRun run;
    clearSettings();
    // Expanded, this would name the very folder that is the default. The place of the log
    // therefore does not tell whether the value was taken; the warning in records[1] does.
    addSetting("LogFolder", "REG_EXPAND_SZ", "%SystemRoot%\\system32\\wbem\\logs");
    // The one valid value. It makes the start-up record appear, which the positions of the
    // warnings after it depend on.
    addSetting("LogLevel", "REG_DWORD", "2");
    addSetting("LogLevel (ZVWBEMSERVER)", "REG_SZ", "1");
    addSetting("LogMaxSize", "REG_DWORD", "100");
    const ProcessResult result = run.run({"/LogMode:event"});
    clearSettings();
    ASSERT_EQ(result.exitCode, 1) << result.err;
    const std::vector<LogRecord> records = parseLogRecords(fromUtf8(readLogText(logs.log())));
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(toUtf8(records[0].withoutStamp()), kStartup + "Level=Verbose, size=2097152)");
    const std::string ignored = "[Warning] ZvTarnwick.exe!CCommonLog::LogInit| The log setting ";
    EXPECT_EQ(toUtf8(records[1].withoutStamp()),
              ignored + "\"LogFolder\" is ignored: it is a REG_EXPAND_SZ holding %, and nothing in it is expanded: "
                        "store the folder itself as a REG_SZ.");
    EXPECT_EQ(toUtf8(records[2].withoutStamp()),
              ignored + "\"LogLevel (ZVWBEMSERVER)\" is ignored: it is a REG_SZ, not a REG_DWORD.");
    EXPECT_EQ(toUtf8(records[3].withoutStamp()),
              ignored + "\"LogMaxSize\" is ignored: 100 is outside 524288 to 33554432.");
}

// The sample of the zip, its values made active as an administrator would,
// imports with the registry's own tool, and every value in it is taken.
TEST(LogSettingsSample, ImportsAndIsTakenWhole) {
    const std::string sample = readBytes(std::string(ZV_PACKAGE_DIR) + "/wbem-settings.reg");
    ASSERT_GT(sample.size(), 2u) << "build the windows-package target first";
    ASSERT_EQ(sample.substr(0, 2), "\xFF\xFE") << "UTF-16LE with its byte-order mark";
    std::u16string text;
    // Joins each pair of bytes, low byte first: 3B 00 becomes 0x003B, a semicolon. The casts to
    // unsigned char keep bytes above 0x7F from being sign-extended into the upper half.
    for (std::size_t i = 2; i + 1 < sample.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(sample[i]) |
                                             (static_cast<unsigned char>(sample[i + 1]) << 8)));
    std::string lines = toUtf8(text);
    // The first line feed must come right after a carriage return. A text without line breaks
    // fails too, as npos differs from npos - 1.
    EXPECT_EQ(lines.find("\r\n"), lines.find('\n') - 1);
    WindowsRun run;
    std::string folder;
    // Inside a quoted value of a .reg file a backslash is written twice, so Z:\tmp has to become
    // Z:\\tmp.
    for (const char c : windowsPath(run.folder().path()))
        folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string active;
    int values = 0;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // An unterminated last line is still taken whole; at then moves past the end and the loop
        // stops.
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(at, end - at);
        at = end + 2;
        // A semicolon directly before a quote marks a value that is commented out, and dropping it
        // makes the value active. Other comment lines pass through as they are.
        if (line.rfind(";\"", 0) == 0) {
            line.erase(0, 1);
            ++values;
            if (line.rfind("\"LogFolder\"=", 0) == 0)
                line = "\"LogFolder\"=\"" + folder + "\"";
        }
        active += line + "\r\n";
    }
    EXPECT_EQ(values, 6) << "the folder, the level and its two per-name forms, the size and its per-name form";
    const std::string file = run.folder().file("active.reg");
    writeBytes(file, utf16LeWithMark(fromUtf8(active)));
    clearSettings();
    const ProcessResult imported = runProcess({"reg", "import", windowsPath(file)});
    ASSERT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    const ProcessResult result = run.run({"/LogMode:event"});
    clearSettings();
    ASSERT_EQ(result.exitCode, 1) << result.err;
    const std::string log = readLogText(run.folder().file("ZvWBEMServer.log"));
    // The log being in this folder shows that LogFolder was taken. An Information record in it
    // shows that the level lets warnings through as well, which gives meaning to the missing "is
    // ignored" below.
    EXPECT_NE(log.find("[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[1]   /LogMode:event"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("is ignored"), std::string::npos) << log;
}

// The system allocates the text, and LocalFree must release it after the copy is made. The "?" on
// failure equals no SID, so the comparison in the test fails with a readable text.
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
    // Opened by name while the lock holds the mutex in existence; READ_CONTROL is the right that
    // reading the access list takes.
    HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, L"Global\\ZVTESTMUTEXACCESSLIST");
    ASSERT_NE(mutex, nullptr) << ::GetLastError();
    // This will point into the descriptor's memory, so only the descriptor is freed, and only
    // after the last entry is read.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // A null list would mean full access for everyone, and it could not be read below either.
    ASSERT_NE(dacl, nullptr);
    struct Entry {
        BYTE type;
        std::string sid;
    };
    // These are Guests, Local System, Administrators and Network Service. Order counts: Windows
    // reads the entries from the top, so the refusal of Guests must stand before the entries that
    // allow.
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
        // Only the two inheritance flags are compared; others in the entry do not matter here.
        EXPECT_EQ(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
            << i;
        // Both kinds of entry lay out mask and SID alike.
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // All access, as given or as the system maps it for a mutex.
        EXPECT_TRUE(allowed->Mask == GENERIC_ALL || allowed->Mask == MUTEX_ALL_ACCESS) << std::hex << allowed->Mask;
        // The SID lies inside the entry with a variable length, and SidStart is merely its first
        // four bytes, so its address serves as the SID.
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
    // The wait needs a thread of its own: a mutex lets its owner in again, so a wait on this
    // thread would succeed and prove nothing. A timeout of 0 only asks for the state.
    std::thread waiter([&] { seen = ::WaitForSingleObject(probe, 0); });
    waiter.join();
    EXPECT_EQ(seen, static_cast<DWORD>(WAIT_TIMEOUT)) << "held by this thread now";
    lock.release();
    ::CloseHandle(probe);
}

std::wstring textValue(HKEY key, const wchar_t* name, DWORD& type) {
    wchar_t buffer[512] = {};
    // One character is held back from the call, so the zero-filled buffer stays terminated even
    // when the stored text has no terminator.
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
    // The sum of the error (1), warning (2) and information (4) event types.
    EXPECT_EQ(number, 7u);
    // The size is both input and output, and the call before has overwritten it, so it is set
    // again.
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
        int exitCode = 2;
    };
    // The folder and zlib1.dll show that an existing path is not enough. The misspelt and foreign
    // switches must not be taken for a path, hence their own exit code 3 instead of the default 2.
    const std::vector<Refusal> refusals = {
        {folder, "\"" + folder + "\" is a folder, not the program ZvTarnwick.exe."},
        {folder + "\\zlib1.dll", "\"" + folder + "\\zlib1.dll\" is not the program ZvTarnwick.exe."},
        {folder + "\\missing.exe", "No program at \"" + folder + "\\missing.exe\"."},
        {"/remvoe", "Unknown switch \"/remvoe\"; register-event-source.cmd /? tells the switches.", 3},
        {"--force", "Unknown switch \"--force\"", 3},
    };
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Zv Tarnwick";
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.argument);
        const ProcessResult result = runProcess({"cmd", "/c", script, r.argument});
        EXPECT_EQ(result.exitCode, r.exitCode);
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        HKEY source = nullptr;
        // This holds only if the source was absent before the test too, as the removal in the test
        // above leaves it.
        EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &source), ERROR_FILE_NOT_FOUND);
    }
    for (const char* help : {"/?", "-h", "/HELP"}) {
        SCOPED_TRACE(help);
        const ProcessResult result = runProcess({"cmd", "/c", script, help});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("register-event-source.cmd /remove"), std::string::npos) << result.out;
        // Help goes to the standard output with nothing on the error stream, and the switch must
        // not be looked up as a program path.
        EXPECT_EQ(result.out.find("No program"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
} // namespace zv::test
