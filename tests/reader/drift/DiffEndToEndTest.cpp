// The reader's diff over documents of the real program, on a machine of
// its own whose state the test changes between runs: packages (a private
// dpkg status), a file system mounted and another unmounted, a process
// started, os-release edited, hostile values, a key holding a quote, a
// class failing in the later run. The same changes must come from the
// documents, from the journal and from a database loaded from it.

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

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        all.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return all;
}

// The machine: runs A and B a second apart with nothing changed but a
// process started; then the changes, and run C with a class list that names a class the service does
// not know. Every diff's output and exit code lands in the folder.
class DiffEndToEnd : public ::testing::Test {
protected:
    // Machines of their own share the process table: the process this one
    // starts is told apart by its argument.
    static std::string sleeper() { return "7777." + std::to_string(::getpid()); }

    static void SetUpTestSuite() {
        if (::geteuid() != 0)
            return;
        folder_ = new test::TempFolder();
        const test::TempFolder& f = *folder_;
        const auto at = [&](const std::string& name) { return shellQuoted(f.file(name)); };
        for (const char* d : {"dpkg-old", "dpkg-new", "tmp"})
            std::filesystem::create_directories(f.file(d));
        // The mounted folders lie in the build tree, on a disk: the live
        // class leaves out file systems without a device, as /tmp may be.
        mounts_ = new std::filesystem::path(std::filesystem::current_path() /
                                            ("drift-mounts." + std::to_string(::getpid())));
        const auto onDisk = [&](const std::string& name) { return shellQuoted((*mounts_ / name).string()); };
        for (const char* d : {"fs-old", "fs-new", "mnt-old", "mnt-new"})
            std::filesystem::create_directories(*mounts_ / d);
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
                             "mount --bind " + onDisk("fs-old") + " " + onDisk("mnt-old") + "\n" +
                             run("a", defaults) + "sleep " + sleeper() + " & sleeper=$!\nsleep 1\n" + run("b", defaults) +
                             diff("idle", "diff") + diff("idle-all", "diff --all --json") +
                             "mount --bind " + at("dpkg-new") + " /var/lib/dpkg\n" +
                             "mount --bind " + at("os-new") + " /etc/os-release\n" +
                             "umount " + onDisk("mnt-old") + "\n" +
                             "mount --bind " + onDisk("fs-new") + " " + onDisk("mnt-new") + "\n" +
                             run("c", f.file("failing.cfg")) + "kill $sleeper\n" +
                             diff("journal", "diff --json") + diff("journal-text", "diff") +
                             diff("journal-all", "diff --all --json") +
                             diff("documents", "diff --json " + at("b.xml") + " " + at("c.xml")) +
                             reader + " load --sqlite " + at("history.db") + " 2>" + at("load.err") + " || exit 91\n" +
                             diff("database", "diff --json --sqlite " + at("history.db"));
        result_ = new test::ProcessResult(test::runProcess(
            {"/bin/bash", test::machineScript(), "drifthost", "22222222222222222222222222222222", "/bin/bash", "-c",
             script}));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete folder_;
        if (mounts_ != nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(*mounts_, ignored);
            delete mounts_;
        }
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
    static test::TempFolder* folder_;
    static std::filesystem::path* mounts_;
    static test::ProcessResult* result_;
};

test::TempFolder* DiffEndToEnd::folder_ = nullptr;
std::filesystem::path* DiffEndToEnd::mounts_ = nullptr;
test::ProcessResult* DiffEndToEnd::result_ = nullptr;

struct Expected {
    const char* name;
    std::vector<std::string> parts; // all in one line of the JSON report
    bool fromDocuments = true;      // documents say nothing of failed queries
};

// The changes made between runs B and C, each reported once by both forms.
const std::vector<Expected> kChanges = {
    {"PackageUpgraded",
     {"\"kind\":\"changed\"", "ZVX:zv-up:amd64", "\"property\":\"VersionString\"", "\"old\":\"1.0\"",
      "\"new\":\"2.0\""}},
    {"PackageInstalled", {"\"kind\":\"added\"", "ZVX:zv-new:amd64", "\"VersionString\":\"0.1\""}},
    {"PackageRemoved", {"\"kind\":\"removed\"", "ZVX:zv-gone:amd64", "\"VersionString\":\"1.0\""}},
    {"HostileValues",
     {"\"kind\":\"changed\"", "ZVX:zv-hostile:amd64", "\"property\":\"Manufacturer\"",
      "\"old\":\"say \\\"hi\\\" back\\\\slash\\u000d end\"", "\"new\":\"bad \xEF\xBF\xBD byte \\\"\\\\\\\\\\\"\""}},
    {"KeyWithEscapedQuote",
     {"\"kind\":\"changed\"", "InstanceID=\\\"ZVX:zv\\\\\\\"quote:amd64\\\"", "\"property\":\"VersionString\"",
      "\"old\":\"1.0\"", "\"new\":\"1.1\""}},
    {"OsReleaseEditedOldName", {"\"kind\":\"removed\"", "\"class\":\"ZVX_OperatingSystem\"", "Zv Test 1"}},
    {"OsReleaseEditedNewName", {"\"kind\":\"added\"", "\"class\":\"ZVX_OperatingSystem\"", "Zv Test 2"}},
    {"FileSystemUnmounted", {"\"kind\":\"removed\"", "\"class\":\"ZVX_LocalFileSystem\"", "mnt-old"}},
    {"FileSystemMounted", {"\"kind\":\"added\"", "\"class\":\"ZVX_LocalFileSystem\"", "mnt-new"}},
    {"ClassFailedInTheNewRun", {"\"kind\":\"failed\"", "\"class\":\"ZVX_NoSuchClass\"", "\"failed_in\":\"new\""},
     false},
};

// One test: the machine's runs are its fixture, made once.
TEST_F(DiffEndToEnd, ChangesOfTheMachineFromDocumentsAndJournal) {
    const auto matching = [&](const std::string& source, const std::vector<std::string>& parts) {
        std::size_t found = 0;
        for (const std::string& line : lines(output(source))) {
            bool all = true;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            found += all ? 1 : 0;
        }
        return found;
    };

    // Runs A and B: nothing changed but the volatile values and processes.
    EXPECT_EQ(code("idle"), 0) << test::readBytes(folder_->file("idle.err"));
    EXPECT_NE(output("idle").find("\nno change\n"), std::string::npos) << output("idle");
    EXPECT_EQ(code("idle-all") & 7, 7) << output("idle-all");
    EXPECT_EQ(matching("idle-all", {"\"kind\":\"changed\"", "\"property\":\"LocalDateTime\""}), 1u);
    EXPECT_EQ(matching("idle-all", {"\"kind\":\"added\",\"host\":\"drifthost\",\"machine_id\":"
                                    "\"22222222222222222222222222222222\",\"class\":\"ZVX_Process\"",
                                    "\"CommandLine\":\"sleep " + sleeper() + "\""}),
              1u);

    // Runs B and C.
    for (const Expected& change : kChanges) {
        SCOPED_TRACE(change.name);
        EXPECT_EQ(matching("journal", change.parts), 1u) << output("journal");
        EXPECT_EQ(matching("journal-all", change.parts), 1u);
        EXPECT_EQ(matching("database", change.parts), 1u) << output("database");
        EXPECT_EQ(matching("documents", change.parts), change.fromDocuments ? 1u : 0u) << output("documents");
    }
    EXPECT_EQ(code("journal"), 1 + 2 + 4 + 8);
    EXPECT_EQ(code("database"), 1 + 2 + 4 + 8);
    EXPECT_EQ(code("documents"), 1 + 2 + 4);

    // Without what says which snapshot and where it came from, the
    // journal's report and the documents' are the same, line for line.
    const std::regex snapshots(",\"old_run_id\".*$");
    const std::regex host("\"host\":[^,]*,\"machine_id\":[^,]*,");
    // A database keeps no order of an instance's properties.
    const std::regex values("\"values\":\\{.*\\}$");
    const auto reported = [&](const std::string& source, bool withFailed, bool ordered) {
        std::multiset<std::string> all;
        for (const std::string& line : lines(output(source))) {
            if (!withFailed && line.find("\"kind\":\"failed\"") != std::string::npos)
                continue;
            const std::string bare = std::regex_replace(std::regex_replace(line, snapshots, ""), host, "");
            all.insert(ordered ? bare : std::regex_replace(bare, values, "\"values\":{}"));
        }
        return all;
    };
    EXPECT_EQ(reported("journal", false, true), reported("documents", true, true));
    EXPECT_EQ(reported("journal", true, false), reported("database", true, false));

    // The text report says the same, for people.
    const std::string text = output("journal-text");
    EXPECT_NE(text.find("ZVX_NoSuchClass: query failed in the new snapshot only\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      VersionString: \"1.0\" \xE2\x86\x92 \"2.0\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZVX_SoftwareIdentity: 1 added, 1 removed, 3 changed (3 properties)\n"), std::string::npos)
        << text;
}

// Three deliveries of one host: X, then Y in which a class failed (its
// figures name it, its document lacks the class), then Z the same as X. A
// failed query is that one record, never its instances removed; which
// pairs are compared follows the run IDs and the time window.
struct PairCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::vector<std::string> failures; // "old" or "new" per pair, in order
};

