/*
 * Starts the built program as a separate process inside a sandbox folder and checks its exit code,
 * its console text, its log records and the files it leaves. A typical test writes a class list,
 * runs the program with options that point at it, and compares standard error with text joined
 * from the banner, the settings summary and the messages expected after them. The log is read back
 * only once the run has ended. The exit codes name the step that failed: 1 for the options, 2 for
 * the class list, 3 for the connection or the capture, 4 for the event log. The last test calls
 * the entry function directly, within the test's own process.
 */
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/Entry.h"
#include "support/ScopedService.h"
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

// The banner opens the console text even of rejected runs, and it goes to standard error. Several
// tests compare the whole text for equality, so a change to one character here has to match the
// program's.
const std::string kBanner = "ZvTarnwick.exe - Zv Tarnwick utility\n"
                            "Copyright (c) 2026 The ZvTarnwick developers. All rights reserved.\n"
                            "\n";

// Printed only after a rejected option, following the message and an empty line. The doubled
// backslash is C++ spelling; the console shows a single one.
const std::string kUsage = "Options:\n"
                           "\t/Config:<config file>       (default) 'ZvTarnwick.cfg'\n"
                           "\t/IgnoreNull:Yes|No          (default) ignore null properties\n"
                           "\t/LogMode:file|eventlog|both (default) 'eventlog'\n"
                           "\t/Namespace:<namespace>      (default) 'root\\ZVX'\n"
                           "\t/Output:<output filename>   (default) 'ZvTarnwick-yyyymmdd-hhmmss.xml'\n"
                           "\t    * /Output is effective when selecting 'file' or 'both' for /LogMode.\n";

// The settings block that follows the banner once the options are accepted. With "/t/a.cfg",
// "file" and "out.xml" it has four lines, the last being TargetFileName=out.xml; with the two
// defaults it has three.
std::string summary(const std::string& configFile, const std::string& mode = "eventlog",
                    const std::string& target = "") {
    std::string s = "Namespace=root\\ZVX, ServerName=localhost\nLogMode=" + mode +
                    ", IgnoreNull=yes\nConfigFileName=" + configFile + "\n";
    // In mode eventlog the program prints no target line, even when an Output option was given, so
    // callers pass an empty target for that mode.
    if (!target.empty())
        s += "TargetFileName=" + target + "\n";
    return s;
}

// The log is UTF-16 with a stamp on each record. Dropping the stamp and converting to UTF-8 lets
// the tests compare records with fixed text. The file is read anew on each call, so a call shows
// what had been logged by then.
std::vector<std::string> logLines(const ProgramSandbox& sandbox) {
    std::vector<std::string> lines;
    for (const test::LogRecord& r : test::parseLogRecords(test::readUtf16Le(sandbox.logPath())))
        lines.push_back(toUtf8(r.withoutStamp()));
    return lines;
}

// Matches a whole record, closing period included. Where a record holds a name the test cannot
// know, the tests look for its fixed beginning instead.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

// A failed run ends without tearing the capture down, so the connection is
// never released.
bool releasedTheConnection(const ProgramSandbox& sandbox) {
    // Has to stay the same text as the last record expected in
    // UnknownClassesStillGiveACompleteDocumentInModeFile: the failure tests expect false here, and
    // a changed wording would make them pass without proving anything.
    return contains(logLines(sandbox),
                    "[Information] ZvTarnwick.exe!Tarnwick::release| Released Wbem communication resources");
}

