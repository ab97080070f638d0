/*
 * Runs DumpConfig::Config over a table of command lines and checks everything it leaves behind:
 * the fields, the summary on stderr and the log records in order. The default file names hold the
 * time of the run and a random part, so they cannot be written into the table. The test instead
 * reads the stamp out of OutputFileName and requires the other names, the date and the time to
 * agree with it. Two further tests look at an object before Config is called and at many runs in
 * quick succession.
 */
#include <algorithm>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/System.h"
#include "settings/DumpConfig.h"
#include "support/CaseName.h"
#include "support/LogRecords.h"
#include "support/ScopedTestLog.h"
#include "support/StderrCapture.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::LogRecord;
using test::parseLogRecords;
using test::ScopedTestLog;
using test::StderrCapture;

// A null pointer rather than an empty string, so the checks can choose between a fixed text and a
// value worked out during the test.
constexpr const char16_t* kDefault = nullptr;

// The cases use designated initializers, which must follow the order of these fields. A field left
// out keeps its initializer here, which is what Config must give when the option is absent.
struct CommandLineCase {
    const char* name;
    // The program name is added by the test, so index 0 here is argv[1].
    std::vector<std::u16string> arguments; // argv[1] on
    bool accepted;
    // When accepted: the fields; kDefault stands for the derived default.
    const char16_t* configFileName = kDefault;
    // Checked even in eventlog mode, where the summary does not show it.
    const char16_t* targetFileName = kDefault;
    bool ignoreNull = true;
    // Lower case whatever was typed: Both is expected as both.
    const char16_t* logMode = u"eventlog";
    // Unlike the log mode, this keeps the case it was typed in.
    const char16_t* nameSpace = u"root\\ZVX";
    // When rejected: the argument the message names.
    const char16_t* rejected = nullptr;
    // What the argument records show for argv[1] on; empty: as typed.
    std::vector<std::u16string> logged = {};
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

// Keeps the last separator, so a file name can be appended directly: /opt/zv/tests gives /opt/zv/.
// Without a separator, npos + 1 wraps to 0 and the result is empty.
std::u16string programFolder() {
    const std::u16string path = platform::programPath();
    return path.substr(0, path.find_last_of(u"/\\") + 1);
}

class DumpConfigTest : public ::testing::TestWithParam<CommandLineCase> {};

// The steps before the branch hold for accepted and rejected lines alike: both folders are set and
// each argument is logged. The expected records are gathered in the order Config must write them
// and compared once, at the end.
TEST_P(DumpConfigTest, ParsesTheCommandLine) {
    const CommandLineCase& c = GetParam();
    ScopedTestLog log(LOG_LEVEL_VERBOSE);
    // Holds pointers into the case's own strings, which outlive the call.
    std::vector<const char16_t*> argv{u"ZvTarnwick"};
    for (const std::u16string& a : c.arguments)
        argv.push_back(a.c_str());
    // The closing null is in the array but not in argc: two options make four entries and an argc
    // of 3.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);

    DumpConfig settings;
    // Starts after the setup and is read right after Config, so the text holds only what Config
    // printed.
    StderrCapture console;
    const bool accepted = settings.Config(argc, argv.data());
    const std::string consoleText = console.text();
    // Stops the test on a mismatch, since the branch below is chosen by what the case expects and
    // would check the wrong set of fields.
    ASSERT_EQ(accepted, c.accepted) << toUtf8(settings.ErrorText);

    const std::u16string work = programFolder();
    // Taken from where the running program lies, not from argv[0], which has no folder here.
    EXPECT_EQ(settings.WorkDirectory, work);
    EXPECT_EQ(settings.TempDirectory, platform::tempDirectory());

    std::vector<std::u16string> expected{u"[Verbose] ZvTarnwick.exe!DumpConfig::Config| Command-line (" +
                                         fromUtf8(std::to_string(argc)) + u")"};
    // The program name is logged too, as argv[0].
    for (int i = 0; i < argc; ++i) {
        std::u16string shown = argv[static_cast<std::size_t>(i)];
        // The list has no entry for argv[0], hence the shift by one: argv[2] is shown as
        // logged[1]. When it is not empty it needs an entry for each argument, including those
        // shown as typed.
        if (i > 0 && !c.logged.empty())
            shown = c.logged[static_cast<std::size_t>(i - 1)];
        expected.push_back(u"[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[" +
                           fromUtf8(std::to_string(i)) + u"]   " + shown);
    }

    if (!c.accepted) {
        // A rejected case must set this pointer, even for an empty argument, because a string
        // cannot be built from null.
        const std::u16string message =
            u"Error to unsupported command line option, option=" + std::u16string(c.rejected) + u".";
        EXPECT_EQ(settings.ErrorText, message);
        // The last record of a rejected line: none of the settings records may follow it.
        expected.push_back(u"[Error] ZvTarnwick.exe!DumpConfig::Config| " + message);
        EXPECT_EQ(consoleText, "") << "the entry prints the message, not Config";
        // The names and the stamp stay empty after a rejection, so no half-made set of them is
        // left.
        EXPECT_EQ(settings.TempFileName, u"");
        EXPECT_EQ(settings.OutputFileName, u"");
        EXPECT_EQ(settings.Date, u"");
        EXPECT_EQ(settings.Time, u"");
    } else {
        EXPECT_EQ(settings.ErrorText, u"");
        // Only the default is placed in the work directory; a given name stays as typed, so
        // list.cfg gets no folder in front.
        EXPECT_EQ(settings.ConfigFileName, c.configFileName ? c.configFileName : work + u"ZvTarnwick.cfg");
        EXPECT_EQ(settings.IgnoreNull, c.ignoreNull);
        EXPECT_EQ(settings.LogMode, c.logMode);
        EXPECT_EQ(settings.Namespace, c.nameSpace);

        // The match results point into this string, so it must be a named variable that lives as
        // long as they are used. The groups are year, month, day, hour, minute and second.
        const std::string output = toUtf8(settings.OutputFileName);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(output, m, std::regex(R"(ZvTarnwick-(\d{4})(\d\d)(\d\d)-(\d\d)(\d\d)(\d\d)\.xml)")))
            << output;
        // Keeps the extension: ZvTarnwick-20240229-235959.xml gives -20240229-235959.xml. The last
        // four characters are cut off where the random part has to come before .xml.
        const std::u16string stamp = settings.OutputFileName.substr(std::u16string_view(u"ZvTarnwick").size());
        // The document file: the same stamp, then an unguessable part.
        const std::u16string tempPrefix = settings.TempDirectory + u"ZvTarnwick" + stamp.substr(0, stamp.size() - 4);
        // An assertion, because the substr below throws if the name is shorter than the prefix.
        ASSERT_TRUE(settings.TempFileName.starts_with(tempPrefix)) << toUtf8(settings.TempFileName);
        EXPECT_TRUE(std::regex_match(toUtf8(settings.TempFileName.substr(tempPrefix.size())),
                                     std::regex(R"(-[0-9a-z]{10}\.xml)")))
            << toUtf8(settings.TempFileName);
        // A name found taken is drawn again: the same stamp, a new part.
        const std::u16string another = settings.AnotherTempFileName();
        // The call must also leave TempFileName as it was: the expected records below use the
        // field and are compared with what Config logged earlier.
        EXPECT_TRUE(another.starts_with(tempPrefix) && another != settings.TempFileName) << toUtf8(another);
        EXPECT_TRUE(std::regex_match(toUtf8(another.substr(tempPrefix.size())), std::regex(R"(-[0-9a-z]{10}\.xml)")))
            << toUtf8(another);
        EXPECT_TRUE(std::regex_match(toUtf8(settings.RunId), std::regex("[0-9a-f]{32}"))) << toUtf8(settings.RunId);
        // The default target lies in the work directory and the document file in the temporary
        // one, but both carry the same stamp.
        EXPECT_EQ(settings.TargetFileName, c.targetFileName ? c.targetFileName : work + u"ZvTarnwick" + stamp);
        // Month, day and a year of two digits: 20240229 becomes 02-29-24, and 235959 becomes
        // 23:59:59 on the next line.
        EXPECT_EQ(toUtf8(settings.Date), m[2].str() + "-" + m[3].str() + "-" + m[1].str().substr(2));
        EXPECT_EQ(toUtf8(settings.Time), m[4].str() + ":" + m[5].str() + ":" + m[6].str());

        const std::u16string yesNo = settings.IgnoreNull ? u"yes" : u"no";
        const std::u16string prefix = u"[Information] ZvTarnwick.exe!DumpConfig::Config| ";
        // The settings fill three records in a fixed order, after those of the arguments.
        expected.push_back(prefix + u"Namespace=" + c.nameSpace + u", ServerName=localhost, LogMode=" + settings.LogMode +
                           u", IgnoreNull=" + yesNo + u".");
        expected.push_back(prefix + u"WorkDirectory=" + work + u", ConfigFileName=" + settings.ConfigFileName + u".");
        expected.push_back(prefix + u"TargetFileName=" + settings.TargetFileName + u", TempFileName=" +
                           settings.TempFileName + u".");

        // The console gets much the same settings in lines of its own, without the log's prefix,
        // the work directory or the document file.
        std::u16string summary = u"Namespace=" + std::u16string(c.nameSpace) + u", ServerName=localhost\nLogMode=" +
                                 settings.LogMode +
                                 u", IgnoreNull=" + yesNo + u"\nConfigFileName=" + settings.ConfigFileName + u"\n";
        // In eventlog mode the target is set and logged but not shown here, even when /Output was
        // given.
        if (settings.LogMode != u"eventlog")
            summary += u"TargetFileName=" + settings.TargetFileName + u"\n";
        EXPECT_EQ(consoleText, toUtf8(summary));
    }

