// load --clickhouse and load --sqlite against real components: three hosts
// of their own (host name, machine ID, journal, dpkg database, a small file
// system on /mnt) run the program on two days; a collector's folder made by
// systemd-journal-remote grows by a day; both databases are loaded from it
// and asked the same questions, in the sqlite3 shell and over ClickHouse's
// HTTP interface as an operator would, and must name the same hosts. Also
// through a Distributed table over two shards, after a load killed halfway,
// and with a delivery whose records arrive over two loads.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

// Runs the real program on throwaway machines, carries its journal through a collector's folder
// into the databases, and compares the answers with known ones and with each other. SetUpTestSuite
// does the slow part once: runOnMachine turns each HostDay into an export stream, kept in Shared,
// and leaves its document file on disk. The tests only read these; they append the streams to a
// folder of their own with collectStreams, or take a document file, then call load or runReader on
// a database freshDatabase has just made. The asking helpers return a failure as text, so that a
// broken query shows up as a wrong answer with its reason.
constexpr const char* kClasses = "ZVX_ComputerSystem\nZVX_SoftwareIdentity\nZVX_LocalFileSystem\n";

// One stanza of the dpkg status file. The fields go into the file as they are, so a line feed in a
// value must be followed by a blank, as in the default description; without it the next line would
// be read as a field of its own.
struct Package {
    std::string name;
    std::string version;
    std::string description = "a package\n of the test";
    // In units of 1024 bytes, as dpkg counts, and kept as text so that a test can give a number of
    // any length.
    std::string installedSize = "12";
};

// An empty line ends each stanza, the last one too; without it two packages would run into one.
std::string dpkgStatus(const std::vector<Package>& packages) {
    std::string text;
    for (const Package& p : packages)
        text += "Package: " + p.name + "\nStatus: install ok installed\nArchitecture: amd64\nVersion: " + p.version +
                "\nMaintainer: Test <test@example.org>\nInstalled-Size: " + p.installedSize +
                "\nSection: misc\nDescription: " + p.description + "\n\n";
    return text;
}

// Values that must come back as they were: quotes, backslashes, a carriage
// return, bytes that are not UTF-8 (U+FFFD in the document), and a size
// beyond the signed 64-bit range once in bytes.
const Package kHostile{"zvhostile", "1.0", "it's \"quoted\" \\back\\slash\r tab\there \xff\xfe end\n line two",
                       "18014398509481983"};

// What one machine looks like for one run. The machine ID has the 32 hexadecimal digits systemd
// asks for; varSize goes unchanged into the size option of a tmpfs mount.
struct HostDay {
    std::string host;
    std::string machineId;
    std::vector<Package> packages;
    std::string varSize = "20g"; // of the file system on /var
};

// The three hosts on day 1 and day 2: a package upgraded on web-a, the file
// system filling on db-b, a package removed on app-c.
std::vector<HostDay> day(int n) {
    // The versions are chosen so that comparing them as text gives the wrong answer: "2.10-1"
    // sorts before "2.9-1" as text but is the later version, and the epoch in "1:2.0-1" puts it
    // above every 2.x version without one. So against 2.10, web-a is below on day 1 only, db-b is
    // below on both days and app-c never is.
    return {
        {"web-a", std::string(32, 'a'), {{"zvlib", n == 1 ? "2.9-1" : "2.10-1"}, kHostile}},
        {"db-b", std::string(32, 'b'), {{"zvlib", "2.9.5-1"}}, n == 1 ? "20g" : "5g"},
        {"app-c", std::string(32, 'c'),
         n == 1 ? std::vector<Package>{{"zvlib", "1:2.0-1"}, {"zvtool", "0.1"}} : std::vector<Package>{{"zvlib", "1:2.0-1"}}},
    };
}

