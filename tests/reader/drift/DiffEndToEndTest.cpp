// The reader's diff over documents of the real program, on a machine of
// its own whose state the test changes between runs: packages (a private
// dpkg status), a file system mounted and another unmounted, a process
// started, os-release edited, hostile values, a key holding a quote, a
// class failing in the later run. The same changes must come from the
// documents and from the journal.

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

using test::shellQuoted;

std::string dpkgStatus(const std::vector<std::string>& paragraphs) {
    std::string status;
    for (const std::string& p : paragraphs)
        status += p + "Status: install ok installed\nArchitecture: amd64\nDescription: drift test\n\n";
    return status;
}

// The machine: runs A and B a second apart with nothing changed but a
// process started; then the changes, and run C with a class list that names a class the service does
// not know. Every diff's output and exit code lands in the folder.
class DiffEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::geteuid() != 0)
            return;
        folder_ = new test::TempFolder();
        const test::TempFolder& f = *folder_;
        const auto at = [&](const std::string& name) { return shellQuoted(f.file(name)); };
        for (const char* d : {"dpkg-old", "dpkg-new", "tmp", "fs-old", "fs-new", "mnt-old", "mnt-new"})
            std::filesystem::create_directories(f.file(d));
        test::writeBytes(f.file("dpkg-old/status"),
                         dpkgStatus({"Package: zv-keep\nVersion: 1.0\n", "Package: zv-up\nVersion: 1.0\n",
                                     "Package: zv-gone\nVersion: 1.0\n",
                                     "Package: zv-hostile\nVersion: 1\nMaintainer: say \"hi\" back\\slash\r end\n",
                                     "Package: zv\"quote\nVersion: 1.0\n"}));
        test::writeBytes(f.file("dpkg-new/status"),
                         dpkgStatus({"Package: zv-keep\nVersion: 1.0\n", "Package: zv-up\nVersion: 2.0\n",
                                     "Package: zv-new\nVersion: 0.1\n",
                                     "Package: zv-hostile\nVersion: 1\nMaintainer: bad \xff byte \"\\\\\"\n",
                                     "Package: zv\"quote\nVersion: 1.1\n"}));
        test::writeBytes(f.file("os-old"), "PRETTY_NAME=\"Zv Test 1\"\n");
        test::writeBytes(f.file("os-new"), "PRETTY_NAME=\"Zv Test 2\"\n");
        const std::string defaults = std::string(ZV_SOURCE_DIR) + "/data/ZvTarnwick.cfg";
        test::writeBytes(f.file("failing.cfg"), test::readBytes(defaults) + "ZVX_NoSuchClass\n");
        const std::string program = shellQuoted(test::programPath());
        const std::string reader = shellQuoted(test::readerPath());
        const auto run = [&](const std::string& name, const std::string& list) {
            return program + " /LogMode:both /Config:" + shellQuoted(list) + " /Output:" + at(name + ".xml") + " 2>" +
                   at(name + ".err") + " || exit 90\njournalctl --sync\n";
        };
        const auto diff = [&](const std::string& name, const std::string& arguments) {
            return reader + " " + arguments + " >" + at(name + ".out") + " 2>" + at(name + ".err") + "; echo $? >" +
                   at(name + ".rc") + "\n";
        };
        std::string script = "set -u\nexport TMPDIR=" + at("tmp") + "\n" +
                             "mount --bind " + at("dpkg-old") + " /var/lib/dpkg\n" +
                             "mount --bind " + at("os-old") + " /etc/os-release\n" +
                             "mount --bind " + at("fs-old") + " " + at("mnt-old") + "\n" +
                             run("a", defaults) + "sleep 7777 & sleeper=$!\nsleep 1\n" + run("b", defaults) +
                             diff("idle", "diff") + diff("idle-all", "diff --all --json") +
                             "mount --bind " + at("dpkg-new") + " /var/lib/dpkg\n" +
                             "mount --bind " + at("os-new") + " /etc/os-release\n" +
                             "umount " + at("mnt-old") + "\n" +
                             "mount --bind " + at("fs-new") + " " + at("mnt-new") + "\n" +
                             run("c", f.file("failing.cfg")) + "kill $sleeper\n" +
                             diff("journal", "diff --json") + diff("journal-text", "diff") +
                             diff("journal-all", "diff --all --json") +
                             diff("documents", "diff --json " + at("b.xml") + " " + at("c.xml"));
        result_ = new test::ProcessResult(test::runProcess(
            {"/bin/bash", test::machineScript(), "drifthost", "22222222222222222222222222222222", "/bin/bash", "-c",
             script}));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete folder_;
    }
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "machines of their own need root (namespaces)";
        ASSERT_EQ(result_->exitCode, 0) << result_->err << test::readBytes(folder_->file("c.err"));
    }

    static std::string output(const std::string& name) { return test::readBytes(folder_->file(name + ".out")); }
    static int code(const std::string& name) {
        return std::stoi(test::readBytes(folder_->file(name + ".rc")));
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> all;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            all.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return all;
    }

    static test::TempFolder* folder_;
    static test::ProcessResult* result_;
};