    std::vector<std::u16string> records;
    for (const LogRecord& r : parseLogRecords(log.text()))
        records.push_back(r.withoutStamp());
    // Compares whole lists, so a record that is missing, extra or out of order fails as well.
    EXPECT_EQ(records, expected);
}

// An option starts with / or -, its name matches in any case, and the first colon ends the name,
// so C:\lists\a.cfg keeps its own colon. A later option replaces an earlier one, and an empty
// value brings the default back: /Config:a.cfg followed by /CONFIG: ends at the default file. The
// first argument that does not fit is the one named, so /Server:x hides /Bogus. An argument with
// password anywhere in it is logged as a fixed text, even when accepted, while the field keeps the
// real value.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DumpConfigTest,
    ::testing::Values(
        CommandLineCase{.name = "NoArguments", .arguments = {}, .accepted = true},
        CommandLineCase{.name = "DashPrefixAnyCase",
                        .arguments = {u"-LOGMODE:Both"},
                        .accepted = true,
                        .logMode = u"both"},
        CommandLineCase{.name = "LogModeFile", .arguments = {u"/LogMode:FILE"}, .accepted = true, .logMode = u"file"},
        CommandLineCase{.name = "LogModeEventlogExplicit", .arguments = {u"/logmode:EventLog"}, .accepted = true},
        CommandLineCase{.name = "LogModeWordPrefixRejected",
                        .arguments = {u"/logmode:event"},
                        .accepted = false,
                        .rejected = u"/logmode:event"},
        CommandLineCase{.name = "NamespaceAnyCaseKeptAsTyped",
                        .arguments = {u"/NAMESPACE:root\\cimv2"},
                        .accepted = true,
                        .nameSpace = u"root\\cimv2"},
        CommandLineCase{.name = "LaterEmptyNamespaceIsTheDefault",
                        .arguments = {u"/Namespace:root\\cimv2", u"-namespace:"},
                        .accepted = true},
        CommandLineCase{.name = "IgnoreNullNo", .arguments = {u"/IgnoreNull:NO"}, .accepted = true, .ignoreNull = false},
        CommandLineCase{.name = "IgnoreNullYesAfterNo",
                        .arguments = {u"/IgnoreNull:no", u"/ignorenull:Yes"},
                        .accepted = true,
                        .ignoreNull = true},
        CommandLineCase{.name = "IgnoreNullFalseRejected",
                        .arguments = {u"/IgnoreNull:false"},
                        .accepted = false,
                        .rejected = u"/IgnoreNull:false"},
        CommandLineCase{.name = "OnlyTheFirstColonSeparates",
                        .arguments = {u"/Config:C:\\lists\\a.cfg"},
                        .accepted = true,
                        .configFileName = u"C:\\lists\\a.cfg"},
        CommandLineCase{.name = "EqualsSignRejected",
                        .arguments = {u"/Output=x.xml"},
                        .accepted = false,
                        .rejected = u"/Output=x.xml"},
        CommandLineCase{.name = "NoColonRejected", .arguments = {u"/Config"}, .accepted = false, .rejected = u"/Config"},
        CommandLineCase{.name = "EmptyConfigIsTheDefault", .arguments = {u"/Config:"}, .accepted = true},
        CommandLineCase{.name = "LaterEmptyConfigFallsBack",
                        .arguments = {u"/Config:a.cfg", u"/CONFIG:"},
                        .accepted = true},
        CommandLineCase{.name = "EmptyOutputIsTheDefault",
                        .arguments = {u"/Output:", u"/LogMode:both"},
                        .accepted = true,
                        .logMode = u"both"},
        CommandLineCase{.name = "RelativeOutputKeptAsGiven",
                        .arguments = {u"/LogMode:file", u"/Output:out/x.xml"},
                        .accepted = true,
                        .targetFileName = u"out/x.xml",
                        .logMode = u"file"},
        CommandLineCase{.name = "OutputInEventlogModeStillSet",
                        .arguments = {u"-output:a:b.xml"},
                        .accepted = true,
                        .targetFileName = u"a:b.xml"},
        CommandLineCase{.name = "LaterOptionOverrides",
                        .arguments = {u"/LogMode:file", u"/LogMode:both"},
                        .accepted = true,
                        .logMode = u"both"},
        CommandLineCase{.name = "AllFourOptions",
                        .arguments = {u"/Config:list.cfg", u"/Output:o.xml", u"/IgnoreNull:no", u"/LogMode:both"},
                        .accepted = true,
                        .configFileName = u"list.cfg",
                        .targetFileName = u"o.xml",
                        .ignoreNull = false,
                        .logMode = u"both"},
        CommandLineCase{.name = "FirstInvalidIsNamed",
                        .arguments = {u"/LogMode:file", u"/Server:x", u"/Bogus"},
                        .accepted = false,
                        .rejected = u"/Server:x"},
        CommandLineCase{.name = "HelpIsJustUnsupported", .arguments = {u"/?"}, .accepted = false, .rejected = u"/?"},
        CommandLineCase{.name = "EmptyArgumentRejected", .arguments = {u""}, .accepted = false, .rejected = u""},
        CommandLineCase{.name = "PrefixOnlyInFirstPosition",
                        .arguments = {u"x/LogMode:file"},
                        .accepted = false,
                        .rejected = u"x/LogMode:file"},
        CommandLineCase{.name = "NoPrefixRejected",
                        .arguments = {u"LogMode:file"},
                        .accepted = false,
                        .rejected = u"LogMode:file"},
        CommandLineCase{.name = "PasswordMaskedInRecordAndMessage",
                        .arguments = {u"/Password:x"},
                        .accepted = false,
                        .rejected = u"/password:????????",
                        .logged = {u"/password:????????"}},
        CommandLineCase{.name = "PasswordAnywhereAnyCaseMasked",
                        .arguments = {u"/LogMode:file", u"-xPaSsWoRdy:1"},
                        .accepted = false,
                        .rejected = u"/password:????????",
                        .logged = {u"/LogMode:file", u"/password:????????"}},
        CommandLineCase{.name = "AcceptedPasswordWordMaskedInRecordOnly",
                        .arguments = {u"/Config:mypassword.cfg"},
                        .accepted = true,
                        .configFileName = u"mypassword.cfg",
                        .logged = {u"/password:????????"}},
        CommandLineCase{.name = "PercentKeptInRejection",
                        .arguments = {u"/x%d%s:%n"},
                        .accepted = false,
                        .rejected = u"/x%d%s:%n"},
        CommandLineCase{.name = "PercentKeptInValue",
                        .arguments = {u"/Config:100%s%%.cfg"},
                        .accepted = true,
                        .configFileName = u"100%s%%.cfg"},
        CommandLineCase{.name = "NonAsciiValue",
                        .arguments = {u"/Config:Gr\u00f6\u00dfe-\u20ac.cfg"},
                        .accepted = true,
                        .configFileName = u"Gr\u00f6\u00dfe-\u20ac.cfg"}),
    test::CaseName());

