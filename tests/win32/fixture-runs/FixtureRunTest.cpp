// The real ZvTarnwick.exe under Wine against the fixture service behind
// real COM: the same documents as on Linux, and every exit code reached
// through the system's own calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/DocumentText.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/WindowsRun.h"

namespace zv::test {
namespace {

// Starts the built program in a folder of its own for each test and judges it by its exit code,
// its error output and the files it leaves behind. The class names go into a configuration file
// whose path is passed with /Config, and a document that is compared with an expected one first
// has its host name and time stamp replaced. The failure tests each break one step, from the
// options over the class list and the temporary folder to the final move, and expect an exit code
// of its own for it.
constexpr std::string_view kFileNameLine = "<!-- Filename: ";

// The document as the expected ones hold it: the machine's name as HOST and
// the time stamp of the expected documents' run.
std::string comparable(std::string document) {
    document = withoutHostName(std::move(document));
    // The default name has a fixed length: 10 for ZvTarnwick, 1 + 8 + 1 + 6 for the stamp with its
    // hyphens and 4 for .xml make 30. Exactly the name is replaced and the end of the XML comment
    // stays. A document without the line keeps its text here, and the comparison then shows the
    // difference.
    const std::size_t at = document.find(kFileNameLine);
    if (at != std::string::npos)
        document.replace(at + kFileNameLine.size(), 30, "ZvTarnwick-20260102-030405.xml");
    return document;
}

// Writes to one fixed name in the run's folder, so a second call for the same run replaces the
// first list.
std::string classList(const WindowsRun& run, const std::vector<std::string>& classes) {
    std::string text;
    for (const std::string& c : classes)
        text += c + "\r\n";
    writeBytes(run.folder().file("classes.cfg"), text);
    return run.folder().file("classes.cfg");
}

// The name is also the stem of the expected file: fixture-set is compared with fixture-set.xml.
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
    // With a file as target nothing may stay in the temporary folder once the document is in
    // place.
    EXPECT_TRUE(run.tempFiles().empty());
}

// The rows cover a class that does not exist beside ones that do, null values kept instead of left
// out, and one class listed twice in different case, Fixture_Base and fixture_base.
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
    // Neither /LogMode nor /Output is given, so this also pins the event log as the default mode.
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
    // The two messages are expected with nothing between them, as one line of the console.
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
    // Both variables are set because the system looks at TMP first and then at TEMP; with only one
    // of them changed the other could still supply a usable folder.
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
    // The folder "missing" is never created, so the capture itself succeeds and only the move at
    // the end fails.
    const ProcessResult result = run.run({"/Config:" + classList(run, {"Fixture_Base"}), "/LogMode:file",
                                          "/Output:" + run.folder().file("missing/out.xml")});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const std::vector<std::string> kept = run.tempFiles();
    // Has to be an ASSERT, since kept[0] is read next. The path is then joined without a
    // separator, so tempPath must end in one.
    ASSERT_EQ(kept.size(), 1u);
    const std::string document = windowsPath(run.tempPath() + kept[0]);
    EXPECT_NE(result.err.find("\nThe document was kept as " + document + "."), std::string::npos) << result.err;
}

// The time stamp of the local time `seconds` from now, as default names
// carry it.
std::string stampFromNow(int seconds) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    FILETIME time{};
    ::SystemTimeToFileTime(&now, &time);
    // A FILETIME comes in two 32-bit halves; the union adds to them as one 64-bit number, so a
    // carry out of the low half is not lost. A second is 10,000,000 ticks of 100 ns. The way
    // through ticks also rolls over minutes and days: 23:59:50 plus 15 seconds becomes 00:00:05 of
    // the next day.
    ULARGE_INTEGER ticks{};
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    ticks.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME then{};
    ::FileTimeToSystemTime(&time, &then);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", then.wYear, then.wMonth, then.wDay, then.wHour,
                  then.wMinute, then.wSecond);
    return stamp;
}

// Runs without an Output option share the default name of their second:
// an earlier document there stays, and each run writes a numbered name of
// its own, says which, and keeps the plain name in the document.
TEST(FixtureRun, RunsOfOneSecondWithoutOutputReplaceNoDocument) {
    WindowsRun run;
    const std::string bin = run.folder().file("bin");
    // The program runs from a copy because its default documents are looked for beside it, and the
    // build folder should not collect them. The loader searches the program's own folder first, so
    // the library is copied along.
    std::filesystem::create_directory(bin);
    const std::filesystem::path program(ZV_PROGRAM_PATH);
    std::filesystem::copy_file(program, bin + "/ZvTarnwick.exe");
    std::filesystem::copy_file(program.parent_path() / "zlib1.dll", bin + "/zlib1.dll");
    std::vector<std::string> earlier;
    // The second in which the runs will start is not known yet, so earlier documents are put under
    // stamps up to 29 seconds ahead of the clock.
    for (int s = 0; s < 30; ++s) {
        earlier.push_back(bin + "/ZvTarnwick-" + stampFromNow(s) + ".xml");
        writeBytes(earlier.back(), "an earlier document");
    }
    const std::string list = classList(run, {"Fixture_Base"});
    // Each thread fills an element of its own, and both are joined before the results are read, so
    // no lock is needed.
    ProcessResult results[2];
    {
        std::vector<std::thread> runs;
        for (ProcessResult& r : results)
            runs.emplace_back([&] { r = run.runProgram(windowsPath(bin + "/ZvTarnwick.exe"), {"/Config:" + list, "/LogMode:file"}); });
        for (std::thread& t : runs)
            t.join();
    }
    // Group 1 is the file name, group 2 the stamp and group 3 the number:
    // ZvTarnwick-20260102-030405-2.xml gives 20260102-030405 and 2.
    static const std::regex saved(R"(Saved to file, file=.*\\(ZvTarnwick-([0-9]{8}-[0-9]{6})-([0-9]+)\.xml)\.$)");
    std::set<std::string> names;
    for (const ProcessResult& r : results) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, saved)) << r.err;
        EXPECT_GE(std::stoi(m[3].str()), 2);
        // A set drops duplicates, so a size of 2 after the loop proves that the two runs wrote
        // different files.
        names.insert(m[1].str());
        const std::string document = readBytes(bin + "/" + m[1].str());
        EXPECT_TRUE(document.ends_with("</CIM>\r\n")) << m[1].str();
        EXPECT_NE(document.find("<!-- Filename: ZvTarnwick-" + m[2].str() + ".xml -->\r\n"), std::string::npos);
        EXPECT_NE(document.find("<INSTANCE CLASSNAME=\"Fixture_Base\">"), std::string::npos);
    }
    EXPECT_EQ(names.size(), 2u) << "each run names a document of its own";
    for (const std::string& e : earlier)
        EXPECT_EQ(readBytes(e), "an earlier document") << e;
    EXPECT_TRUE(run.tempFiles().empty());
}

} // namespace
} // namespace zv::test
