// A fleet of 200 hosts loaded through the Distributed tables of the
// two-shard cluster, which the loaders make themselves: the hosts spread
// over the shards, each host whole on one of them; and a database of one
// server that does not exist is made.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

constexpr int kHosts = 200;
constexpr std::uint64_t kFirstRun = 1798079400000000; // microseconds

std::string hex32(unsigned n, char fill) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", n);
    return std::string(24, fill) + text;
}

// Host n's runs `first` to `last`, one a day; with `extra`, a package
// there on odd days only.
std::string fleetStream(int firstHost, int lastHost, int firstRun, int lastRun, bool extra = false) {
    std::vector<JournalFields> entries;
    for (int n = firstHost; n <= lastHost; ++n) {
        for (int day = firstRun; day <= lastRun; ++day) {
            SyntheticRun run;
            run.hostname = "host-" + std::to_string(n);
            run.machineId = hex32(static_cast<unsigned>(n), 'e');
            run.runId = hex32(static_cast<unsigned>(n * 100 + day), 'a');
            run.realtime = kFirstRun + static_cast<std::uint64_t>(day) * std::uint64_t{86400000000} + static_cast<std::uint64_t>(n);
            std::string packages;
            for (const std::string name : {"zvlib", "zvextra"}) {
                if (name == "zvextra" && !(extra && day % 2 == 1))
                    continue;
                packages += cimInstance(
                    "ZVX_SoftwareIdentity",
                    "\\\\H\\root\\ZVX:ZVX_SoftwareIdentity.InstanceID=&quot;ZVX:" + name + ":amd64&quot;",
                    cimProperty("InstanceID", "string", "ZVX:" + name + ":amd64") +
                        cimProperty("Name", "string", name) +
                        cimProperty("VersionString", "string", "1." + std::to_string(day)));
            }
            run.document = cimDocument(packages);
            for (JournalFields& e : deliveryEntries(run))
                entries.push_back(std::move(e));
        }
    }
    return exportStream(entries);
}

std::string answer(int server, const std::string& database, const std::string& sql) {
    std::string error;
    const std::string a = clickHouseQuery(server, sql + " FORMAT TSV", &error);
    (void)database;
    return error.empty() ? a : "failed: " + error;
}

class ClusterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
    }

    static std::string clusterUrl() { return ClickHouseServers::Get().Url(0) + "?database=zvfleet"; }

    static void dropFleet() {
        for (int server = 0; server < ClickHouseServers::kCount; ++server)
            for (const char* database : {"zvfleet", "zvfleet_local"})
                clickHouseQuery(server, std::string("DROP DATABASE IF EXISTS ") + database);
    }

    // Loaders of the given streams at once; "" when each loaded `snapshots`
    // (any number when negative).
    std::string loadAtOnce(const std::vector<std::string>& streams, const std::vector<std::string>& target,
                           int snapshots) {
        std::vector<RunningProcess> loaders;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            RunOptions options;
            options.standardInput = folder_.file("stream" + std::to_string(i));
            writeBytes(options.standardInput, streams[i]);
            std::vector<std::string> argv{readerPath(), "-", "load"};
            argv.insert(argv.end(), target.begin(), target.end());
            loaders.push_back(startProcess(argv, options));
        }
        std::string problem;
        for (RunningProcess& loader : loaders) {
            const ProcessResult r = loader.finish();
            if (r.exitCode != 0 ||
                (snapshots >= 0 && r.err.find(std::to_string(snapshots) + " snapshots loaded") == std::string::npos))
                problem += "exit " + std::to_string(r.exitCode) + ": " + r.err;
        }
        return problem;
    }

    TempFolder folder_;
};