// Config is not called, so these values come from construction alone. The derived names are left
// out, as they need a run.
TEST(DumpConfigDefaults, HoldTheFixedNames) {
    const DumpConfig settings;
    EXPECT_EQ(settings.DefaultConfigFileName, u"ZvTarnwick.cfg");
    EXPECT_EQ(settings.ServerName, u"localhost");
    EXPECT_EQ(settings.Namespace, u"root\\ZVX");
    EXPECT_EQ(settings.ApplicationName, u"ZvTarnwick");
    EXPECT_TRUE(settings.IgnoreNull);
    EXPECT_EQ(settings.LogMode, u"eventlog");
}

// Runs of one second share the target name and the document's name stamp,
// but never the document file or the run's identity.
TEST(DumpConfigRuns, OfTheSameSecondHaveTheirOwnDocumentAndIdentity) {
    std::vector<std::u16string> temps;
    std::vector<std::u16string> ids;
    // Twenty runs in a tight loop will mostly fall within one second, where the stamp cannot tell
    // them apart and only the random part can.
    for (int i = 0; i < 20; ++i) {
        DumpConfig settings;
        // Keeps the summary of each run out of the test's own output.
        StderrCapture console;
        // The 3 passed below leaves out the closing null.
        const std::vector<const char16_t*> argv{u"ZvTarnwick", u"/LogMode:file", u"/Output:shared.xml", nullptr};
        ASSERT_TRUE(settings.Config(3, argv.data()));
        // A given output is used as it stands, with no stamp added, so all runs share it.
        EXPECT_EQ(settings.TargetFileName, u"shared.xml");
        temps.push_back(settings.TempFileName);
        ids.push_back(settings.RunId);
    }
    // Sorting puts equal names side by side, so adjacent_find returning the end proves that no two
    // of the twenty are equal.
    std::sort(temps.begin(), temps.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(temps.begin(), temps.end()), temps.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

} // namespace
} // namespace zv