// One run of the program on a machine of its own; its journal's entries of
// the tool as an export stream, and its document file.
std::string runOnMachine(const TempFolder& folder, const HostDay& h, const std::string& tag) {
    // A folder for each host and tag, so that day 2 does not overwrite day 1. Tests find documents
    // again by this name, for example late-d-day1/snapshot.xml, so a change here must be made
    // there too.
    const std::string dir = folder.file(h.host + "-" + tag);
    std::filesystem::create_directories(dir + "/tmp");
    writeBytes(dir + "/list.cfg", kClasses);
    writeBytes(dir + "/status", dpkgStatus(h.packages));
    // tmpfs counts as a local file system here, so that /var, of the size
    // the day gives it, is one.
    writeBytes(dir + "/filesystems", "nodev\tproc\n\text4\n\ttmpfs\n");
    // With set -e the first command that fails ends the script, and the run counts as failed. The
    // order matters: the tmpfs hides whatever was in /var before, so the directories and the dpkg
    // status file can only be put there after the mount.
    std::string script = "set -e\nexport TMPDIR=" + shellQuoted(dir + "/tmp") + "\n" +
                         "mount --bind " + shellQuoted(dir + "/filesystems") + " /proc/filesystems\n" +
                         "mount -t tmpfs -o size=" + h.varSize + " zv-var /var\n" +
                         "mkdir -p /var/log/wbem /var/lib/dpkg\ncp " + shellQuoted(dir + "/status") +
                         " /var/lib/dpkg/status\n";
    // The sync makes journald write out what it still holds before the export reads the journal;
    // without it the last records of the run could be absent from the stream. The match on the
    // identifier keeps other services' entries out.
    script += shellQuoted(programPath()) + " /LogMode:both /Config:" + shellQuoted(dir + "/list.cfg") +
              " /Output:" + shellQuoted(dir + "/snapshot.xml") + " 2>" + shellQuoted(dir + "/run.err") + "\n" +
              "journalctl --sync\njournalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >" +
              shellQuoted(dir + "/stream") + "\n";
    // The machine script takes the host name and the machine ID first, then the command to run
    // inside.
    const ProcessResult r = runProcess({"/bin/bash", machineScript(), h.host, h.machineId, "/bin/bash", "-c", script});
    // An empty stream stands for a failed run. SetUp checks for it, so the failure is reported by
    // every test that would have used the stream, before its body starts.
    if (r.exitCode != 0)
        return {};
    return readBytes(dir + "/stream");
}

// Opened read-only, so asking can neither create nor change the database. The tab as separator
// gives the same text as ClickHouse's TSVRaw, which lets the tests compare both answers as plain
// strings.
std::string sqliteAnswer(const std::string& database, const std::string& sql) {
    const ProcessResult r = runProcess({"/usr/bin/sqlite3", "-readonly", "-separator", "\t", database, sql});
    return r.exitCode == 0 ? r.out : "sqlite3 failed: " + r.err;
}

// With --fail-with-body curl ends with an error on an HTTP error status but still prints the body,
// where ClickHouse puts its reason; that is why the failure text holds the output as well as the
// error stream.
std::string clickHouseAnswer(int server, const std::string& database, const std::string& sql) {
    const ProcessResult r =
        runProcess({"/usr/bin/curl", "-sS", "--fail-with-body", "--max-time", "60", "--data-binary", sql,
                    ClickHouseServers::Get().Url(server) + "?database=" + database + "&default_format=TSVRaw"});
    return r.exitCode == 0 ? r.out : "clickhouse failed: " + r.out + r.err;
}

// The example questions of packaging/examples, asked as their files say:
// SQLite's in the sqlite3 shell with its parameters, ClickHouse's with
// clickhouse-client and the parameters as the table `params`.
struct Question {
    // The same name is looked up under sqlite/ and under clickhouse/, so both versions of a
    // question must be called alike.
    std::string file;
    // Each is a name and a value as the shell's .parameter set takes them, such as "@mount /var".
    std::vector<std::string> sqliteParameters;
    std::string structure; // of params; empty: none
    std::string params;    // its one row
};

std::string examples() {
    return std::string(ZV_SOURCE_DIR) + "/packaging/examples/";
}

// The parameters are set by -cmd, which the shell runs before it reads the question from standard
// input. A shell fed that way carries on after an error by default, so anything on the error
// stream counts as a failure too.
std::string askSqlite(const std::string& database, const Question& q) {
    std::vector<std::string> argv{"/usr/bin/sqlite3", "-readonly", "-separator", "\t"};
    for (const std::string& p : q.sqliteParameters) {
        argv.push_back("-cmd");
        // The shell takes the value as an SQL expression if it is one and as text otherwise:
        // 10000000000 is bound as an integer, /var as text.
        argv.push_back(".parameter set " + p);
    }
    argv.push_back(database);
    RunOptions options;
    options.standardInput = examples() + "sqlite/" + q.file;
    const ProcessResult r = runProcess(argv, options);
    return r.exitCode == 0 && r.err.empty() ? r.out : "sqlite3 failed: " + r.err;
}

// The question travels in --query, which leaves standard input free for the one row of params.
// That row is written to params.tsv in the work folder and overwritten by the next question, so
// questions sharing a folder must be asked one after the other.
std::string askClickHouse(const TempFolder& work, int server, const std::string& database, const Question& q) {
    std::vector<std::string> argv{"/usr/bin/clickhouse-client", "--host", ClickHouseServers::Get().Host(server), "--port",
                                  std::to_string(ClickHouseServers::Get().TcpPort(server)), "--database", database,
                                  "--format", "TabSeparatedRaw", "--query", readBytes(examples() + "clickhouse/" + q.file)};
    RunOptions options;
    if (!q.structure.empty()) {
        options.standardInput = work.file("params.tsv");
        writeBytes(options.standardInput, q.params + "\n");
        // The options that describe an external table belong to the --external before them, so
        // --external has to come first and the structure after it.
        for (const char* a : {"--external", "--file=-", "--name=params"})
            argv.push_back(a);
        argv.push_back("--structure=" + q.structure);
    }
    const ProcessResult r = runProcess(argv, options);
    return r.exitCode == 0 ? r.out : "clickhouse-client failed: " + r.err;
}

