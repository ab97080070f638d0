// The event-log delivery at the system's calls: Wine's ReportEventW keeps
// nothing, so the calls are recorded through the table the delivery is
// handed and held to what the records must carry; the real functions run
// once too.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/DeliveryFiles.h"
#include "delivery/LogAsEvent.h"
#include "platform/EventLog.h"
#include "settings/DumpConfig.h"
#include "support/Files.h"
#include "support/ScopedTestLog.h"
#include "support/WindowsRun.h"
#include "text/Utf.h"

namespace zv::test {
namespace {

// One call of ReportEventW as recordReport saw it. Strings and data are copied, not pointed to, so
// a test can read them after the delivery has returned.
struct Report {
    WORD type;
    WORD category;
    DWORD eventId;
    bool user;
    std::vector<std::string> strings;
    std::string data;
};

// What one test's calls left behind. A failAt of 0 makes no report fail, because the number it is
// compared with starts at 1.
struct Recorded {
    std::vector<std::pair<std::string, std::string>> registrations;
    std::vector<Report> reports;
    int deregistrations = 0;
    // The report (from 1) that fails, and its error.
    std::size_t failAt = 0;
    DWORD failError = 0;
};

// The recording functions have no parameter for a context, so they reach the fixture's record
// through this pointer. SetUp points it at the current test's record before a delivery can call
// them, and TearDown clears it again.
Recorded* g_recorded = nullptr;
// A made-up handle that is only compared, never used. recordRegister hands it out and the other
// two functions look for it, which shows that the delivery passes on the handle it was given.
HANDLE const kLog = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x5a5a));

// A null pointer becomes the text "(null)", so a missing server or source fails a comparison with
// the expected name instead of crashing the recorder.
std::string utf8(LPCWSTR text) {
    return text == nullptr ? "(null)" : toUtf8(std::u16string(text, text + std::wcslen(text)));
}

HANDLE WINAPI recordRegister(LPCWSTR server, LPCWSTR source) {
    g_recorded->registrations.emplace_back(utf8(server), utf8(source));
    return kLog;
}

BOOL WINAPI recordReport(HANDLE log, WORD type, WORD category, DWORD eventId, PSID user, WORD count, DWORD size,
                         LPCWSTR* strings, LPVOID data) {
    if (log != kLog)
        return FALSE;
    // The number of this call is one more than the reports kept so far. With failAt = 2 the first
    // call sees 1 and is recorded, the second sees 2 and fails. A failed call is not recorded, so
    // later calls would see 2 and fail as well.
    if (g_recorded->reports.size() + 1 == g_recorded->failAt) {
        ::SetLastError(g_recorded->failError);
        return FALSE;
    }
    // The data is taken by its size, not up to a terminator, as the records hold zero bytes.
    Report r{type, category, eventId, user != nullptr, {}, std::string(static_cast<const char*>(data), size)};
    for (WORD i = 0; i < count; ++i)
        r.strings.push_back(utf8(strings[i]));
    g_recorded->reports.push_back(std::move(r));
    return TRUE;
}

BOOL WINAPI recordDeregister(HANDLE log) {
    // A foreign handle adds 100, so a wrong deregistration cannot add up to the single one the
    // tests expect.
    g_recorded->deregistrations += log == kLog ? 1 : 100;
    return TRUE;
}

// Copies the bytes in the machine's own order, which is little-endian on Windows. The caller makes
// sure that four bytes follow `at`.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Each test writes a document, runs LogEvent with the recording table in outside_, then checks
// recorded_ against document_ and settings_.
class EventLogCalls : public ::testing::Test {
protected:
    void SetUp() override {
        g_recorded = &recorded_;
        outside_.eventLog = {&recordRegister, &recordReport, &recordDeregister};
        settings_.TempFileName = folder_.wide("ZvTarnwick-20260102-030405.xml");
        // The three counts differ from each other, so strings delivered in the wrong order are
        // noticed.
        settings_.QueryCount = 5;
        settings_.InstanceCount = 8;
        settings_.PropertyCount = 132;
        settings_.Date = u"01-02-26";
        settings_.Time = u"03:04:05";
    }
    void TearDown() override { g_recorded = nullptr; }

    void writeDocument(const std::string& bytes) {
        // The copy is what the size and the inflated content of the records are compared with
        // later, so this must run before the delivery.
        document_ = bytes;
        writeBytes(toUtf8(settings_.TempFileName), bytes);
    }