TEST(EntryEndToEnd, RejectedOptionPrintsBannerMessageAndUsage) {
    ProgramSandbox sandbox;
    // The option carries printf conversions on purpose: it has to reach console and log letter for
    // letter, which fails if it is ever used as a format string. The valid option before it shows
    // that the rejection names the offending argument, not the first one.
    const ProcessResult r = sandbox.run({"/LogMode:file", "/x%s%d:1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + "Error to unsupported command line option, option=/x%s%d:1.\n\n" + kUsage);
    const std::vector<std::string> log = logLines(sandbox);
    // The numbering counts the program name as argv[0], so the second option is argv[2].
    EXPECT_TRUE(contains(log, "[Information] ZvTarnwick.exe!DumpConfig::Config|  - argv[2]   /x%s%d:1"));
    EXPECT_TRUE(contains(log, "[Error] ZvTarnwick.exe!DumpConfig::Config| Error to unsupported command line "
                              "option, option=/x%s%d:1."));
}

TEST(EntryEndToEnd, HelpOptionIsRejectedWithUsage) {
    ProgramSandbox sandbox;
    // There is no separate help path: the question mark is treated like an unknown option, down to
    // exit code 1.
    const ProcessResult r = sandbox.run({"/?"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + "Error to unsupported command line option, option=/?.\n\n" + kUsage);
}

TEST(EntryEndToEnd, PasswordNeverReachesConsoleOrLog) {
    ProgramSandbox sandbox;
    const ProcessResult r = sandbox.run({"/Password:Secret42"});
    EXPECT_EQ(r.exitCode, 1);
    // The message gives the option name in lower case and question marks for the value, so the
    // text differs from what was typed in both parts.
    EXPECT_EQ(r.err, kBanner + "Error to unsupported command line option, option=/password:????????.\n\n" + kUsage);
    const std::string logBytes = test::readBytes(sandbox.logPath());
    // An empty log would satisfy the search below without proving anything.
    ASSERT_FALSE(logBytes.empty());
    // Searched in the decoded text, because in UTF-16 a zero byte follows each of these letters
    // and the raw bytes would never match.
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
    // The settings come before the error: they are printed before the list is opened, so the user
    // sees which file was meant.
    EXPECT_EQ(r.err, kBanner + summary(list, "both", "out.xml") + "File open error, file=" + list + ".\n");
    EXPECT_TRUE(contains(logLines(sandbox), "[Error] ZvTarnwick.exe!DumpConfig::GetList| File open error, file=" +
                                                list + "."));
    // A relative output name is resolved to the sandbox folder, where the successful runs below
    // find their document, so this is the place to look for a stray one.
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder().file("out.xml")));
}

TEST(EntryEndToEnd, ClassListWithoutNamesPrintsAnEmptyLine) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("empty.cfg");
    // A comment, an empty line and a line of blanks, with both kinds of line ending. None of them
    // may count as a class name.
    test::writeBytes(list, "# nothing here\r\n\r\n   \n");
    // The option is also accepted with a dash and in lower case.
    const ProcessResult r = sandbox.run({"-config:" + list});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    // A list without names ends with the same code as a missing one, but its message is empty,
    // which leaves just the line end after the summary.
    EXPECT_EQ(r.err, kBanner + summary(list) + "\n");
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!DumpConfig::GetList| Parsed Config file, "
                                            "count=0."));
}

// The part of a document without instances that does not change from run to run, so it can be
// compared byte for byte, CRLF line ends included.
const std::string kEmptyDocumentTail = "<!DOCTYPE CIM SYSTEM \"CIM_DTD_V22.dtd\">\r\n"
                                       "<CIM CIMVERSION=\"2.2\" DTDVERSION=\"2.2\">\r\n"
                                       " <DECLARATION>\r\n"
                                       "  <DECLGROUP>\r\n"
                                       "  </DECLGROUP>\r\n"
                                       " </DECLARATION>\r\n"
                                       "</CIM>\r\n";

// Classes the service does not know are not counted as queries, so a list of two such names still
// reports zero.
const std::string kNoData = "XML data was generated. WMI Queries=0, WMI Instances=0, WMI Properties=0.\n";

// Ends with a line end, as the console shows it; the log record lacks it, and the test that looks
// for the record cuts it off.
const std::string kNoEventSource = "Failed to get event source. If this is remote operation please specify a user "
                                   "account that has administrator right to both local and remote systems (ex. "
                                   "domain administrators).\n";

// The files the run left in the sandbox's temporary folder.
std::vector<std::string> tempFiles(const ProgramSandbox& sandbox) {
    // The order of a directory listing is unspecified, so callers rely only on the number of names
    // or on a single one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.tempPath()))
        names.push_back(entry.path().filename().string());
    return names;
}