// Two loaders make the databases and tables at once, each of half the
// fleet: what --cluster makes is safe to race.
TEST_F(ClusterEndToEnd, LoadersMakeTheClusterAndHostsSpreadEachWholeOnOne) {
    dropFleet();
    ASSERT_EQ(loadAtOnce({fleetStream(1, kHosts / 2, 0, 1), fleetStream(kHosts / 2 + 1, kHosts, 0, 1)},
                         {"--clickhouse", clusterUrl(), "--cluster", "zv_shards"}, kHosts),
              "")
        << ClickHouseServers::Get().ErrorLog(0) << ClickHouseServers::Get().ErrorLog(1);
    EXPECT_EQ(answer(0, "", "SELECT engine, count() FROM system.tables WHERE database = 'zvfleet' GROUP BY engine"),
              "Distributed\t17\n");
    EXPECT_EQ(answer(0, "", "SELECT count(), uniqExact(host_id) FROM zvfleet.snapshot"),
              std::to_string(2 * kHosts) + "\t" + std::to_string(kHosts) + "\n");
    // Once more: nothing to make, nothing loaded twice.
    const std::string again = fleetStream(1, 3, 0, 1);
    const ProcessResult r = runReader({"-", "load", "--clickhouse", clusterUrl(), "--cluster", "zv_shards"}, &again);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(answer(0, "", "SELECT count() FROM zvfleet.snapshot"), std::to_string(2 * kHosts) + "\n");

    int hosts = 0;
    for (int server = 0; server < ClickHouseServers::kCount; ++server) {
        SCOPED_TRACE(server);
        const int here = std::atoi(answer(server, "", "SELECT uniqExact(host_id) FROM zvfleet_local.snapshot").c_str());
        EXPECT_GE(here, kHosts * 35 / 100);
        EXPECT_LE(here, kHosts * 65 / 100);
        hosts += here;
        // Every row of a host where its snapshots are.
        for (const char* table : {"host", "instance", "instance_event", "value_history"})
            EXPECT_EQ(answer(server, "",
                             std::string("SELECT count() FROM zvfleet_local.") + table +
                                 " WHERE host_id NOT IN (SELECT host_id FROM zvfleet_local.snapshot)"),
                      "0\n")
                << table;
    }
    EXPECT_EQ(hosts, kHosts); // no host on both
    // Three shards of equal weight would take each 20 to 47%.
    const std::string thirds = answer(0, "", "SELECT min(c), max(c) FROM (SELECT intHash64(host_id) % 3 AS s, "
                                             "count() AS c FROM zvfleet.host GROUP BY s)");
    int least = 0, most = 0;
    ASSERT_EQ(std::sscanf(thirds.c_str(), "%d\t%d", &least, &most), 2) << thirds;
    EXPECT_GE(least, kHosts * 20 / 100);
    EXPECT_LE(most, kHosts * 47 / 100);
}

std::string sqliteAnswer(const std::string& database, const std::string& sql) {
    const ProcessResult r = runProcess({"/usr/bin/sqlite3", "-readonly", "-separator", "\t", database, sql});
    return r.exitCode == 0 ? r.out : "sqlite3 failed: " + r.err;
}

