// report and metrics from ClickHouse say what they say from SQLite: the
// same fleet loaded into both, every CSV file of the two sites and the two
// metrics byte for byte the same, and each host's changes of the last day
// what ClickHouse's own changed-since-yesterday.sql answers.

#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/ReaderRun.h"
#include "reader/ReportFleet.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// Every file of a site that is not a page, by its path in the site. The
// pages differ in their footers (the database's name).
std::map<std::string, std::string> dataFiles(const std::string& site) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(site))
        if (entry.is_regular_file() && entry.path().extension() != ".html")
            out[fs::relative(entry.path(), site).string()] = readBytes(entry.path().string());
    return out;
}

// Over the last 24 hours, with nothing left out: the report counts every
// change.
std::size_t changesOf(const TempFolder& work, const std::string& host) {
    clickHouseQuery(0, "TRUNCATE TABLE zv_report.drift_ignore");
    writeBytes(work.file("params.tsv"), host + "\t" + std::to_string(::time(nullptr) - 86400) + "\n");
    RunOptions options;
    options.standardInput = work.file("params.tsv");
    const ProcessResult r = runProcess(
        {"/usr/bin/clickhouse-client", "--host", "127.0.0.1", "--port",
         std::to_string(ClickHouseServers::Get().TcpPort(0)), "--database", "zv_report", "--format",
         "TabSeparatedRaw", "--external", "--file=-", "--name=params", "--structure=host String, since Int64", "--query",
         readBytes(std::string(ZV_SOURCE_DIR) + "/packaging/examples/clickhouse/changed-since-yesterday.sql")},
        options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::size_t n = 0;
    for (const char c : r.out)
        n += c == '\n' ? 1 : 0;
    return n;
}

TEST(FleetReportFromClickHouse, SaysWhatItSaysFromSqlite) {
    ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
    TempFolder work;
    const ReportFleet fleet = reportFleet(nowMicroseconds());
    writeBytes(work.file("fleet.export"), fleetStream(fleet.snapshots));
    clickHouseQuery(0, "DROP DATABASE IF EXISTS zv_report");
    std::string error;
    clickHouseQuery(0, "CREATE DATABASE zv_report", &error);
    ASSERT_EQ(error, "");
    const std::string clickhouse = ClickHouseServers::Get().Url(0) + "?database=zv_report";
    const std::string sqlite = work.file("fleet.sqlite");
    for (const std::string target : {"--sqlite", "--clickhouse"}) {
        RunOptions options;
        options.standardInput = work.file("fleet.export");
        const ProcessResult load =
            runProcess({readerPath(), "-", "load", target, target == "--sqlite" ? sqlite : clickhouse}, options);
        ASSERT_EQ(load.exitCode, 0) << load.err;
    }

    const ProcessResult fromSqlite = runReader({"report", "--sqlite", sqlite, "--output", work.file("sqlite")});
    ASSERT_EQ(fromSqlite.exitCode, 0) << fromSqlite.err;
    const ProcessResult fromClickHouse =
        runReader({"report", "--clickhouse", clickhouse, "--output", work.file("clickhouse")});
    ASSERT_EQ(fromClickHouse.exitCode, 0) << fromClickHouse.err;
    const auto a = dataFiles(work.file("sqlite"));
    const auto b = dataFiles(work.file("clickhouse"));
    ASSERT_GT(a.size(), 20u);
    std::set<std::string> names, otherNames;
    for (const auto& [name, content] : a)
        names.insert(name);
    for (const auto& [name, content] : b)
        otherNames.insert(name);
    ASSERT_EQ(names, otherNames);
    for (const auto& [name, content] : a)
        EXPECT_EQ(b.at(name), content) << name;
    // The pages too, but for the footer's name of the database.
    for (const char* page : {"index.html", "software.html"}) {
        std::string one = readBytes(work.file("sqlite/") + page);
        std::string other = readBytes(work.file("clickhouse/") + page);
        one.erase(one.find("<footer>"));
        other.erase(other.find("<footer>"));
        EXPECT_EQ(one, other) << page;
    }

    const ProcessResult sqliteMetrics = runReader({"metrics", "--sqlite", sqlite});
    const ProcessResult clickHouseMetrics = runReader({"metrics", "--clickhouse", clickhouse});
    ASSERT_EQ(clickHouseMetrics.exitCode, 0) << clickHouseMetrics.err;
    EXPECT_EQ(clickHouseMetrics.out, sqliteMetrics.out);
    for (const std::string& host : fleet.fresh) {
        const std::string line = "zvtarnwick_changes_last_day{host=\"" + host + "\",machine_id=\"";
        const std::size_t at = clickHouseMetrics.out.find(line);
        ASSERT_NE(at, std::string::npos) << host;
        const std::size_t value = clickHouseMetrics.out.find(' ', at + line.size()) + 1;
        EXPECT_EQ(clickHouseMetrics.out.substr(value, clickHouseMetrics.out.find('\n', value) - value),
                  std::to_string(changesOf(work, host)))
            << host;
    }

    // The password never shows, not even for a database without the views.
    const ProcessResult missing = runReader({"report", "--clickhouse",
                                             "http://zvload:secret@127.0.0.1:" +
                                                 std::to_string(ClickHouseServers::Get().HttpPort(0)) +
                                                 "/?database=system",
                                             "--output", work.file("none")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.find("secret"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(work.file("none")));
}

} // namespace
} // namespace zv::test