// The single quotes keep the key together as one argument of the sqlite3 dot command. ClickHouse
// gets it bare, as the second field of a tab-separated row.
Question belowVersion(const std::string& package, const std::string& key) {
    return {"package-below-version.sql", {"@package " + package, "@version_key '" + key + "'"},
            "package String, version_key String", package + "\t" + key};
}

// The limit lies between the two sizes day() gives /var: 20g is 21474836480 bytes and stays above
// it while the file system is nearly empty, 5g is 5368709120 bytes and is below it even then.
Question lowSpace() {
    return {"low-space-on-var.sql", {"@mount /var", "@bytes 10000000000"}, "mount String, bytes Int64",
            "/var\t10000000000"};
}

Question changedSinceYesterday(const std::string& host) {
    // In seconds. Both "days" are runs made during the suite's setup, so a window of 86400 seconds
    // takes in both; what a question finds depends on which day has been loaded, not on the clock.
    // For the same reason it does no harm that two calls may differ by a second.
    const std::string since = std::to_string(::time(nullptr) - 86400);
    return {"changed-since-yesterday.sql", {"@host " + host, "@since " + since}, "host String, since Int64",
            host + "\t" + since};
}

// What, class, path and property of each line: the values' text is each
// database's own (NULL, reals).
std::string whatChanged(const std::string& answer) {
    std::istringstream in(answer);
    std::string line, out;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');)
            fields.push_back(field);
        // A line may have fewer fields, since reading up to each tab yields nothing for an empty
        // field at the end. Padding to seven keeps the indexes below within range, also for a line
        // of failure text.
        fields.resize(7);
        // Field 0 and everything from field 5 on, the old and new values, are dropped. A line "x,
        // changed, C, P, VersionString, 2.9-1, 2.10-1", with tabs for the commas, becomes
        // "changed, C, P, VersionString".
        out += fields[1] + "\t" + fields[2] + "\t" + fields[3] + "\t" + fields[4] + "\n";
    }
    return out;
}

// Takes the key from the program itself, so the tests hold no copy of its form. The line end is
// cut off because the key goes into a parameter and into a single row, which a line feed would
// break in two.
std::string versionKeyOf(const std::string& version) {
    const ProcessResult r = runReader({"version-key", version});
    std::string key = r.out;
    while (!key.empty() && key.back() == '\n')
        key.pop_back();
    return key;
}

// Running the machines is slow, so it happens once for all tests. A test must not change what
// shared_ holds, and keeps apart from the others by a TempFolder and database names of its own.
class LoadEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves shared_ null when not root; SetUp skips every test then, before anything reads
        // it.
        if (::geteuid() != 0)
            return;
        shared_ = new Shared;
        // All hosts finish day 1 before any starts day 2, so each host's second snapshot is the
        // later one.
        for (int n = 1; n <= 2; ++n)
            for (const HostDay& h : day(n))
                shared_->streams[n - 1].push_back(runOnMachine(shared_->folder, h, "day" + std::to_string(n)));
        // A bare 2.10 is lower than 2.10-1, since a version without a revision sorts first. So
        // web-a stops being "below" with the upgrade of day 2.
        shared_->key210 = versionKeyOf("2.10");
        HostDay late{"late-d", std::string(32, 'd'), {}};
        // 400 packages, each with a version of its own; IncompleteDeliveryIsLoadedWhenItCompletes
        // counts on that number.
        for (unsigned i = 0; i < 400; ++i) {
            std::string noise;
            // Digits that look random but are the same in every run. The arithmetic is unsigned
            // and may wrap, which is well defined: for i = 0, k = 0 gives "0" and k = 1 gives
            // 40503 * 7919 = "320743257".
            for (unsigned k = 0; k < 24; ++k)
                noise += std::to_string((i * 2654435761u + k * 40503u) % 1000003u * 7919u);
            late.packages.push_back({"zvnoise" + std::to_string(i), "1." + std::to_string(i), noise});
        }
        // The stream is not kept: only the document file is used later, by a test that makes the
        // journal records itself so that it can hold one back.
        runOnMachine(shared_->folder, late, "day1");
    }
    static void TearDownTestSuite() {
        // Deleting null does nothing, which covers the suite that was skipped for want of root.
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        // Must stay the first check: without root shared_ is null, and the loop below would read
        // through it.
        if (::geteuid() != 0)
            GTEST_SKIP() << "machines of their own need root (namespaces)";
        ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
        for (const auto& wave : shared_->streams)
            for (const std::string& stream : wave)
                ASSERT_FALSE(stream.empty()) << "a run on a machine of its own failed";
    }

    // Returns the error of the CREATE, empty when all went well. The result of the DROP is not
    // looked at: a database it could not remove makes the CREATE fail on the name that is still
    // taken.
    static std::string freshDatabase(int server, const std::string& name) {
        clickHouseQuery(server, "DROP DATABASE IF EXISTS " + name);
        std::string error;
        clickHouseQuery(server, "CREATE DATABASE " + name, &error);
        return error;
    }

    // The folder is an option of the program and goes before the command; target holds what
    // belongs to load itself, the database and options such as --jobs.
    static ProcessResult load(const std::string& directory, const std::vector<std::string>& target) {
        std::vector<std::string> arguments{"--directory", directory, "load"};
        arguments.insert(arguments.end(), target.begin(), target.end());
        return runReader(arguments);
    }

    struct Shared {
        TempFolder folder;
        // By day, counted from 0, then by host in the order of day(): streams[1][0] is web-a on
        // day 2.
        std::vector<std::string> streams[2];
        std::string key210;
    };
    static Shared* shared_;
};

