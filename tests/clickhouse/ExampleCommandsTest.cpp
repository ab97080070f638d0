// The commands in the comments of the shipped example questions, pasted
// into bash as they are written: two hosts of their own (web01, db02) run
// the program twice, their deliveries are loaded into SQLite and into a
// private ClickHouse, and every command of every example file runs in a
// folder that holds the examples and the database, with ZvTarnwickRead on
// the PATH and clickhouse-client pointed at the private server.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

std::string dpkgStatus(const std::vector<std::pair<std::string, std::string>>& packages) {
    std::string text;
    for (const auto& [name, version] : packages)
        text += "Package: " + name + "\nStatus: install ok installed\nArchitecture: amd64\nVersion: " + version + "\n\n";
    return text;
}

struct Run {
    std::vector<std::pair<std::string, std::string>> packages;
    std::string varSize;
};

// Runs of the program on a machine of its own; its deliveries as an export
// stream.
std::string runOn(const TempFolder& folder, const std::string& host, const std::string& machineId,
                  const std::vector<Run>& runs) {
    const std::string dir = folder.file(host);
    std::filesystem::create_directories(dir + "/tmp");
    writeBytes(dir + "/list.cfg", "ZVX_ComputerSystem\nZVX_OperatingSystem\nZVX_LocalFileSystem\nZVX_SoftwareIdentity\n");
    writeBytes(dir + "/filesystems", "nodev\tproc\n\text4\n\ttmpfs\n");
    std::string script = "set -e\nexport TMPDIR=" + shellQuoted(dir + "/tmp") + "\nmount --bind " +
                         shellQuoted(dir + "/filesystems") + " /proc/filesystems\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string status = dir + "/status" + std::to_string(i);
        writeBytes(status, dpkgStatus(runs[i].packages));
        script += i == 0 ? "mount -t tmpfs -o size=" + runs[i].varSize + " zv-var /var\n"
                         : "mount -o remount,size=" + runs[i].varSize + " /var\n";
        script += "mkdir -p /var/log/wbem /var/lib/dpkg\ncp " + shellQuoted(status) + " /var/lib/dpkg/status\n" +
                  shellQuoted(programPath()) + " /LogMode:eventlog /Config:" + shellQuoted(dir + "/list.cfg") +
                  " 2>>" + shellQuoted(dir + "/run.err") + "\n";
    }
    script += "journalctl --sync\njournalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >" + shellQuoted(dir + "/stream") +
              "\n";
    const ProcessResult r = runProcess({"/bin/bash", machineScript(), host, machineId, "/bin/bash", "-c", script});
    EXPECT_EQ(r.exitCode, 0) << r.err << readBytes(dir + "/run.err");
    return readBytes(dir + "/stream");
}

// The commands of a file's comment: the lines indented by "--   ", a line
// ending in "\" or "|" going on in the next.
std::vector<std::string> commandsOf(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> commands;
    bool goesOn = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("--   ")) {
            goesOn = false;
            continue;
        }
        const std::string text = line.substr(5);
        if (goesOn)
            commands.back() += "\n" + text;
        else
            commands.push_back(text);
        goesOn = !text.empty() && (text.back() == '\\' || text.back() == '|');
    }
    return commands;
}

// Each example of a store, copied where its commands run.
std::string examplesIn(const TempFolder& folder, const std::string& store) {
    const std::string place = folder.file(store);
    std::filesystem::create_directories(place);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZV_SOURCE_DIR) + "/packaging/examples/" + store))
        std::filesystem::copy_file(entry.path(), place + "/" + entry.path().filename().string());
    return place;
}

ProcessResult pasted(const std::string& command, const std::string& folder, const std::string& bin) {
    RunOptions options;
    options.workingDirectory = folder;
    options.environment = {{"PATH", bin + ":/usr/bin:/bin"}};
    return runProcess({"/bin/bash", "-o", "pipefail", "-c", command}, options);
}

class ExampleCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "machines of their own need root (namespaces)";
        ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
    }
};

