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

// The one document in the temporary folder stays, and the console names it
// in the system's own separators.
TEST(FixtureRun, MoveIntoAMissingFolderEndsWithFiveAndKeepsTheDocument) {
    WindowsRun run;
    const ProcessResult result = run.run({"/Config:" + classList(run, {"Fixture_Base"}), "/LogMode:file",
                                          "/Output:" + run.folder().file("missing/out.xml")});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const std::vector<std::string> kept = run.tempFiles();
    ASSERT_EQ(kept.size(), 1u);
    const std::string document = windowsPath(run.tempPath() + kept[0]);
    EXPECT_NE(result.err.find("\nThe document was kept as " + document + "."), std::string::npos) << result.err;
}

} // namespace
} // namespace zv::test