LoadEndToEnd::Shared* LoadEndToEnd::shared_ = nullptr;

std::string url(int server, const std::string& database) {
    return ClickHouseServers::Get().Url(server) + "?database=" + database;
}

TEST_F(LoadEndToEnd, GrowingCollectorAnswersAlikeFromSqliteAndClickHouse) {
    TempFolder work;
    const std::string remote = work.file("remote");
    std::filesystem::create_directories(remote);
    const std::string sqlite = work.file("fleet.db");
    ASSERT_EQ(freshDatabase(0, "zv_fleet"), "");
    const std::vector<std::string> toSqlite{"--sqlite", sqlite};
    const std::vector<std::string> toClickHouse{"--clickhouse", url(0, "zv_fleet")};

    // Each starts with the tab that separates the machine ID from the host name before it.
    const std::string a = "\t" + std::string(32, 'a'), b = "\t" + std::string(32, 'b');
    const std::string zvlib = "root\\ZVX:ZVX_SoftwareIdentity.InstanceID=\"ZVX:zvlib:amd64\"";
    const std::string zvtool = "root\\ZVX:ZVX_SoftwareIdentity.InstanceID=\"ZVX:zvtool:amd64\"";
    // The answers come sorted by host. After day 2 only db-b is left, because web-a has 2.10-1 by
    // then.
    const std::string belowAfter[2] = {"db-b" + b + "\t2.9.5-1\nweb-a" + a + "\t2.9-1\n", "db-b" + b + "\t2.9.5-1\n"};
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE("after day " + std::to_string(n + 1));
        // Adds to the same folder on every pass, so on day 2 the loader finds files it has partly
        // read before.
        ASSERT_EQ(collectStreams(remote, shared_->streams[n]), "");
        for (const auto* target : {&toSqlite, &toClickHouse}) {
            // Read on from the cursors: the day before is not read again,
            // and a load right after reads nothing.
            const ProcessResult first = load(remote, *target);
            ASSERT_EQ(first.exitCode, 0) << first.err;
            EXPECT_NE(first.err.find("3 snapshots loaded into "), std::string::npos) << first.err;
            EXPECT_EQ(first.err.find("there already"), std::string::npos) << first.err;
            const ProcessResult again = load(remote, *target);
            ASSERT_EQ(again.exitCode, 0) << again.err;
            EXPECT_NE(again.err.find("0 snapshots loaded into "), std::string::npos) << again.err;
            EXPECT_EQ(again.err.find("there already"), std::string::npos) << again.err;
        }
        const std::string count = "SELECT count(), count(DISTINCT run_id) FROM snapshot";
        // 3 after day 1 and 6 after day 2. Total and distinct count must agree, or a run was
        // stored twice.
        const std::string expectedCount = std::to_string(3 * (n + 1)) + "\t" + std::to_string(3 * (n + 1)) + "\n";
        EXPECT_EQ(sqliteAnswer(sqlite, count), expectedCount);
        EXPECT_EQ(clickHouseAnswer(0, "zv_fleet", "SELECT count(), uniqExact(run_id) FROM snapshot"), expectedCount);
        SCOPED_TRACE("the example questions");
        const Question below = belowVersion("zvlib", shared_->key210);
        EXPECT_EQ(askSqlite(sqlite, below), belowAfter[n]);
        EXPECT_EQ(askClickHouse(work, 0, "zv_fleet", below), belowAfter[n]);
        const std::string low = askSqlite(sqlite, lowSpace());
        EXPECT_EQ(askClickHouse(work, 0, "zv_fleet", lowSpace()), low);
        // Cuts off the last column, the free bytes, which are not known beforehand. What remains
        // must be one line: a second one would leave the whole first line in front. For an empty
        // answer rfind gives npos, npos + 1 wraps to 0, and the result is empty, as expected on
        // day 1.
        EXPECT_EQ(low.substr(0, low.rfind('\t') + 1), n == 0 ? "" : "db-b" + b + "\t") << low;
        for (const char* host : {"web-a", "db-b", "app-c"}) {
            SCOPED_TRACE(host);
            const std::string changed = askSqlite(sqlite, changedSinceYesterday(host));
            EXPECT_EQ(whatChanged(askClickHouse(work, 0, "zv_fleet", changedSinceYesterday(host))),
                      whatChanged(changed));
            const std::string web = "changed\tZVX_SoftwareIdentity\t" + zvlib + "\tVersionString\t2.9-1\t2.10-1\n";
            const std::string app = "removed\tZVX_SoftwareIdentity\t" + zvtool + "\t";
            const std::string& mark = std::string(host) == "web-a" ? web : app;
            // For db-b only the agreement of the two databases is checked; no package changes
            // there, so there is no mark to look for.
            if (std::string(host) != "db-b") {
                // Checks both directions: the change must be absent while only day 1 is loaded and
                // present once day 2 is.
                EXPECT_EQ(changed.find(mark) != std::string::npos, n == 1) << changed;
            }
        }
    }

    // The hostile description and the size beyond int64, byte for byte the
    // same in both.
    const std::string where = " FROM latest_value WHERE host_name = 'web-a' AND path LIKE '%zvhostile%' "
                              "AND property_key IN ('description', 'installedsize') ORDER BY property_key";
    // In hexadecimal, so that tabs, carriage returns and line feeds inside the values cannot blur
    // the comparison. Both databases write the digits in upper case.
    const std::string fromSqlite = sqliteAnswer(sqlite, "SELECT property_key, hex(value_text)" + where);
    EXPECT_EQ(clickHouseAnswer(0, "zv_fleet", "SELECT property_key, hex(value_text)" + where), fromSqlite);
    const std::string size = " FROM latest_value WHERE host_name = 'web-a' AND path LIKE '%zvhostile%' "
                             "AND property_key = 'installedsize'";
    // 18014398509481983 * 1024 = 18446744073709550592, which is 2^64 - 1024. SQLite's integers are
    // signed and end at 2^63 - 1, so the number is asked for as text there and as an unsigned
    // integer in ClickHouse.
    EXPECT_EQ(sqliteAnswer(sqlite, "SELECT value_text" + size), "18446744073709550592\n");
    EXPECT_EQ(clickHouseAnswer(0, "zv_fleet", "SELECT value_uint" + size), "18446744073709550592\n");
    // Looking at one answer is enough, as the two were found equal above. EF BF BD is U+FFFD in
    // UTF-8.
    EXPECT_NE(fromSqlite.find("EFBFBD"), std::string::npos) << "the bytes that are not UTF-8 as U+FFFD";
}