// Three loaders at once, two of them of the same delivery, the third of
// one that overlaps it (hosts 11 to 20 in both, as hosts that moved
// between collectors); then one more loader of the same, and one of host
// 11's next days: every snapshot once in every view, one history a host.
TEST_F(ClusterEndToEnd, LoadersSideBySideGiveEachSnapshotOnce) {
    dropFleet();
    const std::string sqlite = folder_.file("fleet.db");
    const std::vector<std::string> streams = {fleetStream(1, 20, 0, 2), fleetStream(11, 30, 1, 3),
                                              fleetStream(11, 30, 1, 3)};
    const std::vector<std::string> cluster = {"--clickhouse", clusterUrl(), "--cluster", "zv_shards"};
    const std::vector<std::string> file = {"--sqlite", sqlite};
    for (const auto& target : {cluster, file}) {
        ASSERT_EQ(loadAtOnce(streams, target, -1), "") << ClickHouseServers::Get().ErrorLog(0);
        ASSERT_EQ(loadAtOnce({streams[1]}, target, 0), "");
        ASSERT_EQ(loadAtOnce({fleetStream(11, 11, 4, 5)}, target, 2), "");
    }
    // 10 hosts of 3 days, 10 of 4, 10 of 3, and host 11's 2 more.
    const std::string snapshots = "102\t102\t30\n";
    EXPECT_EQ(answer(0, "", "SELECT count(), uniqExact(host_id, run_id), uniqExact(host_id) FROM "
                            "(SELECT DISTINCT snapshot_id, host_id, run_id FROM zvfleet.snapshot)"),
              snapshots);
    EXPECT_EQ(sqliteAnswer(sqlite, "SELECT count(), count(DISTINCT host_id || run_id), count(DISTINCT host_id) "
                                   "FROM snapshot"),
              "102\t102\t30\n");
    EXPECT_EQ(answer(0, "", "SELECT count(), uniqExact(host_id) FROM zvfleet.latest_snapshot"), "30\t30\n");
    EXPECT_EQ(answer(0, "", "SELECT count(), uniqExact(host_id) FROM zvfleet.latest_value WHERE property = 'VersionString'"),
              "30\t30\n");
    const std::string host11 = "SELECT value FROM zvfleet.latest_value WHERE host_name = 'host-11' AND property = 'VersionString'";
    EXPECT_EQ(answer(0, "", host11), "1.5\n");
    EXPECT_EQ(sqliteAnswer(sqlite, "SELECT value FROM latest_value WHERE host_name = 'host-11' AND property = "
                                   "'VersionString'"),
              "1.5\n");
    // Host 11's days 4 and 5, loaded after the others, each a change of
    // the day before, as in SQLite. (Loaders of different snapshots of one
    // host at the same moment may compare one with the day before the
    // other's: the days they raced on are not asked about.)
    const std::string changes11 = "SELECT old_value, new_value FROM zvfleet.changes WHERE host_name = 'host-11' "
                                  "AND new_value >= '1.4' ORDER BY new_taken_at";
    EXPECT_EQ(answer(0, "", changes11), "1.3\t1.4\n1.4\t1.5\n");
    EXPECT_EQ(sqliteAnswer(sqlite, "SELECT old_value, new_value FROM changes WHERE host_name = 'host-11' AND "
                                   "new_value >= '1.4' ORDER BY new_taken_at"),
              "1.3\t1.4\n1.4\t1.5\n");
    // diff reads the cluster as it reads SQLite.
    const ProcessResult fromCluster = runReader({"diff", "--clickhouse", clusterUrl(), "--host", "host-11", "--json"});
    const ProcessResult fromSqlite = runReader({"diff", "--sqlite", sqlite, "--host", "host-11", "--json"});
    EXPECT_EQ(fromCluster.out, fromSqlite.out) << fromCluster.err;
    EXPECT_EQ(fromCluster.exitCode, fromSqlite.exitCode);
}

std::string examples() {
    return std::string(ZV_SOURCE_DIR) + "/packaging/examples/";
}

// A shipped question, as its file says to ask it.
std::string askSqlite(const std::string& database, const std::string& file, const std::vector<std::string>& parameters) {
    std::vector<std::string> argv{"/usr/bin/sqlite3", "-readonly", "-separator", "\t"};
    for (const std::string& p : parameters) {
        argv.push_back("-cmd");
        argv.push_back(".parameter set " + p);
    }
    argv.push_back(database);
    RunOptions options;
    options.standardInput = examples() + "sqlite/" + file;
    const ProcessResult r = runProcess(argv, options);
    return r.exitCode == 0 && r.err.empty() ? r.out : "sqlite3 failed: " + r.err;
}

std::string askClickHouse(const TempFolder& work, int server, const std::string& database, const std::string& file,
                          const std::string& structure, const std::string& params) {
    std::vector<std::string> argv{"/usr/bin/clickhouse-client", "--host", ClickHouseServers::Get().Host(server),
                                  "--port", std::to_string(ClickHouseServers::Get().TcpPort(server)), "--database",
                                  database, "--format", "TabSeparatedRaw", "--query",
                                  readBytes(examples() + "clickhouse/" + file)};
    RunOptions options;
    if (!structure.empty()) {
        options.standardInput = work.file("params.tsv");
        writeBytes(options.standardInput, params + "\n");
        for (const char* a : {"--external", "--file=-", "--name=params"})
            argv.push_back(a);
        argv.push_back("--structure=" + structure);
    }
    const ProcessResult r = runProcess(argv, options);
    return r.exitCode == 0 ? r.out : "clickhouse-client failed: " + r.err;
}

