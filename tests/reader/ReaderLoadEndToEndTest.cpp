// The example questions over real snapshots: three machines of their own
// (host name, machine ID, journal, a /var and a package list of their own)
// each run the program twice; their deliveries reach a collector folder
// through systemd-journal-remote, are loaded into SQLite, and the
// questions' SQL files run in the sqlite3 shell as a user runs them.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

constexpr const char* kSqlite = "/usr/bin/sqlite3";

std::string package(const std::string& name, const std::string& version) {
    return "Package: " + name + "\nStatus: install ok installed\nArchitecture: amd64\nVersion: " + version + "\n\n";
}

struct Machine {
    std::string host;
    std::string machineId;
    std::string varSize[2];  // of /var at each run
    std::string packages[2]; // the dpkg status at each run
};

// Two runs on a machine of its own; its deliveries as an export stream.
std::string runTwice(const test::TempFolder& folder, const Machine& m, bool keepFiles) {
    const auto q = [](const std::string& s) { return test::shellQuoted(s); };
    test::writeBytes(folder.file("list.cfg"),
                     "ZVX_ComputerSystem\nZVX_OperatingSystem\nZVX_LocalFileSystem\nZVX_SoftwareIdentity\n");
    // tmpfs counts as a file system of a device, so that /var is one.
    test::writeBytes(folder.file("filesystems"), "nodev\tproc\nnodev\tsysfs\n\ttmpfs\n");
    std::filesystem::create_directories(folder.file("tmp"));
    std::filesystem::create_directories(folder.file("files"));
    std::string script = "set -e\nexport TMPDIR=" + q(folder.file("tmp")) + "\n" + "mount --bind " +
                         q(folder.file("filesystems")) + " /proc/filesystems\n";
    for (int i = 0; i < 2; ++i) {
        const std::string status = folder.file("status" + std::to_string(i));
        test::writeBytes(status, m.packages[i]);
        script += i == 0 ? "mount -t tmpfs -o size=" + m.varSize[0] + " zv-var /var\n"
                         : "mount -o remount,size=" + m.varSize[1] + " /var\n";
        script += "mkdir -p /var/log/wbem /var/lib/dpkg\ncp " + q(status) + " /var/lib/dpkg/status\n";
        const std::string output =
            folder.file("files/ZvTarnwick-20260105-101010" + std::string(i == 0 ? "" : "-2") + ".xml");
        script += q(test::programPath()) + " /LogMode:" + (keepFiles ? "both" : "eventlog") + " /Config:" +
                  q(folder.file("list.cfg")) + " /Output:" + q(output) + " 2>>" + q(folder.file("run.err")) + "\n";
    }
    script += "journalctl --sync\njournalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >" + q(folder.file("stream")) +
              "\n";
    const test::ProcessResult r =
        test::runProcess({"/bin/bash", test::machineScript(), m.host, m.machineId, "/bin/bash", "-c", script});
    EXPECT_EQ(r.exitCode, 0) << r.err << test::readBytes(folder.file("run.err"));
    return test::readBytes(folder.file("stream"));
}

// A question's SQL file in the sqlite3 shell, its parameters set as the
// docs/rows-and-sqlite.md shows.
std::string ask(const std::string& db, const std::string& file, const std::vector<std::string>& parameters) {
    std::vector<std::string> argv{kSqlite};
    for (const std::string& p : parameters) {
        argv.push_back("-cmd");
        argv.push_back(".parameter set " + p);
    }
    argv.push_back(db);
    test::RunOptions options;
    options.standardInput = std::string(ZV_SOURCE_DIR) + "/packaging/examples/sqlite/" + file;
    const test::ProcessResult r = test::runProcess(argv, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

class ReaderLoadEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "machines of their own need root (namespaces)";
        if (!std::filesystem::exists(kSqlite))
            GTEST_SKIP() << "needs the sqlite3 shell";
    }
};

