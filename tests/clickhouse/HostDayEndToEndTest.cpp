// changes-per-host-day.sql of both stores, asked as its comment says, over
// hosts in three zones: each change counts on its host's own day, which is
// not the UTC day for Tokyo after its midnight nor for New York before its
// own; SQLite and ClickHouse answer alike. A database of ClickHouse made
// before the host's time was kept gains it, on one server and over a
// cluster's shards.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticFleet.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

constexpr std::uint64_t kHour = 3600000000;
constexpr std::uint64_t kMarch1 = 1772323200000000; // 2026-03-01T00:00:00Z

FleetSnapshot snapshotOf(const std::string& host, int zone, std::uint64_t at, std::vector<FleetPackage> packages) {
    FleetSnapshot s;
    s.host = host;
    s.machineId = std::string(32, host[0]);
    s.takenAt = at;
    s.zoneMinutes = zone;
    s.packages = std::move(packages);
    return s;
}

// Each host's second snapshot changes a package: Tokyo's at 01:00 of
// 03-02 its time (16:00 UTC of 03-01), Berlin's at 23:30 of 03-01 its time
// and UTC's, New York's at 22:00 of 03-01 its time (03:00 UTC of 03-02),
// which also drops a package.
std::vector<FleetSnapshot> fleet() {
    return {
        snapshotOf("tokyo", 540, kMarch1 + 3 * kHour, {{"zvlib", "1.0"}}),
        snapshotOf("tokyo", 540, kMarch1 + 16 * kHour, {{"zvlib", "1.1"}}),
        snapshotOf("berlin", 60, kMarch1 + 10 * kHour, {{"zvlib", "1.0"}}),
        snapshotOf("berlin", 60, kMarch1 + 22 * kHour + kHour / 2, {{"zvlib", "1.1"}}),
        snapshotOf("newyork", -300, kMarch1 + 12 * kHour, {{"zvlib", "1.0"}, {"zvtool", "0.1"}}),
        snapshotOf("newyork", -300, kMarch1 + 27 * kHour, {{"zvlib", "1.1"}}),
    };
}

std::string examples() {
    return std::string(ZV_SOURCE_DIR) + "/packaging/examples/";
}

TEST(HostDay, ChangesCountOnTheirHostsOwnDayInBothStores) {
    ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
    TempFolder work;
    writeBytes(work.file("fleet.export"), fleetStream(fleet()));
    clickHouseQuery(0, "DROP DATABASE IF EXISTS zv_hostday");
    std::string error;
    clickHouseQuery(0, "CREATE DATABASE zv_hostday", &error);
    ASSERT_EQ(error, "");
    const std::string sqlite = work.file("fleet.sqlite");
    for (const std::string target : {"--sqlite", "--clickhouse"}) {
        RunOptions options;
        options.standardInput = work.file("fleet.export");
        // A loader on UTC: the hosts' days are their own, not the loader's.
        options.environment = {{"TZ", "UTC"}};
        const ProcessResult load = runProcess(
            {readerPath(), "-", "load", target,
             target == "--sqlite" ? sqlite : ClickHouseServers::Get().Url(0) + "?database=zv_hostday"},
            options);
        ASSERT_EQ(load.exitCode, 0) << load.err;
    }

    // Each second snapshot changes zvlib's version and the operating
    // system's local time; New York's also loses zvtool.
    const std::string expected = "2026-03-01\t4\t0\t1\n2026-03-02\t2\t0\t0\n";
    RunOptions shell;
    shell.standardInput = examples() + "sqlite/changes-per-host-day.sql";
    const ProcessResult fromSqlite = runProcess({"/usr/bin/sqlite3", "-readonly", "-separator", "\t", sqlite}, shell);
    ASSERT_EQ(fromSqlite.exitCode, 0) << fromSqlite.err;
    EXPECT_EQ(fromSqlite.out, expected);

    const ProcessResult fromClickHouse = runProcess(
        {"/usr/bin/clickhouse-client", "--host", ClickHouseServers::Get().Host(0), "--port",
         std::to_string(ClickHouseServers::Get().TcpPort(0)), "--database", "zv_hostday", "--format",
         "TabSeparatedRaw", "--query", readBytes(examples() + "clickhouse/changes-per-host-day.sql")});
    ASSERT_EQ(fromClickHouse.exitCode, 0) << fromClickHouse.err;
    EXPECT_EQ(fromClickHouse.out, expected);
}

std::string answer(int server, const std::string& sql) {
    std::string error;
    const std::string a = clickHouseQuery(server, sql + " FORMAT TSV", &error);
    return error.empty() ? a : "failed: " + error;
}

TEST(HostDay, AnEarlierDatabaseGainsTheHostsTimeOnEveryTable) {
    ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
    TempFolder work;
    const std::vector<FleetSnapshot> snapshots = fleet();
    writeBytes(work.file("first"), fleetStream({snapshots[0]}));
    writeBytes(work.file("second"), fleetStream({snapshots[1]}));
    struct Case {
        std::string database;
        std::vector<std::string> cluster;
        std::vector<std::string> tables; // server 0's; with a cluster, both servers' local tables
    };
    const Case cases[] = {
        {"zv_hostold", {}, {"zv_hostold.snapshot"}},
        {"zv_hostcluster", {"--cluster", "zv_shards"}, {"zv_hostcluster.snapshot", "zv_hostcluster_local.snapshot"}},
    };
    for (const Case& c : cases) {
        for (int server = 0; server < ClickHouseServers::kCount; ++server)
            for (const std::string& database : {c.database, c.database + "_local"})
                clickHouseQuery(server, "DROP DATABASE IF EXISTS " + database);
        const auto load = [&](const std::string& stream) {
            RunOptions options;
            options.standardInput = work.file(stream);
            std::vector<std::string> argv{readerPath(), "-", "load", "--clickhouse",
                                          ClickHouseServers::Get().Url(0) + "?database=" + c.database};
            argv.insert(argv.end(), c.cluster.begin(), c.cluster.end());
            return runProcess(argv, options);
        };
        const ProcessResult first = load("first");
        ASSERT_EQ(first.exitCode, 0) << c.database << ": " << first.err;
        // As an earlier loader left it: the Distributed table first.
        const int servers = c.cluster.empty() ? 1 : ClickHouseServers::kCount;
        for (const std::string& table : c.tables)
            for (int server = 0; server < (table.ends_with("_local.snapshot") ? servers : 1); ++server)
                ASSERT_EQ(answer(server, "ALTER TABLE " + table + " DROP COLUMN taken_local"), "") << table;

        const ProcessResult second = load("second");
        ASSERT_EQ(second.exitCode, 0) << c.database << ": " << second.err;
        for (const std::string& table : c.tables)
            for (int server = 0; server < (table.ends_with("_local.snapshot") ? servers : 1); ++server)
                EXPECT_EQ(answer(server, "SELECT name FROM system.columns WHERE database = '" +
                                             table.substr(0, table.find('.')) +
                                             "' AND table = 'snapshot' AND name = 'taken_local'"),
                          "taken_local\n")
                    << table << " on server " << server;
        EXPECT_EQ(answer(0, "SELECT taken_local FROM " + c.database + ".snapshot ORDER BY taken_at"),
                  "\n2026-03-02T01:00:00+09:00\n")
            << c.database;
    }
}

} // namespace
} // namespace zv::test
