// A fleet of 200 hosts loaded through the Distributed tables of the
// two-shard cluster: the hosts spread over the shards, each host whole on
// one of them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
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

// Host n's runs `first` to `last`, one a day.
std::string fleetStream(int firstHost, int lastHost, int firstRun, int lastRun) {
    std::vector<JournalFields> entries;
    for (int n = firstHost; n <= lastHost; ++n) {
        for (int day = firstRun; day <= lastRun; ++day) {
            SyntheticRun run;
            run.hostname = "host-" + std::to_string(n);
            run.machineId = hex32(static_cast<unsigned>(n), 'e');
            run.runId = hex32(static_cast<unsigned>(n * 100 + day), 'a');
            run.realtime = kFirstRun + static_cast<std::uint64_t>(day) * std::uint64_t{86400000000} + static_cast<std::uint64_t>(n);
            run.document = cimDocument(cimInstance(
                "ZVX_SoftwareIdentity", "\\\\H\\root\\ZVX:ZVX_SoftwareIdentity.InstanceID=&quot;ZVX:zvlib:amd64&quot;",
                cimProperty("InstanceID", "string", "ZVX:zvlib:amd64") +
                    cimProperty("VersionString", "string", "1." + std::to_string(day))));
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

    // By hand, as a user without --cluster would: the shards' tables in
    // zvfleet_local, the Distributed ones in zvfleet.
    std::string setUpByHand() {
        std::string problem;
        for (int server = 0; server < ClickHouseServers::kCount; ++server)
            for (const char* database : {"zvfleet", "zvfleet_local"})
                clickHouseQuery(server, std::string("DROP DATABASE IF EXISTS ") + database);
        const auto create = [&](int server, const std::string& database, const std::string& file) {
            std::string error;
            clickHouseQuery(server, "CREATE DATABASE " + database, &error);
            problem += error;
            RunOptions options;
            options.standardInput = folder_.file(database + ".sql");
            writeBytes(options.standardInput,
                       std::regex_replace(readBytes(std::string(ZV_SOURCE_DIR) + "/reader/store/" + file),
                                          std::regex("zv_local"), "zvfleet_local"));
            const ProcessResult r = runProcess({"/usr/bin/clickhouse-client", "--host", "127.0.0.1", "--port",
                                                std::to_string(ClickHouseServers::Get().TcpPort(server)),
                                                "--database", database, "--multiquery"},
                                               options);
            problem += r.exitCode == 0 ? "" : r.err;
        };
        for (int server = 0; server < ClickHouseServers::kCount; ++server)
            create(server, "zvfleet_local", "clickhouse-schema.sql");
        create(0, "zvfleet", "clickhouse-cluster.sql");
        return problem;
    }

    TempFolder folder_;
};

TEST_F(ClusterEndToEnd, HostsSpreadOverTheShardsEachWholeOnOne) {
    ASSERT_EQ(setUpByHand(), "");
    const std::string stream = fleetStream(1, kHosts, 0, 1);
    const ProcessResult r = runReader({"-", "load", "--clickhouse", clusterUrl()}, &stream);
    ASSERT_EQ(r.exitCode, 0) << r.err << ClickHouseServers::Get().ErrorLog(0);
    EXPECT_NE(r.err.find(std::to_string(2 * kHosts) + " snapshots loaded"), std::string::npos) << r.err;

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

} // namespace
} // namespace zv::test
