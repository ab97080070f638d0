#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/Entry.h"
#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/ProgramRun.h"
#include "support/ScopedTestLog.h"
#include "support/StderrCapture.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::ProcessResult;
using test::ProgramSandbox;

const std::string kBanner = "ZvTarnwick.exe - Zv Tarnwick utility\n"
                            "Copyright (c) 2026 The ZvTarnwick developers. All rights reserved.\n"
                            "\n";

const std::string kUsage = "Options:\n"
                           "\t/Config:<config file>       (default) 'ZvTarnwick.cfg'\n"
                           "\t/IgnoreNull:Yes|No          (default) ignore null properties\n"
                           "\t/LogMode:file|eventlog|both (default) 'eventlog'\n"
                           "\t/Output:<output filename>   (default) 'ZvTarnwick-yyyymmdd-hhmmss.xml'\n"
                           "\t    * /Output is effective when selecting 'file' or 'both' for /LogMode.\n";

std::string summary(const std::string& configFile, const std::string& mode = "eventlog",
                    const std::string& target = "") {
    std::string s = "Namespace=root\\ZVX, ServerName=localhost\nLogMode=" + mode +
                    ", IgnoreNull=yes\nConfigFileName=" + configFile + "\n";
    if (!target.empty())
        s += "TargetFileName=" + target + "\n";
    return s;
}

std::vector<std::string> logLines(const ProgramSandbox& sandbox) {
    std::vector<std::string> lines;
    for (const test::LogRecord& r : test::parseLogRecords(test::readUtf16Le(sandbox.logPath())))
        lines.push_back(toUtf8(r.withoutStamp()));
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

TEST(EntryEndToEnd, RejectedOptionPrintsBannerMessageAndUsage) {
    ProgramSandbox sandbox;
    const ProcessResult r = sandbox.run({"/LogMode:file", "/x%s%d:1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + "Error to unsupported command line option, option=/x%s%d:1.\n\n" + kUsage);
    const std::vector<std::string> log = logLines(sandbox);
    EXPECT_TRUE(contains(log, "[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[2]   /x%s%d:1"));
    EXPECT_TRUE(contains(log, "[Error] ZvTarnwick.exe!DumpConfig::Config| Error to unsupported command line "
                              "option, option=/x%s%d:1."));
}

TEST(EntryEndToEnd, HelpOptionIsRejectedWithUsage) {
    ProgramSandbox sandbox;
    const ProcessResult r = sandbox.run({"/?"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + "Error to unsupported command line option, option=/?.\n\n" + kUsage);
}

TEST(EntryEndToEnd, PasswordNeverReachesConsoleOrLog) {
    ProgramSandbox sandbox;
    const ProcessResult r = sandbox.run({"/Password:Secret42"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kBanner + "Error to unsupported command line option, option=/password:????????.\n\n" + kUsage);
    const std::string logBytes = test::readBytes(sandbox.logPath());
    ASSERT_FALSE(logBytes.empty());
    EXPECT_EQ(toUtf8(test::readUtf16Le(sandbox.logPath())).find("Secret42"), std::string::npos);
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[1]   "
                                            "/password:????????"));
}

TEST(EntryEndToEnd, MissingClassListEndsWithCodeTwo) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("missing.cfg");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:both", "/Output:out.xml"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + summary(list, "both", "out.xml") + "File open error, file=" + list + ".\n");
    EXPECT_TRUE(contains(logLines(sandbox), "[Error] ZvTarnwick.exe!DumpConfig::GetList| File open error, file=" +
                                                list + "."));
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder().file("out.xml")));
}

TEST(EntryEndToEnd, ClassListWithoutNamesPrintsAnEmptyLine) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("empty.cfg");
    test::writeBytes(list, "# nothing here\r\n\r\n   \n");
    const ProcessResult r = sandbox.run({"-config:" + list});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + summary(list) + "\n");
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!DumpConfig::GetList| Parsed Config file, "
                                            "count=0."));
}

TEST(EntryEndToEnd, RunPastTheClassListDoesNotClaimSuccess) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "Win32_BIOS\n");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:file", "/Output:out.xml"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + summary(list, "file", "out.xml") + "Failed to connect, error=0x80004001.\n");
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.tempPath())) << "no temporary document left behind";
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder().file("out.xml")));
}

TEST(EntryEndToEnd, DefaultClassListLiesNextToTheProgram) {
    const std::string expected = std::filesystem::path(test::programPath()).parent_path().string() + "/ZvTarnwick.cfg";
    if (std::filesystem::exists(expected))
        GTEST_SKIP() << expected << " exists in the build tree";
    ProgramSandbox sandbox;
    const ProcessResult r = sandbox.run({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, kBanner + summary(expected) + "File open error, file=" + expected + ".\n");
}

// The same run driven in-process, as later tests of the whole sequence do;
// under LeakSanitizer this also shows that the settings abandoned by a
// failed run stay reachable.
struct InProcessCase {
    const char* name;
    std::vector<std::u16string> arguments;
    int exitCode;
};

TEST(EntryInProcess, ReturnsTheExitCodeOfTheFailedStep) {
    test::ScopedTestLog log;
    const std::string list = log.folder().file("list.cfg");
    test::writeBytes(list, "Win32_BIOS\n");
    const std::u16string config = u"/Config:" + fromUtf8(list);
    const std::u16string missing = u"/Config:" + log.folder().wide("missing.cfg");
    const InProcessCase cases[] = {
        {"rejected", {u"/bogus"}, 1},
        {"missing list", {missing}, 2},
        {"past the list", {config}, 3},
    };
    for (const InProcessCase& c : cases) {
        std::vector<const char16_t*> argv{u"ZvTarnwick"};
        for (const std::u16string& a : c.arguments)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        test::StderrCapture console;
        EXPECT_EQ(RunTarnwick(static_cast<int>(argv.size() - 1), argv.data()), c.exitCode) << c.name;
        EXPECT_EQ(console.text().substr(0, kBanner.size()), kBanner) << c.name;
    }
}

} // namespace
} // namespace zv
