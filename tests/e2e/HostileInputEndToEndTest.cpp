// The real program given odd and hostile input as an unlucky operator or an
// attacker would: the exit code, the console, and what the document, the
// log and the file system hold afterwards. Under the sanitizers like every
// other run of the test suite.

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/ProgramRun.h"
#include "text/Utf.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ProgramSandbox;


// The log is UTF-16LE; converting it lets the checks below search it with the same UTF-8 literals
// they use for the console.
std::string logText(const ProgramSandbox& sandbox) {
    return toUtf8(test::readUtf16Le(sandbox.logPath()));
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One run as data. runCase calls setup on a new sandbox, runs the program with the arguments it
// returns, compares exit code and console, and then calls check if there is one.
struct HostileCase {
    // Also becomes the googletest name of the case, so within the table it must be unique and made
    // of letters, digits and underscores.
    const char* name;
    // Prepares the sandbox and gives the arguments.
    std::function<std::vector<std::string>(ProgramSandbox&)> setup;
    int exitCode;
    // Must not be empty, since runCase looks at its last character. Text ending in a line break or
    // a full stop has to be the very end of the console; other text, such as "file=", may be
    // followed by more.
    std::string consoleEnd; // what the console ends with
    // What the sandbox holds afterwards; empty when nothing more is checked.
    std::function<void(const ProgramSandbox&, const ProcessResult&)> check;
};

// The class list the runs below capture from the live service.
const std::string kClass = "ZVX_ComputerSystem";

// Writes the list bytes unchanged, so a case can put in marks or line ends of its own, and returns
// the arguments for a run that delivers to out.xml.
std::vector<std::string> toFile(ProgramSandbox& s, const std::string& listBytes) {
    test::writeBytes(s.folder().file("list.cfg"), listBytes);
    return {"/Config:" + s.folder().file("list.cfg"), "/LogMode:file", "/Output:" + s.folder().file("out.xml")};
}

// Changes the value of a TMPDIR entry that is already in the environment; without such an entry it
// does nothing. It must be called before the run.
void useTemporaryFolder(ProgramSandbox& s, const std::string& folder) {
    for (auto& [name, value] : s.options.environment)
        if (name == "TMPDIR")
            value = folder;
}

// The count in the log matters as much as the document: count=1 shows that a mark or comment in
// the list was not taken for a further class.
void capturedTheClass(const ProgramSandbox& s, const ProcessResult&) {
    const std::string document = test::readBytes(s.folder().file("out.xml"));
    EXPECT_TRUE(holds(document, "<INSTANCE CLASSNAME=\"" + kClass + "\">")) << document.substr(0, 400);
    EXPECT_TRUE(holds(logText(s), "Parsed Config file, count=1."));
}

const std::vector<HostileCase>& cases() {
    // Built once and kept for the whole process, so the reference returned stays valid. The test
    // suite below addresses the rows by index, so a new row also needs a higher end of its range.
    static const std::vector<HostileCase> all = {
        {"ClassListIsADevice",
         [](ProgramSandbox&) { return std::vector<std::string>{"/Config:/dev/zero"}; }, 2,
         "File open error, file=/dev/zero.\n", {}},
        {"ClassListIsAPipeWithoutWriter",
         [](ProgramSandbox& s) {
             // With no writer, an ordinary blocking open for reading would wait without end; the
             // run has to report the open error instead.
             EXPECT_EQ(::mkfifo(s.folder().file("fifo").c_str(), 0600), 0);
             return std::vector<std::string>{"/Config:" + s.folder().file("fifo")};
         },
         2, "File open error, file=", {}},
        {"ClassListIsAFolder",
         [](ProgramSandbox& s) { return std::vector<std::string>{"/Config:" + s.folder().path()}; }, 2,
         "File open error, file=", {}},
        {"ClassListWithUtf8Mark", [](ProgramSandbox& s) { return toFile(s, "\xEF\xBB\xBF" + kClass + "\r\n"); }, 0,
         "Saved to file, file=", capturedTheClass},
        {"ClassListWithUtf16LeMark",
         [](ProgramSandbox& s) { return toFile(s, test::utf16LeWithMark(u"# list\r\n" + fromUtf8(kClass) + u"\r\n")); }, 0,
         "Saved to file, file=", capturedTheClass},
        {"LongCommentLine",
         [](ProgramSandbox& s) { return toFile(s, "#" + std::string(400, 'c') + "ZVX_Process\n" + kClass + "\n"); },
         0, "Saved to file, file=", capturedTheClass},
        {"OutputNameThatIsNotUtf8",
         [](ProgramSandbox& s) {
             test::writeBytes(s.folder().file("list.cfg"), kClass + "\n");
             // Neither \xFF nor \xE9 is valid UTF-8 here. The console shows each as the
             // replacement character, the bytes EF BF BD, which is why the expected end holds that
             // sequence twice.
             return std::vector<std::string>{"/Config:" + s.folder().file("list.cfg"), "/LogMode:file",
                                             "/Output:" + s.folder().file("out\xFF\xE9.xml")};
         },
         0, "out\xEF\xBF\xBD\xEF\xBF\xBD.xml.",
         [](const ProgramSandbox& s, const ProcessResult&) {
             // Exactly the name given, byte for byte, and nothing else.
             EXPECT_TRUE(fs::exists(s.folder().file("out\xFF\xE9.xml")));
             // The replaced form is for display; a file of that name would mean the converted text
             // had been used as the path.
             EXPECT_FALSE(fs::exists(s.folder().file("out\xEF\xBF\xBD\xEF\xBF\xBD.xml")));
         }},
        {"ClassListNameThatIsNotUtf8",
         [](ProgramSandbox& s) {
             test::writeBytes(s.folder().file("list\xFF.cfg"), kClass + "\n");
             return std::vector<std::string>{"/Config:" + s.folder().file("list\xFF.cfg"), "/LogMode:file",
                                             "/Output:" + s.folder().file("out.xml")};
         },
         0, "Saved to file, file=", capturedTheClass},
        {"TemporaryFolderNameThatIsNotUtf8",
         [](ProgramSandbox& s) {
             // The folder has to exist, because a missing temporary folder is passed over in
             // favour of /tmp and the case would then test something else.
             fs::create_directory(s.folder().file("tmp\xFF"));
             useTemporaryFolder(s, s.folder().file("tmp\xFF"));
             return toFile(s, kClass + "\n");
         },
         0, "Saved to file, file=",
         [](const ProgramSandbox& s, const ProcessResult&) {
             // The document was made in that very folder, then moved.
             EXPECT_TRUE(holds(logText(s), ", TempFileName=" + s.folder().file("tmp\xEF\xBF\xBD") + "/ZvTarnwick-"))
                 << logText(s);
             // Empty because the finished document was moved out to out.xml, which the next call
             // then reads.
             EXPECT_TRUE(fs::is_empty(s.folder().file("tmp\xFF")));
             capturedTheClass(s, {});
         }},
        {"EmptyLogFolderSetting",
         [](ProgramSandbox& s) {
             // The program reads this sandbox file as /etc/zovrent/wbem.reg, the path its own
             // message gives in the oversized case.
             test::writeBytes(s.folder().file("etc-zovrent/wbem.reg"),
                              "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\n\"LogFolder\"=\"\"\n");
             // This list is never created, so the run ends early with code 2, and the open error
             // is the record to look for in the log.
             return std::vector<std::string>{"/Config:" + s.folder().file("missing.cfg")};
         },
         2, "File open error, file=",
         [](const ProgramSandbox& s, const ProcessResult&) {
             EXPECT_TRUE(holds(logText(s), "File open error")) << "the default folder keeps the log";
             EXPECT_FALSE(fs::exists(s.folder().file("ZvWBEMServer.log")));
         }},
        {"RelativeLogFolderSetting",
         [](ProgramSandbox& s) {
             // The folder is made so that a log written by the relative name has somewhere to
             // land; it must still be empty afterwards.
             fs::create_directory(s.folder().file("logs"));
             test::writeBytes(s.folder().file("etc-zovrent/wbem.reg"),
                              "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\n\"LogFolder\"=\"logs\"\n");
             return std::vector<std::string>{"/Config:" + s.folder().file("missing.cfg")};
         },
         2, "File open error, file=",
         [](const ProgramSandbox& s, const ProcessResult&) {
             EXPECT_TRUE(holds(logText(s), "File open error"));
             EXPECT_TRUE(fs::is_empty(s.folder().file("logs")));
         }},
        {"OversizedSettingsFile",
         [](ProgramSandbox& s) {
             // The line breaks alone are 17825792 bytes, over the limit of 16777216. The valid
             // setting in front asks for Verbose records, so their absence shows that not even the
             // start of the file was applied.
             test::writeBytes(s.folder().file("etc-zovrent/wbem.reg"),
                              "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\n\"LogLevel\"=dword:00000002\n" +
                                  std::string(17 * 1024 * 1024, '\n'));
             return std::vector<std::string>{"/Config:" + s.folder().file("missing.cfg")};
         },
         2, "File open error, file=",
         [](const ProgramSandbox& s, const ProcessResult& r) {
             EXPECT_TRUE(holds(r.err, "registry: /etc/zovrent/wbem.reg: larger than 16777216 bytes, not read\n"))
                 << r.err;
             EXPECT_FALSE(holds(logText(s), "[Verbose]")) << "the settings were not read";
         }},
    };
    return all;
}

void runCase(const HostileCase& c) {
    SCOPED_TRACE(c.name);
    ProgramSandbox sandbox;
    // setup may change the environment, files and folders of the sandbox, so it has to finish
    // before the program starts.
    const std::vector<std::string> arguments = c.setup(sandbox);
    const ProcessResult r = sandbox.run(arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "");
    // The last occurrence is taken, so that an earlier copy of the same text cannot spoil the
    // comparison with the end of the console.
    const std::size_t at = r.err.rfind(c.consoleEnd);
    EXPECT_NE(at, std::string::npos) << r.err;
    if (c.consoleEnd.back() == '\n' || c.consoleEnd.back() == '.') {
        EXPECT_EQ(at + c.consoleEnd.size(), r.err.size()) << r.err;
    }
    // The cases rely on the log in their checks, so none of them may have switched it off.
    EXPECT_FALSE(holds(r.err, "Diagnostic log is off")) << r.err;
    if (c.check)
        c.check(sandbox, r);
}

// The parameter is an index into cases(), not the case itself, which keeps the function objects
// out of googletest's parameter values.
class HostileInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HostileInput, EndsAsItShouldAndLeavesTheRightTraces) {
    runCase(cases()[GetParam()]);
}