TEST_F(ExampleCommands, EveryCommentCommandAnswersAsWritten) {
    TempFolder folder;
    // web01: old zlib1g (epoch 1) and bash, bash upgraded and /var filling
    // between its runs; db02 up to date.
    const std::vector<std::string> streams{
        runOn(folder, "web01", std::string(32, 'a'),
              {{{{"zlib1g", "1:1.2.11.dfsg-2"}, {"bash", "5.1-2"}}, "20g"},
               {{{"zlib1g", "1:1.2.11.dfsg-2"}, {"bash", "5.1-6"}}, "5g"}}),
        runOn(folder, "db02", std::string(32, 'b'),
              {{{{"zlib1g", "1:1.2.13.dfsg-1"}, {"bash", "5.2.15-2+b2"}}, "20g"},
               {{{"zlib1g", "1:1.2.13.dfsg-1"}, {"bash", "5.2.15-2+b2"}}, "20g"}}),
    };
    const std::string remote = folder.file("remote");
    std::filesystem::create_directories(remote);
    ASSERT_EQ(collectStreams(remote, streams), "");

    const std::string bin = folder.file("bin");
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(readerPath(), bin + "/ZvTarnwickRead");
    const std::string sqlite = examplesIn(folder, "sqlite");
    const std::string clickhouse = examplesIn(folder, "clickhouse");
    // clickhouse-client finds its server in the folder it runs in.
    writeBytes(clickhouse + "/clickhouse-client.xml",
               "<config><host>" + ClickHouseServers::Get().Host(0) + "</host><port>" +
                   std::to_string(ClickHouseServers::Get().TcpPort(0)) + "</port></config>\n");
    clickHouseQuery(0, "DROP DATABASE IF EXISTS zv");
    for (const std::vector<std::string>& target :
         {std::vector<std::string>{"--sqlite", sqlite + "/snapshots.sqlite"},
          std::vector<std::string>{"--clickhouse", ClickHouseServers::Get().Url(0) + "?database=zv"}}) {
        std::vector<std::string> arguments{"--directory", remote, "load"};
        arguments.insert(arguments.end(), target.begin(), target.end());
        const ProcessResult loaded = runReader(arguments);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    }

    // What each file's commands must answer, SQLite's rows or ClickHouse's.
    struct Expected {
        std::string file;
        std::vector<std::string> found;  // in every command's answer, in order of the commands
        std::vector<std::string> absent; // in none
    };
    const Expected expected[] = {
        {"package-below-version.sql", {"web01", "web01"}, {"db02"}},
        {"low-space-on-var.sql", {"web01"}, {"db02"}},
        {"changed-since-yesterday.sql", {"VersionString"}, {"AvailableSpace", "FreePhysicalMemory", "LocalDateTime"}},
        {"stopped-reporting.sql", {""}, {"web01", "db02"}},
        {"changes-per-day.sql", {""}, {}},
    };
    for (const std::string& place : {sqlite, clickhouse}) {
        for (const Expected& e : expected) {
            const std::vector<std::string> commands = commandsOf(place + "/" + e.file);
            ASSERT_FALSE(commands.empty()) << e.file;
            for (std::size_t i = 0; i < commands.size(); ++i) {
                SCOPED_TRACE(place + "/" + e.file + ": " + commands[i]);
                const ProcessResult r = pasted(commands[i], place, bin);
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(r.err, "");
                const std::string& found = e.found[std::min(i, e.found.size() - 1)];
                EXPECT_NE(r.out.find(found), std::string::npos) << r.out;
                for (const std::string& absent : e.absent)
                    EXPECT_EQ(r.out.find(absent), std::string::npos) << r.out;
            }
        }
    }
}

// A database of a loader before the ignore list was kept gets its table
// at the next load.
TEST_F(ExampleCommands, LoadKeepsTheIgnoreListInAnOlderDatabase) {
    TempFolder folder;
    const std::string db = folder.file("old.sqlite");
    const std::string empty;
    ASSERT_EQ(runReader({"-", "load", "--sqlite", db}, &empty).exitCode, 0);
    ASSERT_EQ(sqliteQuery(db, "DROP TABLE drift_ignore;"), "");
    ASSERT_EQ(runReader({"-", "load", "--sqlite", db}, &empty).exitCode, 0);
    EXPECT_EQ(sqliteQuery(db, "SELECT property_key FROM drift_ignore WHERE class_key = 'zvx_process';"), "\n");
    EXPECT_EQ(sqliteQuery(db, "SELECT count(*) FROM drift_ignore WHERE class_key = 'zvx_localfilesystem' "
                              "AND property_key = 'availablespace';"),
              "1\n");
}

} // namespace
} // namespace zv::test