std::string versionKeyOf(const std::string& version) {
    const ProcessResult r = runReader({"version-key", version});
    return r.out.substr(0, r.out.find('\n'));
}

// Hosts 1 to 10 four days, 11 and 12 the first two only; a package that
// comes and goes: the questions the same from SQLite, one server and the
// cluster.
TEST_F(ClusterEndToEnd, QuestionsAnswerAlikeInSqliteOneServerAndTheCluster) {
    dropFleet();
    clickHouseQuery(1, "DROP DATABASE IF EXISTS zvfleet_one");
    const std::string sqlite = folder_.file("fleet.db");
    const std::vector<std::string> streams = {fleetStream(1, 10, 0, 3, true), fleetStream(11, 12, 0, 1, true)};
    const std::string one = ClickHouseServers::Get().Url(1) + "?database=zvfleet_one";
    for (const auto& target : {std::vector<std::string>{"--sqlite", sqlite}, std::vector<std::string>{"--clickhouse", one},
                               std::vector<std::string>{"--clickhouse", clusterUrl(), "--cluster", "zv_shards"}})
        for (const std::string& stream : streams)
            ASSERT_EQ(loadAtOnce({stream}, target, -1), "");
    const std::string key = versionKeyOf("1.2");
    struct Asked {
        std::string file;
        std::vector<std::string> sqliteParameters;
        std::string structure, params, expected;
    };
    const std::vector<Asked> questions = {
        {"package-below-version.sql", {"@package zvlib", "@version_key '" + key + "'"},
         "package String, version_key String", "zvlib\t" + key,
         "host-11\t" + hex32(11, 'e') + "\t1.1\nhost-12\t" + hex32(12, 'e') + "\t1.1\n"},
        {"stopped-reporting.sql", {"@days 1"}, "days Int64", "1", ""},
        {"changes-per-day.sql", {}, "", "", ""},
    };
    for (const Asked& q : questions) {
        SCOPED_TRACE(q.file);
        const std::string fromSqlite = askSqlite(sqlite, q.file, q.sqliteParameters);
        if (!q.expected.empty()) {
            EXPECT_EQ(fromSqlite, q.expected);
        }
        EXPECT_EQ(askClickHouse(folder_, 1, "zvfleet_one", q.file, q.structure, q.params), fromSqlite);
        EXPECT_EQ(askClickHouse(folder_, 0, "zvfleet", q.file, q.structure, q.params), fromSqlite);
    }
    EXPECT_NE(askSqlite(sqlite, "stopped-reporting.sql", {"@days 1"}).find("host-12\t"), std::string::npos);
    // Day 1: 12 hosts changed zvlib, 12 got zvextra; day 2: 10 changed, 10
    // lost it; day 3: 10 changed, 10 got it back.
    EXPECT_NE(askSqlite(sqlite, "changes-per-day.sql", {}).find("\t12\t12\t0\n"), std::string::npos)
        << askSqlite(sqlite, "changes-per-day.sql", {});
}

TEST_F(ClusterEndToEnd, MissingDatabaseOfOneServerIsMade) {
    clickHouseQuery(1, "DROP DATABASE IF EXISTS zvfleet_one");
    const std::string stream = fleetStream(1, 2, 0, 1);
    const std::string target = ClickHouseServers::Get().Url(1) + "?database=zvfleet_one";
    const ProcessResult r = runReader({"-", "load", "--clickhouse", target}, &stream);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(answer(1, "", "SELECT count() FROM zvfleet_one.snapshot"), "4\n");
    EXPECT_EQ(answer(1, "", "SELECT count() FROM system.tables WHERE database = 'zvfleet_one' AND engine = 'Distributed'"),
              "0\n");
}

TEST_F(ClusterEndToEnd, UnknownClusterIsSaid) {
    const std::string stream = fleetStream(1, 1, 0, 0);
    const ProcessResult r =
        runReader({"-", "load", "--clickhouse", clusterUrl(), "--cluster", "zv_nowhere"}, &stream);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("has no cluster zv_nowhere in system.clusters"), std::string::npos) << r.err;
}

} // namespace
} // namespace zv::test