// The end is exclusive: 0 to 11 covers the twelve rows. A row past that is not run, and an end
// above the row count would read beyond the vector.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::Range<std::size_t>(0, 12),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             return std::string(cases()[row.param].name);
                         });

// A temporary folder that is relative or missing is not used: the document
// goes to /tmp. These runs share /tmp, so they take their turns.
TEST(HostileInputTemporaryFolder, RelativeOrMissingIsIgnored) {
    // Kept out of cases() so that both run one after the other inside a single test; as separate
    // tests they could run at once and meet in /tmp.
    const std::vector<HostileCase> temporary = {
        {"RelativeTemporaryFolder",
         [](ProgramSandbox& s) {
             fs::create_directory(s.folder().file("rel"));
             // The name is given without a folder in front, although the folder exists, so being
             // relative is the one reason to refuse it.
             useTemporaryFolder(s, "rel");
             return toFile(s, kClass + "\n");
         },
         0, "Saved to file, file=",
         [](const ProgramSandbox& s, const ProcessResult&) {
             EXPECT_TRUE(holds(logText(s), ", TempFileName=/tmp/ZvTarnwick-")) << logText(s);
             EXPECT_TRUE(fs::is_empty(s.folder().file("rel")));
             capturedTheClass(s, {});
         }},
        {"MissingTemporaryFolder",
         [](ProgramSandbox& s) {
             useTemporaryFolder(s, s.folder().file("gone"));
             return toFile(s, kClass + "\n");
         },
         0, "Saved to file, file=",
         [](const ProgramSandbox& s, const ProcessResult&) {
             EXPECT_TRUE(holds(logText(s), ", TempFileName=/tmp/ZvTarnwick-")) << logText(s);
             // The program must not create the missing folder either.
             EXPECT_FALSE(fs::exists(s.folder().file("gone")));
         }},
    };
    for (const HostileCase& c : temporary)
        runCase(c);
}