class DiffDeliveryPairs : public ::testing::TestWithParam<PairCase> {};

const char* const kRunX = "0123456789abcdef0123456789abcdef";
const char* const kRunY = "1123456789abcdef0123456789abcdef";
const char* const kRunZ = "2123456789abcdef0123456789abcdef";

TEST_P(DiffDeliveryPairs, FailedClassReportedAsSuch) {
    const std::string document = test::readBytes(std::string(ZV_SOURCE_DIR) + "/tests/capture/expected/fixture-set.xml");
    std::string without = document;
    const std::string open = "   <VALUE.OBJECT>\r\n <INSTANCE CLASSNAME=\"Fixture_Generated\">";
    const std::string close = " </VALUE.OBJECT>\r\n";
    std::size_t removed = 0;
    for (std::size_t at; (at = without.find(open)) != std::string::npos; ++removed)
        without.erase(at, without.find(close, at) + close.size() - at);
    ASSERT_EQ(removed, 3u);
    std::vector<test::JournalFields> entries;
    test::SyntheticRun run;
    for (const char* id : {kRunX, kRunY, kRunZ}) {
        run.runId = id;
        run.document = id == kRunY ? without : document;
        run.failedClasses = id == kRunY ? "  Fixture_Generated\n" : "";
        for (test::JournalFields& e : test::deliveryEntries(run))
            entries.push_back(std::move(e));
        run.realtime += 60000000;
    }
    const std::string stream = test::exportStream(entries);
    std::vector<std::string> arguments = {"-", "diff", "--json"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const test::ProcessResult r = test::runReader(arguments, &stream);
    EXPECT_EQ(r.exitCode, GetParam().code) << r.err;
    const std::vector<std::string> reported = lines(r.out);
    ASSERT_EQ(reported.size(), GetParam().failures.size()) << r.out;
    for (std::size_t i = 0; i < reported.size(); ++i) {
        EXPECT_NE(reported[i].find("\"kind\":\"failed\",\"host\":\"alpha\""), std::string::npos) << reported[i];
        EXPECT_NE(reported[i].find("\"class\":\"Fixture_Generated\",\"failed_in\":\"" + GetParam().failures[i] +
                                   "\""),
                  std::string::npos)
            << reported[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiffDeliveryPairs,
    ::testing::Values(PairCase{"LastTwo", {}, 8, {"old"}},
                      PairCase{"TwoRunIds", {"--run-id", kRunX, "--run-id", kRunZ}, 0, {}},
                      PairCase{"OneRunIdAgainstTheOneBefore", {"--run-id", kRunY}, 8, {"new"}},
                      PairCase{"EveryPairInTheWindow", {"--since", "@0"}, 8, {"new", "old"}},
                      PairCase{"RunNotThere", {"--run-id", "3123456789abcdef0123456789abcdef"}, 18, {}},
                      PairCase{"OtherHost", {"--host", "beta"}, 18, {}}),
    test::CaseName());

} // namespace
} // namespace zv