test::TempFolder* DiffEndToEnd::folder_ = nullptr;
test::ProcessResult* DiffEndToEnd::result_ = nullptr;

TEST_F(DiffEndToEnd, IdleMachineShowsNoChangeUnlessAllIsAsked) {
    EXPECT_EQ(code("idle"), 0) << test::readBytes(folder_->file("idle.err"));
    EXPECT_NE(output("idle").find("\nno change\n"), std::string::npos) << output("idle");
    // The clock moved, and each run is a process of its own.
    const std::string all = output("idle-all");
    EXPECT_EQ(code("idle-all") & 7, 7) << all;
    EXPECT_NE(all.find("\"property\":\"LocalDateTime\""), std::string::npos);
    EXPECT_NE(all.find("\"kind\":\"added\",\"host\":\"drifthost\",\"machine_id\":\"22222222222222222222222222222222\","
                       "\"class\":\"ZVX_Process\""),
              std::string::npos);
}

struct Expected {
    const char* name;
    std::vector<std::string> parts; // all in one line of the JSON report
    bool fromDocuments = true;      // documents say nothing of failed queries
    bool onlyWithAll = false;
};

class DiffCases : public DiffEndToEnd, public ::testing::WithParamInterface<Expected> {};

TEST_P(DiffCases, ReportedOnce) {
    std::vector<std::string> sources = {"journal"};
    if (GetParam().fromDocuments && !GetParam().onlyWithAll)
        sources.push_back("documents");
    if (GetParam().onlyWithAll)
        sources = {"idle-all"};
    else
        EXPECT_EQ(output("journal-all").find(GetParam().parts.front()) != std::string::npos, true);
    for (const std::string& source : sources) {
        std::size_t found = 0;
        for (const std::string& line : lines(output(source))) {
            bool all = true;
            for (const std::string& part : GetParam().parts)
                all = all && line.find(part) != std::string::npos;
            found += all ? 1 : 0;
        }
        EXPECT_EQ(found, 1u) << source << ":\n" << output(source);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiffCases,
    ::testing::Values(
        Expected{"PackageUpgraded",
                 {"\"kind\":\"changed\"", "ZVX:zv-up:amd64", "\"property\":\"VersionString\"", "\"old\":\"1.0\"",
                  "\"new\":\"2.0\""}},
        Expected{"PackageInstalled", {"\"kind\":\"added\"", "ZVX:zv-new:amd64", "\"VersionString\":\"0.1\""}},
        Expected{"PackageRemoved", {"\"kind\":\"removed\"", "ZVX:zv-gone:amd64", "\"VersionString\":\"1.0\""}},
        Expected{"HostileValues",
                 {"\"kind\":\"changed\"", "ZVX:zv-hostile:amd64", "\"property\":\"Manufacturer\"",
                  "\"old\":\"say \\\"hi\\\" back\\\\slash\\u000d end\"",
                  "\"new\":\"bad \xEF\xBF\xBD byte \\\"\\\\\\\\\\\"\""}},
        Expected{"KeyWithEscapedQuote",
                 {"\"kind\":\"changed\"", "InstanceID=\\\"ZVX:zv\\\\\\\"quote:amd64\\\"",
                  "\"property\":\"VersionString\"", "\"old\":\"1.0\"", "\"new\":\"1.1\""}},
        Expected{"OsReleaseEditedOldName", {"\"kind\":\"removed\"", "\"class\":\"ZVX_OperatingSystem\"", "Zv Test 1"}},
        Expected{"OsReleaseEditedNewName", {"\"kind\":\"added\"", "\"class\":\"ZVX_OperatingSystem\"", "Zv Test 2"}},
        Expected{"FileSystemUnmounted", {"\"kind\":\"removed\"", "\"class\":\"ZVX_LocalFileSystem\"", "mnt-old"}},
        Expected{"FileSystemMounted", {"\"kind\":\"added\"", "\"class\":\"ZVX_LocalFileSystem\"", "mnt-new"}},
        Expected{"ProcessStarted",
                 {"\"kind\":\"added\"", "\"class\":\"ZVX_Process\"", "\"CommandLine\":\"sleep 7777\""},
                 true,
                 true},
        Expected{"ClassFailedInTheNewRun",
                 {"\"kind\":\"failed\"", "\"class\":\"ZVX_NoSuchClass\"", "\"failed_in\":\"new\""},
                 false}),
    test::CaseName());

// Without what says which snapshot and where it came from, the journal's
// report and the documents' are the same, line for line.
TEST_F(DiffEndToEnd, DocumentsAndJournalAgree) {
    const std::regex snapshots(",\"old_run_id\".*$");
    const std::regex host("\"host\":[^,]*,\"machine_id\":[^,]*,");
    std::multiset<std::string> fromJournal;
    std::multiset<std::string> fromDocuments;
    for (const std::string& line : lines(output("journal")))
        if (line.find("\"kind\":\"failed\"") == std::string::npos)
            fromJournal.insert(std::regex_replace(std::regex_replace(line, snapshots, ""), host, ""));
    for (const std::string& line : lines(output("documents")))
        fromDocuments.insert(std::regex_replace(std::regex_replace(line, snapshots, ""), host, ""));
    EXPECT_EQ(fromJournal, fromDocuments);
    EXPECT_FALSE(fromJournal.empty());
    EXPECT_EQ(code("journal"), 1 + 2 + 4 + 8);
    EXPECT_EQ(code("documents"), 1 + 2 + 4);
    // The text report says the same, for people.
    const std::string text = output("journal-text");
    EXPECT_NE(text.find("ZVX_NoSuchClass: query failed in the new snapshot only\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      VersionString: \"1.0\" \xE2\x86\x92 \"2.0\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZVX_SoftwareIdentity: 1 added, 1 removed, 3 changed (3 properties)\n"), std::string::npos)
        << text;
}

// A class whose query failed in the later delivery (its figures name it)
// is that one record, not the removal of every instance it had before.
TEST_F(DiffEndToEnd, ClassFailedInOneDeliveryIsNoRemoval) {
    const std::string document = test::readBytes(folder_->file("b.xml"));
    std::string without = document;
    const std::string open = "   <VALUE.OBJECT>\r\n <INSTANCE CLASSNAME=\"ZVX_LocalFileSystem\">";
    const std::string close = " </VALUE.OBJECT>\r\n";
    std::size_t removed = 0;
    for (std::size_t at; (at = without.find(open)) != std::string::npos; ++removed)
        without.erase(at, without.find(close, at) + close.size() - at);
    ASSERT_GT(removed, 0u);
    test::SyntheticRun before;
    before.document = document;
    before.runId = "0123456789abcdef0123456789abcdef";
    test::SyntheticRun after = before;
    after.document = without;
    after.runId = "fedcba9876543210fedcba9876543210";
    after.realtime += 60000000;
    after.failedClasses = "  ZVX_LocalFileSystem\n";
    std::vector<test::JournalFields> entries = test::deliveryEntries(before);
    for (test::JournalFields& e : test::deliveryEntries(after))
        entries.push_back(std::move(e));
    const std::string stream = test::exportStream(entries);
    const test::ProcessResult r = test::runReader({"-", "diff", "--json"}, &stream);
    EXPECT_EQ(r.exitCode, 8) << r.err;
    const std::vector<std::string> reported = lines(r.out);
    ASSERT_EQ(reported.size(), 1u) << r.out;
    EXPECT_NE(reported[0].find("\"kind\":\"failed\",\"host\":\"alpha\""), std::string::npos) << reported[0];
    EXPECT_NE(reported[0].find("\"class\":\"ZVX_LocalFileSystem\",\"failed_in\":\"new\""), std::string::npos);
    EXPECT_NE(reported[0].find("\"new_run_id\":\"fedcba9876543210fedcba9876543210\""), std::string::npos);
}

} // namespace
} // namespace zv
