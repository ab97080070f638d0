// The real ZvTarnwick.exe under Wine against the fixture service behind
// real COM: the same documents as on Linux, and every exit code reached
// through the system's own calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "capture/DocumentText.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/WindowsRun.h"

namespace zv::test {
namespace {

constexpr std::string_view kFileNameLine = "<!-- Filename: ";

// The document as the expected ones hold it: the machine's name as HOST and
// the time stamp of the expected documents' run.
std::string comparable(std::string document) {
    document = withoutHostName(std::move(document));
    const std::size_t at = document.find(kFileNameLine);
    if (at != std::string::npos)
        document.replace(at + kFileNameLine.size(), 30, "ZvTarnwick-20260102-030405.xml");
    return document;
}

std::string classList(const WindowsRun& run, const std::vector<std::string>& classes) {
    std::string text;
    for (const std::string& c : classes)
        text += c + "\r\n";
    writeBytes(run.folder().file("classes.cfg"), text);
    return run.folder().file("classes.cfg");
}

struct ExpectedDocument {
    const char* name;
    std::vector<std::string> classes;
    bool ignoreNull;
};

void PrintTo(const ExpectedDocument& c, std::ostream* os) {
    *os << c.name;
}

class FixtureDocument : public ::testing::TestWithParam<ExpectedDocument> {};

TEST_P(FixtureDocument, IsTheLinuxDocumentByteForByte) {
    const ExpectedDocument& c = GetParam();
    WindowsRun run;
    const std::string target = run.folder().file("out.xml");
    const ProcessResult result = run.run({"/Config:" + classList(run, c.classes), "/LogMode:file",
                                          "/Output:" + target, c.ignoreNull ? "/IgnoreNull:Yes" : "/IgnoreNull:No"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(comparable(readBytes(target)), readBytes(expectedPath(std::string(c.name) + ".xml")));
    EXPECT_TRUE(run.tempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FixtureDocument,
    ::testing::Values(
        ExpectedDocument{"fixture-set",
                         {"Fixture_AllTypes", "Fixture_Base", "Fixture_Empty", "Fixture_Unprovided", "Fixture_Generated",
                          "Fixture_NoSuchClass"},
                         true},
        ExpectedDocument{"all-types-nulls-kept", {"Fixture_AllTypes"}, false},
        ExpectedDocument{"hierarchy-twice", {"Fixture_Base", "Fixture_Generated", "fixture_base"}, true}),
    FileCaseName());

TEST(FixtureRun, EventLogModeWritesThroughTheSystemsEventLogAndRemovesTheDocument) {
    WindowsRun run;
    const ProcessResult result = run.run({"/Config:" + classList(run, {"Fixture_Base"})});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Saved to 'Zv Tarnwick' event log."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Compressed size from "), std::string::npos);
    EXPECT_TRUE(run.tempFiles().empty());
}

TEST(FixtureRun, BothModesLineFollowsTheEventLogLine) {
    WindowsRun run;
    const std::string target = run.folder().file("both.xml");
    const ProcessResult result =
        run.run({"/Config:" + classList(run, {"Fixture_Leaf"}), "/LogMode:both", "/Output:" + target});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Saved to 'Zv Tarnwick' event log.Saved to file, file=" + target + "."),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(FixtureRun, RejectedOptionEndsWithOneAndTheUsage) {
    WindowsRun run;
    const ProcessResult result = run.run({"/LogMode:event"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Error to unsupported command line option, option=/LogMode:event."), std::string::npos);
    EXPECT_NE(result.err.find("Options:\n"), std::string::npos);
    EXPECT_EQ(result.out, "");
}

TEST(FixtureRun, MissingClassListEndsWithTwo) {
    WindowsRun run;
    const std::string missing = run.folder().file("none.cfg");
    const ProcessResult result = run.run({"/Config:" + missing});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("File open error, file=" + missing + "."), std::string::npos) << result.err;
}

TEST(FixtureRun, TemporaryFolderThatCannotHoldTheDocumentEndsWithThree) {
    WindowsRun run;
    run.options.environment = {{"TMP", run.folder().file("no-such-folder")}, {"TEMP", run.folder().file("no-such-folder")}};
    const ProcessResult result = run.run({"/Config:" + classList(run, {"Fixture_Base"}), "/LogMode:file",
                                          "/Output:" + run.folder().file("x.xml")});
    EXPECT_EQ(result.exitCode, 3);
    // ERROR_PATH_NOT_FOUND from CreateFileW.
    EXPECT_NE(result.err.find("Failed to capture, error=0x00000003."), std::string::npos) << result.err;
}

// Another process reads the document, sharing reading and writing: the
// capture can still write it, but the delivery opens it without sharing,
// which the system refuses. (A missing zlib1.dll cannot be had under Wine:
// its own user32.dll loads Wine's zlib1.dll into every process.)
TEST(FixtureRun, DocumentHeldOpenByAnotherEndsTheDeliveryWithFour) {
    WindowsRun run;
    std::vector<HANDLE> held;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    FILETIME stamp{};
    ::SystemTimeToFileTime(&now, &stamp);
    for (int second = 0; second < 6; ++second) {
        ULARGE_INTEGER t{{stamp.dwLowDateTime, stamp.dwHighDateTime}};
        t.QuadPart += static_cast<ULONGLONG>(second) * 10000000ull;
        const FILETIME later{t.LowPart, t.HighPart};
        SYSTEMTIME at{};
        ::FileTimeToSystemTime(&later, &at);
        wchar_t name[64];
        std::swprintf(name, 64, L"ZvTarnwick-%04u%02u%02u-%02u%02u%02u.xml", at.wYear, at.wMonth, at.wDay, at.wHour,
                      at.wMinute, at.wSecond);
        const std::filesystem::path path = std::filesystem::path(run.tempPath()) / name;
        held.push_back(::CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_NEW, 0, nullptr));
    }
    const ProcessResult result = run.run({"/Config:" + classList(run, {"Fixture_Base"})});
    for (HANDLE h : held)
        ::CloseHandle(h);
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("Failed to open, file="), std::string::npos) << result.err;
}

TEST(FixtureRun, MoveIntoAMissingFolderEndsWithFiveAndKeepsTheDocument) {
    WindowsRun run;
    const ProcessResult result = run.run({"/Config:" + classList(run, {"Fixture_Base"}), "/LogMode:file",
                                          "/Output:" + run.folder().file("missing/out.xml")});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_EQ(run.tempFiles().size(), 1u);
}

} // namespace
} // namespace zv::test