TEST_F(LoadEndToEnd, ThroughADistributedTableOverTwoShards) {
    TempFolder work;
    const std::string remote = work.file("remote");
    std::filesystem::create_directories(remote);

    const std::string schema = readBytes(std::string(ZV_SOURCE_DIR) + "/reader/store/clickhouse-schema.sql");
    const std::string cluster = readBytes(std::string(ZV_SOURCE_DIR) + "/reader/store/clickhouse-cluster.sql");
    // Every server gets the plain tables in zv_local. The database zv, made on server 0 alone by
    // the cluster script, is the one the program loads into and the questions go to.
    for (int server = 0; server < ClickHouseServers::kCount; ++server) {
        ASSERT_EQ(freshDatabase(server, "zv_local"), "");
        const ProcessResult r = runProcess({"/bin/sh", "-c",
                                            "clickhouse-client --host " + ClickHouseServers::Get().Host(server) + " --port " +
                                                std::to_string(ClickHouseServers::Get().TcpPort(server)) +
                                                " --database zv_local --multiquery"},
                                           [&] {
                                               // The function is called on the spot: it writes the
                                               // schema to a file and hands that over as the
                                               // client's standard input.
                                               RunOptions o;
                                               o.standardInput = work.file("schema.sql");
                                               writeBytes(o.standardInput, schema);
                                               return o;
                                           }());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    ASSERT_EQ(freshDatabase(0, "zv"), "");
    RunOptions clusterInput;
    clusterInput.standardInput = work.file("cluster.sql");
    writeBytes(clusterInput.standardInput, cluster);
    const ProcessResult made = runProcess(
        {"/bin/sh", "-c",
         "clickhouse-client --host 127.0.0.1 --port " + std::to_string(ClickHouseServers::Get().TcpPort(0)) +
             " --database zv --multiquery"},
        clusterInput);
    ASSERT_EQ(made.exitCode, 0) << made.err;

    for (const auto& wave : shared_->streams) {
        ASSERT_EQ(collectStreams(remote, wave), "");
        const ProcessResult loaded = load(remote, {"--clickhouse", url(0, "zv")});
        // Prints the logs of both servers, because an insert sent to the first may fail on the
        // other shard.
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err << ClickHouseServers::Get().ErrorLog(0)
                                      << ClickHouseServers::Get().ErrorLog(1);
        EXPECT_NE(loaded.err.find("3 snapshots loaded into "), std::string::npos) << loaded.err;
    }
    // Right after the load, through the Distributed tables.
    EXPECT_EQ(clickHouseAnswer(0, "zv", "SELECT count() FROM snapshot"), "6\n");
    // The shards' own tables must add up to the 6 seen through zv; rows copied to both shards
    // would make 12. A query that fails counts as 0 here, since atoi finds no number in its text,
    // and so shows up as missing rows.
    int onShards = 0;
    for (int server = 0; server < ClickHouseServers::kCount; ++server)
        onShards += std::atoi(clickHouseAnswer(server, "zv_local", "SELECT count() FROM snapshot").c_str());
    EXPECT_EQ(onShards, 6);
    const std::string below = askClickHouse(work, 0, "zv", belowVersion("zvlib", shared_->key210));
    EXPECT_EQ(below, "db-b\t" + std::string(32, 'b') + "\t2.9.5-1\n");
    EXPECT_TRUE(askClickHouse(work, 0, "zv", lowSpace()).starts_with("db-b\t"));
    EXPECT_NE(askClickHouse(work, 0, "zv", changedSinceYesterday("app-c")).find("\tremoved\tZVX_SoftwareIdentity\t"),
              std::string::npos);
}

// A process of the test that must not outlive it, also when an assertion
// ends the test early (a RunningProcess waits for its end). Set to 0 once
// the process is waited for: its number may be another's then.
struct KilledAtEnd {
    int pid;
    ~KilledAtEnd() {
        // The test for a positive number is essential: kill with 0 would hit the test's own
        // process group, and with -1 every process it may signal.
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
};

TEST_F(LoadEndToEnd, KilledLoadLeavesNothingVisibleAndTheNextLoadsItOnce) {
    TempFolder work;
    const std::string remote = work.file("remote");
    std::filesystem::create_directories(remote);
    ASSERT_EQ(collectStreams(remote, shared_->streams[0]), "");
    ASSERT_EQ(freshDatabase(0, "zv_killed"), "");

    // The proxy holds the insert of the snapshot rows, which comes after
    // every other row of the snapshots; the load is killed while it waits.
    const std::string portFile = work.file("proxy.port");
    const std::string heldFile = work.file("held");
    // The pattern is the statement as it stands in the request's URL, with %20 for each blank. The
    // last %20 ends the table name, so a table whose name only begins with "snapshot" does not
    // match.
    RunningProcess proxy = startProcess({"/usr/bin/python3", std::string(ZV_SOURCE_DIR) + "/tests/clickhouse/hold-proxy.py",
                                         portFile, std::to_string(ClickHouseServers::Get().HttpPort(0)),
                                         "INSERT%20INTO%20snapshot%20", heldFile});
    // Declared after the RunningProcess and therefore destroyed before it: the process is killed
    // first, and the wait for its end cannot hang. The loader below follows the same order.
    KilledAtEnd proxyEnds{proxy.pid()};
    // Waits up to 100 * 50 ms = 5 seconds for the proxy to name its port. The loader gets 600 * 50
    // ms = 30 seconds to reach the held insert.
    for (int i = 0; i < 100 && !std::filesystem::exists(portFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(portFile));
    const std::string proxied = "http://127.0.0.1:" + readBytes(portFile) + "/?database=zv_killed";
    RunningProcess loader = startProcess({readerPath(), "--directory", remote, "load", "--clickhouse", proxied});
    KilledAtEnd loaderEnds{loader.pid()};
    for (int i = 0; i < 600 && !std::filesystem::exists(heldFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Kept in a variable and asserted only after both processes have ended, so that a failure can
    // print what the loader wrote. The loader is killed before the proxy: with the proxy gone
    // first its connection would break, and it could end by itself instead of by the signal
    // checked below.
    const bool held = std::filesystem::exists(heldFile);
    ::kill(loader.pid(), SIGKILL);
    const ProcessResult killed = loader.finish();
    loaderEnds.pid = 0;
    ::kill(proxy.pid(), SIGKILL);
    proxy.finish();
    proxyEnds.pid = 0;
    ASSERT_TRUE(held) << killed.err;
    EXPECT_EQ(killed.signal, SIGKILL);

    // Shows that the kill came in the middle of a load; had nothing been written yet, the empty
    // views below would prove nothing.
    EXPECT_NE(clickHouseAnswer(0, "zv_killed", "SELECT count() > 0 FROM value_history"), "0\n")
        << "the rows before the snapshot rows were written";
    // journal_cursor has to be empty too: a position stored there would make the next load pass
    // over the records of the killed one.
    for (const char* view : {"snapshot", "latest_snapshot", "latest_value", "changes", "instance_changes",
                             "journal_cursor"})
        EXPECT_EQ(clickHouseAnswer(0, "zv_killed", std::string("SELECT count() FROM ") + view), "0\n") << view;

    // Goes straight to the server this time, without the proxy.
    const ProcessResult again = load(remote, {"--clickhouse", url(0, "zv_killed")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("3 snapshots loaded into "), std::string::npos) << again.err;
    EXPECT_EQ(clickHouseAnswer(0, "zv_killed", "SELECT count(), uniqExact(run_id) FROM snapshot"), "3\t3\n");
    EXPECT_EQ(askClickHouse(work, 0, "zv_killed", belowVersion("zvlib", shared_->key210)),
              "db-b\t" + std::string(32, 'b') + "\t2.9.5-1\nweb-a\t" + std::string(32, 'a') + "\t2.9-1\n");
    // app-c has two packages on day 1, so two versions. The rows the killed load left behind must
    // not be counted beside those of the second load.
    EXPECT_EQ(clickHouseAnswer(0, "zv_killed",
                               "SELECT count() FROM latest_value WHERE host_name = 'app-c' AND property_key = "
                               "'versionstring'"),
              "2\n")
        << "each value once";
}

// A delivery whose last records reach the collector after a load: it waits
// in the database and is loaded, once, by the load after it completes.
// Every table's rows, the loader's clock left out: --jobs 1 and --jobs 4
// make the same history, day by day, the second compared with the first.
// The tables of each host's newest rows as they fold: which older rows
// are still there depends on when the server merged its parts.
std::string everyRow(const std::string& database) {
    std::string rows;
    // Views are left out, as they only show rows of the tables. Ordering by name gives the same
    // sequence for both databases.
    std::istringstream tables(clickHouseAnswer(
        0, database, "SELECT name FROM system.tables WHERE database = currentDatabase() AND engine NOT LIKE '%View' "
                     "ORDER BY name"));
    for (std::string table; std::getline(tables, table);) {
        std::string columns;
        std::istringstream names(clickHouseAnswer(0, database,
                                                  "SELECT name FROM system.columns WHERE database = currentDatabase() "
                                                  "AND table = '" + table + "' AND name NOT IN ('written_at', 'loaded_at')"));
        for (std::string name; std::getline(names, name);)
            columns += (columns.empty() ? "" : ", ") + name;
        const char* folded = table.starts_with("current_") ? " FINAL" : "";
        // Sorted by every selected column, so the order in which parallel jobs wrote the rows
        // makes no difference. The table's name stands above its rows, so a mismatch can be traced
        // to its table.
        rows += table + "\n" +
                clickHouseAnswer(0, database, "SELECT " + columns + " FROM " + table + folded + " ORDER BY " + columns);
    }
    return rows;
}

TEST_F(LoadEndToEnd, OneJobAndFourJobsWriteTheSameRows) {
    TempFolder work;
    const std::string remote = work.file("remote");
    std::filesystem::create_directories(remote);
    const char* jobs[] = {"1", "4"};
    for (const char* n : jobs)
        ASSERT_EQ(freshDatabase(0, std::string("zv_jobs") + n), "");
    for (const auto& wave : shared_->streams) {
        ASSERT_EQ(collectStreams(remote, wave), "");
        // Both databases are loaded from the same folder. Each holds its own journal_cursor, so
        // the first load takes nothing away from the second.
        for (const char* n : jobs) {
            const ProcessResult loaded =
                load(remote, {"--clickhouse", url(0, std::string("zv_jobs") + n), "--jobs", n});
            ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
            EXPECT_NE(loaded.err.find("3 snapshots loaded into "), std::string::npos) << loaded.err;
        }
    }
    const std::string one = everyRow("zv_jobs1");
    // Without this check two empty answers would pass as equal.
    EXPECT_NE(one.find("VersionString\t"), std::string::npos) << one.substr(0, 2000);
    EXPECT_EQ(everyRow("zv_jobs4"), one);
}

// Every day in one load: on four lanes a host's later snapshots are
// compared with the rows its lane has not sent yet.
TEST_F(LoadEndToEnd, EveryDayInOneLoadOnOneJobAndOnFourTheSameRows) {
    TempFolder work;
    const std::string remote = work.file("remote");
    std::filesystem::create_directories(remote);
    for (const auto& wave : shared_->streams)
        ASSERT_EQ(collectStreams(remote, wave), "");
    // Three hosts on two days: "6 snapshots loaded into ".
    const std::string snapshots = std::to_string(3 * std::size(shared_->streams)) + " snapshots loaded into ";
    for (const char* n : {"1", "4"}) {
        ASSERT_EQ(freshDatabase(0, std::string("zv_days") + n), "");
        const ProcessResult loaded = load(remote, {"--clickhouse", url(0, std::string("zv_days") + n), "--jobs", n});
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
        EXPECT_NE(loaded.err.find(snapshots), std::string::npos) << loaded.err;
    }
    const std::string one = everyRow("zv_days1");
    // The changes between day 1 and day 2 must be found although both days arrive in the same
    // load; otherwise the equality below could hold with no history at all.
    EXPECT_EQ(clickHouseAnswer(0, "zv_days1", "SELECT count() > 0 FROM value_change"), "1\n");
    EXPECT_EQ(everyRow("zv_days4"), one);
}

TEST_F(LoadEndToEnd, IncompleteDeliveryIsLoadedWhenItCompletes) {
    TempFolder work;
    const std::string remote = work.file("remote");
    std::filesystem::create_directories(remote);
    ASSERT_EQ(freshDatabase(1, "zv_late"), "");
    // Bears the same host name and machine ID as the machine that wrote the document.
    SyntheticRun run;
    run.hostname = "late-d";
    run.machineId = std::string(32, 'd');
    run.runId = "dddddddddddddddd0000000000000001";
    // A document the program wrote, of packages with descriptions that do
    // not compress: several records.
    run.document = readBytes(shared_->folder.file("late-d-day1/snapshot.xml"));
    const std::vector<JournalFields> entries = deliveryEntries(run);
    // One record can be held back only if there is another to send first; with a single one the
    // early part would be empty and no delivery would be under way.
    ASSERT_GE(entries.size(), 2u);
    const std::vector<std::string> target{"--clickhouse", url(1, "zv_late")};
    // Everything but the last record comes first. The second load starts after these, so it can
    // complete the snapshot only with what the first load kept of them.
    std::vector<JournalFields> early(entries.begin(), entries.end() - 1);
    std::vector<JournalFields> late(entries.end() - 1, entries.end());
    ASSERT_EQ(collectStreams(remote, {exportStream(early)}), "");
    const ProcessResult first = load(remote, target);
    ASSERT_EQ(first.exitCode, 0) << "a delivery still arriving is no failure: " << first.err;
    EXPECT_NE(first.err.find("0 snapshots loaded into "), std::string::npos) << first.err;
    EXPECT_EQ(clickHouseAnswer(1, "zv_late", "SELECT count() FROM snapshot"), "0\n");

    ASSERT_EQ(collectStreams(remote, {exportStream(late)}), "");
    const ProcessResult second = load(remote, target);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("1 snapshot loaded into "), std::string::npos) << second.err;
    // A further load must find nothing to do: the completed delivery does not count as waiting any
    // more.
    const ProcessResult third = load(remote, target);
    EXPECT_NE(third.err.find("0 snapshots loaded into "), std::string::npos) << third.err;
    EXPECT_EQ(clickHouseAnswer(1, "zv_late", "SELECT host_name, run_id FROM snapshot"),
              "late-d\t" + run.runId + "\n");
    // One version for each of the 400 packages, so the document was put together whole from its
    // records.
    EXPECT_EQ(clickHouseAnswer(1, "zv_late", "SELECT count() FROM latest_value WHERE property_key = 'versionstring'"),
              "400\n");
}

// An insert that the server refuses ends the load before any snapshot row
// is sent: nothing shows, and the failure says the server's reason.
TEST_F(LoadEndToEnd, RefusedInsertLeavesNoSnapshot) {
    ASSERT_EQ(freshDatabase(1, "zv_refused"), "");
    // A column of another type: ClickHouse refuses the values' rows.
    std::string error;
    // property_key is a UInt8 here, while the program writes names such as installedsize into it.
    // The table is made before the load, and the test rests on the program working with the table
    // it finds.
    clickHouseQuery(1, "CREATE TABLE zv_refused.value_history (instance_id Int64, host_id Int64, property_key UInt8, "
                       "snapshot_id Int64, taken_at Int64, property String, type String, is_array UInt8, "
                       "value_int Nullable(Int64), value_uint Nullable(UInt64), value_real Nullable(Float64), "
                       "value_text Nullable(String), version_key Nullable(String)) ENGINE = MergeTree() ORDER BY host_id",
                    &error);
    ASSERT_EQ(error, "");
    TempFolder work;
    const std::string document = work.file("ZvTarnwick-20260101-120000.xml");
    writeBytes(document, readBytes(shared_->folder.file("web-a-day1/snapshot.xml")));
    const ProcessResult r = runReader({"--document", document, "--host", "web-a", "--machine-id", std::string(32, 'a'),
                                       "load", "--clickhouse", url(1, "zv_refused")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot write the rows of value_history: ClickHouse at "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" loaded into "), std::string::npos) << r.err;
    // A count of 0 also shows that the table exists, since a missing one would answer with an
    // error text. No cursor and no host are left that would make the refused document look loaded.
    for (const char* table : {"snapshot", "host", "journal_cursor"})
        EXPECT_EQ(clickHouseAnswer(1, "zv_refused", std::string("SELECT count() FROM ") + table), "0\n") << table;
}

} // namespace
} // namespace zv::test