bool isEmptyDocument(const std::string& bytes) {
    // The head holds a time stamp and therefore needs a pattern. Its Filename comment carries the
    // default name even when the Output option sends the document elsewhere.
    static const std::regex head("\xEF\xBB\xBF<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\?>\r\n"
                                 "<!-- ZvTarnwick\\.exe - Zv Tarnwick utility -->\r\n"
                                 "<!-- Copyright \\(c\\) 2026 The ZvTarnwick developers\\. All rights reserved\\. -->\r\n"
                                 "<!-- Filename: ZvTarnwick-[0-9]{8}-[0-9]{6}\\.xml -->\r\n");
    // The subtraction is unsigned and would wrap around for input shorter than the tail. Such
    // input gets 0 here and is then refused by the size check, which also refuses a tail without a
    // head.
    const std::size_t tail = bytes.size() >= kEmptyDocumentTail.size() ? bytes.size() - kEmptyDocumentTail.size() : 0;
    return bytes.size() > kEmptyDocumentTail.size() && bytes.substr(tail) == kEmptyDocumentTail &&
           std::regex_match(bytes.substr(0, tail), head);
}

TEST(EntryEndToEnd, UnknownClassesStillGiveACompleteDocumentInModeFile) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "Win32_BIOS\nZvx_NoSuchClass\n");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:file", "/Output:out.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The closing message has no line end after its period, unlike the lines before it.
    EXPECT_EQ(r.err, kBanner + summary(list, "file", "out.xml") + kNoData + "Saved to file, file=out.xml.");
    EXPECT_TRUE(isEmptyDocument(test::readBytes(sandbox.folder().file("out.xml"))))
        << test::readBytes(sandbox.folder().file("out.xml"));
    EXPECT_TRUE(tempFiles(sandbox).empty()) << "the document was moved, not copied";

    // Only the records of the capture and of the main function are kept; those of the option and
    // list parsing are checked by other tests.
    std::vector<std::string> run;
    for (const std::string& line : logLines(sandbox))
        if (line.find("!Tarnwick::") != std::string::npos || line.find("!wmain|") != std::string::npos)
            run.push_back(line);
    // Comparing the whole list catches missing, extra and reordered records alike. An unknown
    // class costs a warning and the next one is still queried; the connection is released only
    // after the document has been saved.
    const std::vector<std::string> expected = {
        "[Information] ZvTarnwick.exe!Tarnwick::initialize| Connected the server using default settings. Path = "
        "\\\\localhost\\root\\ZVX.",
        "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Query=select * from Win32_BIOS.",
        "[Warning] ZvTarnwick.exe!Tarnwick::errorReport| No such class defined.",
        "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Query=select * from Zvx_NoSuchClass.",
        "[Warning] ZvTarnwick.exe!Tarnwick::errorReport| No such class defined.",
        "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Statistics, queries=0, instances=0, properties=0.",
        "[Information] ZvTarnwick.exe!wmain| Saved to file, file=out.xml.",
        "[Information] ZvTarnwick.exe!Tarnwick::release| Released Wbem communication resources",
    };
    EXPECT_EQ(run, expected);
}

// Counts matches that do not overlap: "aaaa" holds "aa" twice, since the search goes on behind
// each match. `what` must not be empty, or the position would never advance.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(EntryEndToEnd, LiveClassesGiveStatisticsThatMatchTheDocument) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "ZVX_OperatingSystem\nZVX_ComputerSystem\n");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:file", "/Output:out.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string document = test::readBytes(sandbox.folder().file("out.xml"));
    // The line break and the exact indentation tie the match to markup at this depth, so similar
    // text inside a value is not counted.
    const std::size_t instances = countOf(document, "\r\n   <VALUE.OBJECT>\r\n");
    // The blank after PROPERTY keeps the first pattern from matching the ARRAY and REFERENCE
    // forms, so each property is counted once across the three sums.
    const std::size_t properties = countOf(document, "\r\n  <PROPERTY NAME=") +
                                   countOf(document, "\r\n  <PROPERTY.ARRAY NAME=") +
                                   countOf(document, "\r\n  <PROPERTY.REFERENCE NAME=");
    // Without this lower bound a document with no instances would still agree with its own
    // statistics.
    EXPECT_GE(instances, 2u);
    // The expected numbers come from the document, not from constants, because live classes give
    // different counts on different machines.
    EXPECT_EQ(r.err, kBanner + summary(list, "file", "out.xml") + "XML data was generated. WMI Queries=2, WMI Instances=" +
                         std::to_string(instances) + ", WMI Properties=" + std::to_string(properties) +
                         ".\nSaved to file, file=out.xml.");
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Statistics, queries=2, "
                                            "instances=" + std::to_string(instances) + ", properties=" +
                                                std::to_string(properties) + "."));
    EXPECT_TRUE(tempFiles(sandbox).empty());
}