    // The records as a reader puts them together: ordered by number, joined, inflated.
    void expectRecordsOfTheDocument(WORD type, DWORD eventId, std::size_t strings) {
        ASSERT_EQ(recorded_.registrations.size(), 1u);
        EXPECT_EQ(recorded_.registrations[0].first, "localhost");
        EXPECT_EQ(recorded_.registrations[0].second, "Zv Tarnwick");
        EXPECT_EQ(recorded_.deregistrations, 1);
        const std::size_t count = recorded_.reports.size();
        // Without a record the loop below would check nothing and pass.
        ASSERT_GT(count, 0u);
        std::string joined;
        for (std::size_t n = 0; n < count; ++n) {
            const Report& r = recorded_.reports[n];
            EXPECT_EQ(r.type, type);
            EXPECT_EQ(r.category, 1);
            EXPECT_EQ(r.eventId, eventId);
            EXPECT_FALSE(r.user);
            // Stops before the indexed checks, which need nine strings and a last one. The callers
            // pass 10 or 11.
            ASSERT_EQ(r.strings.size(), strings);
            EXPECT_EQ(r.strings[0], std::to_string(document_.size()));
            EXPECT_EQ(r.strings[1], std::to_string(settings_.CompressedSize));
            EXPECT_EQ(r.strings[2], "5");
            EXPECT_EQ(r.strings[3], "8");
            EXPECT_EQ(r.strings[4], "132");
            EXPECT_EQ(r.strings[5], std::to_string(count));
            EXPECT_EQ(r.strings[6], std::to_string(n + 1));
            EXPECT_EQ(r.strings[7], "01-02-26");
            EXPECT_EQ(r.strings[8], "03:04:05");
            // The delivery's identifier comes last, the same in all its records.
            EXPECT_EQ(r.strings.back(), toUtf8(settings_.RunId));
            ASSERT_GE(r.data.size(), 40u);
            // Each piece follows a header of 40 bytes: 8 fixed ones, four 32-bit numbers at 8, 12,
            // 16 and 20, and 16 bytes of text at 24. The length 8 is given because the literal
            // contains zero bytes, at which the string would otherwise end.
            EXPECT_EQ(r.data.substr(0, 8), std::string("\x28\x00\x57\x4E\x43\x46\x01\x00", 8));
            EXPECT_EQ(le32(r.data, 8), 51200u);
            EXPECT_EQ(le32(r.data, 12), r.data.size() - 40);
            EXPECT_EQ(le32(r.data, 16), count);
            EXPECT_EQ(le32(r.data, 20), n + 1);
            // Date and time stand side by side without a separator, 8 characters each.
            EXPECT_EQ(r.data.substr(24, 16), "01-02-2603:04:05");
            EXPECT_LE(r.data.size() - 40, 51200u);
            joined += r.data.substr(40);
        }
        // CompressedSize counts the joined pieces without their headers.
        EXPECT_EQ(static_cast<int>(joined.size()), settings_.CompressedSize);
        EXPECT_EQ(inflate(joined, document_.size()), document_);
        EXPECT_TRUE(std::regex_match(toUtf8(settings_.RunId), std::regex("[0-9a-f]{32}"))) << toUtf8(settings_.RunId);
    }

    ScopedTestLog log_;
    ScratchFolder folder_;
    DumpConfig settings_;
    Recorded recorded_;
    std::string document_;
    DeliveryOutside outside_;
};

TEST_F(EventLogCalls, InformationRecordsCarryTheDocumentInPiecesWithNineStringsAndTheRun) {
    // Pseudo-random values compress poorly: several records.
    writeDocument(makeDocument(12000, 7));
    ASSERT_TRUE(LogAsEvent::LogEvent(settings_, outside_)) << toUtf8(settings_.ErrorText);
    EXPECT_GT(recorded_.reports.size(), 1u);
    // Ten strings are the nine common ones and the run identifier.
    expectRecordsOfTheDocument(EVENTLOG_INFORMATION_TYPE, 0x400003E9u, 10);
}

TEST_F(EventLogCalls, WarningRecordsAddTheFailedClassesAsTenthStringBeforeTheRun) {
    writeDocument(makeDocument(40, 3));
    settings_.HadFailures = true;
    // The spaces and the newline at the ends show that the text is passed on untrimmed.
    settings_.FailedClasses = u"  Fixture_NoSuchClass\n";
    ASSERT_TRUE(LogAsEvent::LogEvent(settings_, outside_)) << toUtf8(settings_.ErrorText);
    // A document this small fits one record, so the tenth string can be looked up in the first
    // report.
    ASSERT_EQ(recorded_.reports.size(), 1u);
    expectRecordsOfTheDocument(EVENTLOG_WARNING_TYPE, 0x800003EAu, 11);
    EXPECT_EQ(recorded_.reports[0].strings[9], "  Fixture_NoSuchClass\n");
}