TEST_F(ReaderLoadEndToEnd, ExampleQuestionsAnswerPerHostAndOverTime) {
    const Machine machines[] = {
        // Upgraded between its runs.
        {"alpha", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {"20g", "20g"},
         {package("zvpkg", "2.9-1"), package("zvpkg", "2.10-1")}},
        // Its /var fills; its package stays old.
        {"beta", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", {"20g", "5g"},
         {package("zvpkg", "2.9-5"), package("zvpkg", "2.9-5")}},
        // A package removed; an epoch sorts above any version without one.
        {"gamma", "cccccccccccccccccccccccccccccccc", {"20g", "20g"},
         {package("zvpkg", "1:0.5-1") + package("zvextra", "1.0"), package("zvpkg", "1:0.5-1")}},
    };
    test::TempFolder folder;
    std::vector<std::unique_ptr<test::TempFolder>> homes;
    std::vector<std::string> streams;
    for (const Machine& m : machines) {
        homes.push_back(std::make_unique<test::TempFolder>());
        streams.push_back(runTwice(*homes.back(), m, m.host == "gamma"));
    }
    const std::string remote = folder.file("remote");
    std::filesystem::create_directories(remote);
    ASSERT_EQ(test::collectStreams(remote, streams), "");

    const std::string db = folder.file("snapshots.sqlite");
    const test::ProcessResult loaded = test::runReader({"--directory", remote, "load", "--sqlite", db});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_NE(loaded.err.find("6 snapshots loaded"), std::string::npos) << loaded.err;

    const std::string key = test::runReader({"version-key", "2.10"}).out;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(ask(db, "package-below-version.sql",
                  {"@package zvpkg", "@version_key '" + key.substr(0, key.size() - 1) + "'"}),
              "beta|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|2.9-5\n");
    const std::string low = ask(db, "low-space-on-var.sql", {"@mount /var", "@bytes 10000000000"});
    EXPECT_TRUE(low.starts_with("beta|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|")) << low;
    EXPECT_EQ(std::count(low.begin(), low.end(), '\n'), 1) << low;

    const std::string alpha = ask(db, "changed-since-yesterday.sql", {"@host alpha", "@since 0"});
    EXPECT_NE(alpha.find("|changed|ZVX_SoftwareIdentity|root\\ZVX:ZVX_SoftwareIdentity.InstanceID=\"ZVX:zvpkg:amd64\""
                         "|VersionString|2.9-1|2.10-1\n"),
              std::string::npos)
        << alpha;
    const std::string gamma = ask(db, "changed-since-yesterday.sql", {"@host gamma", "@since 0"});
    EXPECT_NE(gamma.find("|removed|ZVX_SoftwareIdentity|root\\ZVX:ZVX_SoftwareIdentity.InstanceID=\"ZVX:zvextra:amd64\""
                         "|||\n"),
              std::string::npos)
        << gamma;
    EXPECT_EQ(gamma.find("zvpkg"), std::string::npos) << gamma;
    const std::string beta = ask(db, "changed-since-yesterday.sql", {"@host beta", "@since 0"});
    EXPECT_NE(beta.find("|changed|ZVX_LocalFileSystem|"), std::string::npos) << beta;
    EXPECT_EQ(beta.find("ZVX_SoftwareIdentity"), std::string::npos) << beta;

    // The same host from its document files: one host, not two.
    const std::string files = homes[2]->file("files");
    const test::ProcessResult documents = test::runReader(
        {"--document", files + "/ZvTarnwick-20260105-101010.xml", "--document", files + "/ZvTarnwick-20260105-101010-2.xml",
         "load", "--sqlite", db});
    ASSERT_EQ(documents.exitCode, 0) << documents.err;
    const test::ProcessResult hosts = test::runProcess({kSqlite, db, "SELECT count(*) FROM host;"});
    EXPECT_EQ(hosts.out, "3\n");
    const test::ProcessResult gammaSnapshots = test::runProcess(
        {kSqlite, db, "SELECT count(*) FROM snapshot JOIN host USING (host_id) WHERE host_name = 'gamma';"});
    EXPECT_EQ(gammaSnapshots.out, "4\n");
}

} // namespace
} // namespace zv