TEST(EntryEndToEnd, ExistingTargetIsReplaced) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "Zvx_NoSuchClass\n");
    const std::string target = sandbox.folder().file("out.xml");
    // More than 2000 bytes, against a few hundred for the new document. Writing over the old
    // content without cutting it off would leave dots behind the closing tag, and the check of the
    // tail would fail.
    test::writeBytes(target, "an older document that is longer than the new one will be, by far, much longer" +
                                 std::string(2000, '.'));
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:file", "/Output:" + target});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, kBanner + summary(list, "file", target) + kNoData + "Saved to file, file=" + target + ".");
    EXPECT_TRUE(isEmptyDocument(test::readBytes(target)));
}

// Only the namespace of the tool's own provider exists here: any other is
// explained after the service's code, and the run ends as any failed
// connection does.
TEST(EntryEndToEnd, MissingNamespaceIsNamedAfterTheConnectionError) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "Win32_BIOS\n");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/Namespace:root\\cimv2", "/LogMode:file"});
    EXPECT_EQ(r.exitCode, 3);
    // Only the beginning and the end are compared: without an Output option the summary in between
    // names a target made from the current time.
    EXPECT_TRUE(r.err.starts_with(kBanner + "Namespace=root\\cimv2, ServerName=localhost\n")) << r.err;
    EXPECT_TRUE(r.err.ends_with("Failed to connect, error=0x8004100e.\nThe namespace root\\cimv2 does not exist on "
                                "this machine.\n"))
        << r.err;
    EXPECT_TRUE(tempFiles(sandbox).empty());
    const std::vector<std::string> log = logLines(sandbox);
    EXPECT_TRUE(contains(log, "[Error] ZvTarnwick.exe!Tarnwick::initialize| Connection error, error=0x8004100e, "
                              "path=\\\\localhost\\root\\cimv2."));
    // The explanation of the missing namespace is meant for the console alone; the log keeps just
    // the error code and the path.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("does not exist"), std::string::npos) << "the log records stay as they were";
}

// A console that is a pipe nobody reads any more (`ZvTarnwick 2>&1 | head`)
// costs the run its console lines, not its document.
TEST(EntryEndToEnd, ClosedConsolePipeDoesNotEndTheRun) {
    ProgramSandbox sandbox;
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "ZVX_OperatingSystem\n");
    const std::string target = sandbox.folder().file("out.xml");
    // Opened read-write first so the open does not wait; then the only
    // reader goes, and every write to descriptor 4 fails with EPIPE.
    const std::string script = "mkfifo \"$1/pipe\" && exec 3<>\"$1/pipe\" 4>\"$1/pipe\" 3<&- && "
                               "\"$2\" /Config:\"$3\" /LogMode:file /Output:\"$4\" 2>&4";
    // After -c and the script, bash takes the next argument as $0, so the folder becomes $1, the
    // program $2, the list $3 and the target $4. Passing them this way keeps paths out of the
    // script text, where blanks or quotes would be interpreted.
    const ProcessResult r = test::runProcess(
        {"/bin/bash", "-c", script, "bash", sandbox.folder().path(), test::programPath(), list, target},
        sandbox.options);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. That
    // would show here as a signal, or as exit code 141 (128 + 13) if bash stayed in between, so
    // both values are checked.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(test::readBytes(target).find("ZVX_OperatingSystem"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.tempPath()));
    // The console has lost this message, but the log still has to carry it.
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!wmain| Saved to file, file=" + target + "."));
}