// A program whose folder's name is not UTF-8 still finds the class list
// beside it.
TEST(HostileInputProgramFolder, FolderNameThatIsNotUtf8) {
    ProgramSandbox sandbox;
    const std::string folder = sandbox.folder().file("bin\xFF");
    fs::create_directory(folder);
    fs::copy_file(test::programPath(), folder + "/ZvTarnwick");
    fs::permissions(folder + "/ZvTarnwick", fs::perms::owner_all);
    // Has the program's own name with .cfg, next to the copy; no /Config is passed below, so the
    // run must find it by itself.
    test::writeBytes(folder + "/ZvTarnwick.cfg", kClass + "\n");
    // Started through runProcess because the copy is to run, not the program at its usual path.
    // The sandbox's options are still passed, so its environment and mounts apply.
    const ProcessResult r = test::runProcess({folder + "/ZvTarnwick", "/LogMode:file", "/Output:" +
                                              sandbox.folder().file("out.xml")},
                                             sandbox.options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(holds(r.err, "ConfigFileName=" + sandbox.folder().file("bin\xEF\xBF\xBD") + "/ZvTarnwick.cfg\n"))
        << r.err;
    EXPECT_TRUE(holds(test::readBytes(sandbox.folder().file("out.xml")), "<INSTANCE CLASSNAME=\"" + kClass + "\">"));
}

} // namespace
} // namespace zv