// Two deliveries of one second, as two runs make them: only the last
// string tells their records apart.
TEST_F(EventLogCalls, TwoDeliveriesOfOneSecondHaveIdentifiersOfTheirOwn) {
    writeDocument(makeDocument(12000, 5));
    ASSERT_TRUE(LogAsEvent::LogEvent(settings_, outside_)) << toUtf8(settings_.ErrorText);
    // The copy keeps the date, time and document of the first delivery; only the identifier is
    // replaced.
    DumpConfig second = settings_;
    second.RunId = DumpConfig::NewRunId();
    ASSERT_TRUE(LogAsEvent::LogEvent(second, outside_)) << toUtf8(second.ErrorText);
    const std::size_t records = recorded_.reports.size() / 2;
    ASSERT_GT(records, 1u);
    // Both deliveries carry the same document and must give equally many records. An odd total is
    // caught here: 7 reports give records = 3, and 2 * 3 is not 7.
    ASSERT_EQ(recorded_.reports.size(), 2 * records);
    for (std::size_t n = 0; n < 2 * records; ++n) {
        const Report& r = recorded_.reports[n];
        // The reference is the first record of the same delivery: report 0 for the first half,
        // report `records` for the second.
        const Report& first = recorded_.reports[n < records ? 0 : records];
        EXPECT_EQ(r.strings.back(), first.strings.back()) << "record " << n;
        EXPECT_EQ(std::vector<std::string>(r.strings.begin() + 7, r.strings.begin() + 9),
                  (std::vector<std::string>{"01-02-26", "03:04:05"}));
    }
    EXPECT_EQ(recorded_.reports[0].strings.back(), toUtf8(settings_.RunId));
    EXPECT_EQ(recorded_.reports[records].strings.back(), toUtf8(second.RunId));
    EXPECT_NE(settings_.RunId, second.RunId);

    // As Event Viewer shows them: the program's message table, filled with
    // the strings of the call.
    const std::string program = windowsProgram();
    // Loaded as data, the program is not run; only its resources are needed.
    HMODULE messages = ::LoadLibraryExW(std::wstring(program.begin(), program.end()).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(messages, nullptr) << ::GetLastError();
    for (const std::size_t n : {std::size_t{0}, records}) {
        const Report& r = recorded_.reports[n];
        // All strings are in place before their addresses are taken below. Growing this vector
        // afterwards could move them and leave the arguments dangling.
        std::vector<std::wstring> wide;
        for (const std::string& text : r.strings) {
            const std::u16string u = fromUtf8(text);
            wide.emplace_back(u.begin(), u.end());
        }
        std::vector<DWORD_PTR> arguments;
        for (const std::wstring& w : wide)
            arguments.push_back(reinterpret_cast<DWORD_PTR>(w.c_str()));
        wchar_t* text = nullptr;
        // With ARGUMENT_ARRAY the last parameter is read as an array of pointer-sized values,
        // hence the cast to va_list*. With ALLOCATE_BUFFER the function stores the address of its
        // own buffer in `text`, which LocalFree must release.
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, messages,
            r.eventId, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&text), 0,
            reinterpret_cast<va_list*>(arguments.data()));
        ASSERT_GT(length, 0u) << ::GetLastError();
        const std::wstring shown(text, length);
        ::LocalFree(text);
        EXPECT_NE(shown.find(L"Run identifier: " + wide.back()), std::wstring::npos)
            << std::string(shown.begin(), shown.end());
    }
    ::FreeLibrary(messages);
}

TEST_F(EventLogCalls, AFailedReportKeepsTheRecordsBeforeAndGivesTheSystemsError) {
    writeDocument(makeDocument(12000, 11));
    recorded_.failAt = 2;
    recorded_.failError = ERROR_LOG_FILE_FULL;
    EXPECT_FALSE(LogAsEvent::LogEvent(settings_, outside_));
    // ERROR_LOG_FILE_FULL is 1502, which is 0x5de, shown with eight hexadecimal digits.
    EXPECT_EQ(toUtf8(settings_.ErrorText), "Failed to log event, error=0x000005de.");
    EXPECT_EQ(recorded_.reports.size(), 1u);
    // The source is given back after a failure too, and just once.
    EXPECT_EQ(recorded_.deregistrations, 1);
}

TEST(EventLogSystemCalls, TheSystemsOwnFunctionsTakeARecordThatIsThenFound) {
    platform::EventSource source{platform::EventLogSystem{}};
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", u"delivery"), 0u);
    platform::EventDataBuffer data;
    ASSERT_EQ(data.allocate(44), 0u);
    std::memset(data.data(), 0x2A, 44);
    const std::vector<std::u16string> strings = {u"1", u"2"};
    EXPECT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 0x400003E9u, strings, data, 44), 0u);
    // Taken is found; a record never reported is not.
    std::uint32_t found = 0;
    std::u16string unreadable;
    EXPECT_EQ(source.confirm(2, 1, found, unreadable), 0u);
    EXPECT_EQ(found, 1u);
    // A record that is not there is no error: the call still returns 0, and only the count of 1
    // shows that the second is absent.
    EXPECT_EQ(source.confirm(2, 2, found, unreadable), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(unreadable.empty());
    source.deregister();
}

} // namespace
} // namespace zv::test