TEST(EntryEndToEnd, TemporaryFolderThatCannotBeWrittenEndsWithCodeThree) {
    ProgramSandbox sandbox;
    sandbox.options.tmpfsMounts.push_back({sandbox.tempPath(), 64, true, 0});
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "Zvx_NoSuchClass\n");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:file", "/Output:out.xml"});
    EXPECT_EQ(r.exitCode, 3);
    // 0x1e is 30, EROFS on Linux: the folder is mounted read-only, so the document file cannot
    // even be opened and the log names the open, not a write.
    EXPECT_EQ(r.err, kBanner + summary(list, "file", "out.xml") + "Failed to capture, error=0x0000001e.\n");
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder().file("out.xml")));
    bool logged = false;
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. The file name that follows is not known beforehand.
    for (const std::string& line : logLines(sandbox))
        logged = logged || line.rfind("[Error] ZvTarnwick.exe!Tarnwick::dumpList| Failed to open a file, file=", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(releasedTheConnection(sandbox));
}

TEST(EntryEndToEnd, FullDiskEndsWithCodeThreeAndNoTarget) {
    ProgramSandbox sandbox;
    // Every page of the temporary folder is taken before the program runs.
    sandbox.options.tmpfsMounts.push_back({sandbox.tempPath(), 64, false, 64 * 1024});
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "Zvx_NoSuchClass\n");
    const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:file", "/Output:out.xml"});
    EXPECT_EQ(r.exitCode, 3);
    // 0x1c is 28, ENOSPC on Linux. Here the file can still be created and the failure comes with
    // its data, so the log speaks of writing where the read-only folder gave an open error.
    EXPECT_EQ(r.err, kBanner + summary(list, "file", "out.xml") + "Failed to capture, error=0x0000001c.\n");
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder().file("out.xml")));
    bool logged = false;
    for (const std::string& line : logLines(sandbox)) {
        logged = logged || (line.rfind("[Error] ZvTarnwick.exe!Tarnwick::dumpList| Failed to write a file, file=", 0) == 0 &&
                            line.find(", error=0x0000001c.") != std::string::npos);
        // The statistics are logged only for a completed capture; a record of them here would
        // report a document that was never finished.
        EXPECT_EQ(line.find("Statistics"), std::string::npos);
    }
    EXPECT_TRUE(logged);
    EXPECT_FALSE(releasedTheConnection(sandbox));
}

// "Compressed size from N bytes to M bytes (P%).\n" for a document of `size` bytes.
std::string compressedLine(const std::string& err, std::size_t size) {
    // The compressed size cannot be foretold, so the line is taken from the output, its numbers
    // are checked, and it is returned for use in an exact comparison of the whole text.
    static const std::regex line("Compressed size from ([0-9]+) bytes to ([0-9]+) bytes \\(([0-9]+)%\\)\\.\n");
    std::smatch m;
    // The percentage is rounded down: 400 bytes to 250 bytes gives 250 * 100 / 400 = 62. The match
    // is tested first, since the groups hold nothing to convert without one.
    if (!std::regex_search(err, m, line) || std::stoull(m[1].str()) != size ||
        std::stoull(m[3].str()) != std::stoull(m[2].str()) * 100 / size)
        return "<no compressed-size line for " + std::to_string(size) + " bytes>";
    // On a mismatch the caller gets the marker text above instead, which makes its comparison fail
    // and names the size that was expected.
    return m[0].str();
}

TEST(EntryEndToEnd, EventLogModesWithoutAJournalEndWithCodeFour) {
    for (const std::string mode : {"eventlog", "both"}) {
        SCOPED_TRACE(mode);
        ProgramSandbox sandbox; // hides any journal from the program
        const std::string list = sandbox.folder().file("list.cfg");
        test::writeBytes(list, "Zvx_NoSuchClass\n");
        const ProcessResult r = sandbox.run({"/Config:" + list, "/LogMode:" + mode, "/Output:out.xml"});
        EXPECT_EQ(r.exitCode, 4);
        const std::vector<std::string> left = tempFiles(sandbox);
        // Has to stop the test on failure, because the name of the kept document is read right
        // after it.
        ASSERT_EQ(left.size(), 1u) << "the document stays for a later delivery";
        const std::string document = test::readBytes(sandbox.tempPath() + "/" + left[0]);
        // kNoEventSource ends with a line end and the next part begins with one, which gives the
        // empty line the console shows between them. The size passed on is that of the kept
        // document, so the compressed line is tied to that very file.
        EXPECT_EQ(r.err, kBanner + summary(list, mode, mode == "both" ? "out.xml" : "") + kNoData +
                             compressedLine(r.err, document.size()) + kNoEventSource +
                             "\nNo journal is running at /run/systemd/journal/socket."
                             "\nThe document was kept as " + sandbox.tempPath() + "/" + left[0] + ".");
        // Also holds for mode both: when the delivery to the event log fails, the document is not
        // moved to the target.
        EXPECT_FALSE(std::filesystem::exists(sandbox.folder().file("out.xml")));
        EXPECT_TRUE(contains(logLines(sandbox), "[Error] ZvTarnwick.exe!LogAsEvent::LogEvent| " +
                                                    kNoEventSource.substr(0, kNoEventSource.size() - 1)));
        EXPECT_FALSE(releasedTheConnection(sandbox));
    }
}

// The main job: the default class list next to the program, the machine's
// own classes, one well-formed document.
TEST(EntryEndToEnd, DefaultClassListCapturesTheMachine) {
    // The run below has no Config option, so the program has to find this list by its own folder,
    // not by the working directory.
    const std::string list = std::filesystem::path(test::programPath()).parent_path().string() + "/ZvTarnwick.cfg";
    ASSERT_TRUE(std::filesystem::exists(list)) << "the build puts the default class list next to the program";
    ProgramSandbox sandbox;
    const std::string target = sandbox.folder().file("machine.xml");
    const ProcessResult r = sandbox.run({"/LogMode:file", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("ConfigFileName=" + list + "\n"), std::string::npos);
    const std::string document = test::readBytes(target);
    // One opening tag per class is enough; the number of instances depends on the machine.
    for (const char* cls : {"ZVX_ComputerSystem", "ZVX_OperatingSystem", "ZVX_Processor", "ZVX_LocalFileSystem",
                            "ZVX_NetworkPort", "ZVX_Process", "ZVX_SoftwareIdentity", "ZVX_RunningOS"})
        EXPECT_NE(document.find(std::string("<INSTANCE CLASSNAME=\"") + cls + "\">"), std::string::npos) << cls;
    // Checks well-formedness only: without a validation option xmllint does not hold the document
    // against the DTD it names.
    const ProcessResult lint = test::runProcess({"/usr/bin/xmllint", "--noout", target});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!wmain| Saved to file, file=" + target + "."));
}

// Installed under /usr the program keeps its class list in /etc/zovrent and
// its documents in /var/lib/zvtarnwick, as a packaged program must.
TEST(EntryEndToEnd, InstalledProgramUsesTheSystemFolders) {
    const std::string installFolder = "/usr/local/bin";
    // The folder serves as the mount point for the program's copy and therefore has to exist
    // already.
    if (!std::filesystem::is_directory(installFolder))
        GTEST_SKIP() << installFolder << " is missing";
    ProgramSandbox sandbox;
    std::filesystem::create_directories(sandbox.folder().file("usr-local-bin"));
    std::filesystem::copy_file(test::programPath(), sandbox.folder().file("usr-local-bin/ZvTarnwick"));
    std::filesystem::create_directories(sandbox.folder().file("var-lib/zvtarnwick"));
    test::writeBytes(sandbox.folder().file("etc-zovrent/ZvTarnwick.cfg"), "ZVX_ComputerSystem\n");
    // The program has to be started from a path under /usr to choose the system folders. Mounting
    // a copy over the real folder gives it such a path without installing anything.
    sandbox.options.bindMounts.push_back({sandbox.folder().file("usr-local-bin"), installFolder});
    sandbox.options.bindMounts.push_back({sandbox.folder().file("var-lib"), "/var/lib"});

    const ProcessResult r = test::runProcess({installFolder + "/ZvTarnwick", "/LogMode:file"}, sandbox.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> documents;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.folder().file("var-lib/zvtarnwick")))
        documents.push_back(entry.path().filename().string());
    ASSERT_EQ(documents.size(), 1u);
    // The folder was empty before the run, so the plain default name is expected, without the
    // number that a taken name would lead to.
    EXPECT_TRUE(std::regex_match(documents[0], std::regex(R"(ZvTarnwick-\d{8}-\d{6}\.xml)"))) << documents[0];
    // One file under two names: the program reports its path behind the mount, while the test
    // reads it through the sandbox folder.
    const std::string target = "/var/lib/zvtarnwick/" + documents[0];
    EXPECT_NE(r.err.find(summary("/etc/zovrent/ZvTarnwick.cfg", "file", target)), std::string::npos) << r.err;
    EXPECT_NE(test::readBytes(sandbox.folder().file("var-lib/zvtarnwick/" + documents[0]))
                  .find("<INSTANCE CLASSNAME=\"ZVX_ComputerSystem\">"),
              std::string::npos);
    // The work directory remains the folder of the program, with a closing slash, although the
    // class list comes from elsewhere.
    EXPECT_TRUE(contains(logLines(sandbox), "[Information] ZvTarnwick.exe!DumpConfig::Config| WorkDirectory=" +
                                                installFolder + "/, ConfigFileName=/etc/zovrent/ZvTarnwick.cfg."));
}

// The same run driven in-process, as later tests of the whole sequence do;
// under LeakSanitizer this also shows that the settings abandoned by a
// failed run stay reachable.
struct InProcessCase {
    const char* name;
    // Owns the text that the argument pointers refer to, so a case has to outlive the call made
    // with it.
    std::vector<std::u16string> arguments;
    int exitCode;
};

TEST(EntryInProcess, ReturnsTheExitCodeOfTheFailedStep) {
    test::ScopedTestLog log;
    const std::string list = log.folder().file("list.cfg");
    test::writeBytes(list, "Win32_BIOS\n");
    const std::u16string config = u"/Config:" + fromUtf8(list);
    // The list file is never written, so opening it fails.
    const std::u16string missing = u"/Config:" + log.folder().wide("missing.cfg");
    // A full path, because this run takes place in the test's own process and a relative name
    // would depend on its working directory.
    const std::u16string output = u"/Output:" + log.folder().wide("out.xml");
    const InProcessCase cases[] = {
        {"rejected", {u"/bogus"}, 1},
        {"missing list", {missing}, 2},
        {"unknown class into a file", {config, u"/LogMode:file", output}, 0},
    };
    for (const InProcessCase& c : cases) {
        std::vector<const char16_t*> argv{u"ZvTarnwick"};
        for (const std::u16string& a : c.arguments)
            argv.push_back(a.c_str());
        // Closes the array as a main function's argument vector is closed. The null is not an
        // argument, hence the size minus one below: the rejected case holds name, option and null,
        // three entries for a count of 2.
        argv.push_back(nullptr);
        // Each run as the first of its process.
        RunOutside outside;
        // The cases share one process, and state kept for the process as a whole would otherwise
        // carry over from one run to the next.
        outside.com.initializeSecurity = &test::freshProcessSecurity;
        // Created anew for each case and before the call, so the text compared below starts with
        // that run's own banner.
        test::StderrCapture console;
        EXPECT_EQ(RunTarnwick(static_cast<int>(argv.size() - 1), argv.data(), outside), c.exitCode) << c.name;
        // Only the banner is common to all cases; what follows it depends on the step that failed.
        EXPECT_EQ(console.text().substr(0, kBanner.size()), kBanner) << c.name;
    }
}

} // namespace
} // namespace zv
