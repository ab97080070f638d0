// diff over a loaded history, from either store: one fleet of deliveries
// (alpha with four runs, beta with two, gamma with one) loaded into an
// SQLite file, into a ClickHouse database of one server and through the
// Distributed tables of a cluster of two, then asked the same selections;
// in ClickHouse beside the rows that a load killed halfway leaves unseen.
// diff --sqlite FILE and diff --clickhouse URL must write the same report,
// byte for byte, as text and as JSON, with the same exit code; and the
// deliveries themselves the same changes in the same order, but for where
// each snapshot came from. Two hosts are compared only when asked.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

const char* const kAlpha[] = {"a100000000000000000000000000000a", "a200000000000000000000000000000a",
                              "a300000000000000000000000000000a", "a400000000000000000000000000000a"};
const char* const kBeta[] = {"b100000000000000000000000000000b", "b200000000000000000000000000000b"};
const char* const kGamma = "c100000000000000000000000000000c";
constexpr std::uint64_t kFirstRun = 1798079400000000; // microseconds
constexpr std::uint64_t kMinute = 60000000;

std::string arrayProperty(const std::string& name, const std::string& type, const std::vector<std::string>& values) {
    std::string out = "  <PROPERTY.ARRAY NAME=\"" + name + "\" TYPE=\"" + type + "\">\r\n  <VALUE.ARRAY>";
    for (const std::string& v : values)
        out += "<VALUE>" + v + "</VALUE>";
    return out + "</VALUE.ARRAY></PROPERTY.ARRAY>\r\n";
}

std::string nullProperty(const std::string& name, const std::string& type) {
    return "  <PROPERTY NAME=\"" + name + "\" TYPE=\"" + type + "\"></PROPERTY>\r\n";
}

std::string package(const std::string& name, const std::string& version, const std::string& more = "") {
    return cimInstance("ZVX_SoftwareIdentity",
                       "\\\\H\\root\\ZVX:ZVX_SoftwareIdentity.InstanceID=&quot;ZVX:" + name + ":amd64&quot;",
                       cimProperty("InstanceID", "string", "ZVX:" + name + ":amd64") +
                           cimProperty("VersionString", "string", version) + more);
}

// Alpha's run n (0 to 3): a package upgraded, one installed, one removed
// and back, a keyless instance, a value that becomes null, a datetime and
// arrays that change (a tab, a quote, text beyond the BMP), and a class
// whose query fails in run 1 only.
std::string alphaDocument(int n) {
    std::string instances = package("keep", n < 3 ? "1.0" : "1.1");
    instances += package("up", n == 0 ? "1.0" : "2.0",
                         (n == 0 ? cimProperty("Size", "uint64", "18446744073709551615")
                                 : n == 1 ? cimProperty("Size", "uint64", "12") : nullProperty("Size", "uint64")) +
                             cimProperty("Ratio", "real64", n == 0 ? "0.1" : "1e+20") +
                             cimProperty("Ok", "boolean", n == 0 ? "true" : "false"));
    if (n != 1)
        instances += package("gone", "1.0");
    if (n != 0)
        instances += package("new", "0.1");
    instances += cimInstance("Test_Keyless", "", cimProperty("A", "string", n == 0 ? "x" : "y"));
    const std::vector<std::vector<std::string>> tags = {
        {"a", "b&quot;q", "tab&#9;here"}, {"a", "b&quot;q"}, {}, {}};
    instances += cimInstance("Test_Times", "\\\\H\\root\\ZVX:Test_Times.Id=&quot;1&quot;",
                             cimProperty("Id", "string", "1") +
                                 cimProperty("When", "datetime",
                                             n == 0 ? "20260101120000.000000+060" : "20260102120000.000000+060") +
                                 arrayProperty("Tags", "string", tags[static_cast<std::size_t>(n)]) +
                                 arrayProperty("Sizes", "sint64", {"1", n < 2 ? "2" : "3"}));
    if (n != 1)
        instances += cimInstance("Test_Flaky", "\\\\H\\root\\ZVX:Test_Flaky.Id=&quot;1&quot;",
                                 cimProperty("Id", "string", "1"));
    return cimDocument(instances);
}

// Beta's: a package and a hostile text that change.
std::string betaDocument(int n) {
    return cimDocument(package("tool", n == 0 ? "3.0" : "3.1",
                               cimProperty("Description", "string",
                                           n == 0 ? "say &quot;hi&quot; back\\slash&#13; end"
                                                  : "caf\xC3\xA9 \xF0\x9F\x98\x80 &lt;b&gt;")));
}

std::string fleetStream() {
    std::vector<JournalFields> entries;
    SyntheticRun run;
    const auto add = [&](const std::string& host, char machine, const std::string& runId, std::uint64_t at,
                         const std::string& document, const std::string& failed) {
        run.hostname = host;
        run.machineId = std::string(32, machine);
        run.runId = runId;
        run.realtime = at;
        run.document = document;
        run.failedClasses = failed;
        for (JournalFields& e : deliveryEntries(run))
            entries.push_back(std::move(e));
    };
    for (int n = 0; n < 4; ++n)
        add("alpha", 'a', kAlpha[n], kFirstRun + static_cast<std::uint64_t>(n) * kMinute, alphaDocument(n),
            n == 1 ? "  Test_Flaky\n" : "");
    for (int n = 0; n < 2; ++n)
        add("beta", 'b', kBeta[n], kFirstRun + 30000000 + static_cast<std::uint64_t>(n) * kMinute, betaDocument(n), "");
    add("gamma", 'c', kGamma, kFirstRun, betaDocument(0), "");
    return exportStream(entries);
}

// "@seconds" of alpha's run n, give or take a second.
std::string aroundRun(int n, int seconds) {
    const auto at = static_cast<std::int64_t>((kFirstRun + static_cast<std::uint64_t>(n) * kMinute) / 1000000);
    return "@" + std::to_string(at + seconds);
}

// The same fleet in the three databases, loaded once for all cases.
class HistoryDiffEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new Shared;
        if (!ClickHouseServers::Get().Started())
            return;
        shared_->stream = fleetStream();
        shared_->sqlite = shared_->folder.file("fleet.db");
        shared_->problem = setUpCluster();
        for (const std::vector<std::string>& target :
             {std::vector<std::string>{"--sqlite", shared_->sqlite},
              std::vector<std::string>{"--clickhouse", oneServer()},
              std::vector<std::string>{"--clickhouse", cluster()}}) {
            std::vector<std::string> arguments{"-", "load"};
            arguments.insert(arguments.end(), target.begin(), target.end());
            const ProcessResult r = runReader(arguments, &shared_->stream);
            if (r.exitCode != 0 || r.err.find("7 snapshots loaded") == std::string::npos)
                shared_->problem += "load " + target.back() + ": " + r.err;
        }
        addUnseenRows(1, "zvdiff_one");
        for (int server = 0; server < ClickHouseServers::kCount; ++server)
            addUnseenRows(server, "zvdiff_local");
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ClickHouseServers::Get().Started()) << ClickHouseServers::Get().StartError();
        ASSERT_EQ(shared_->problem, "") << ClickHouseServers::Get().ErrorLog(0) << ClickHouseServers::Get().ErrorLog(1);
    }

    static std::string oneServer() { return ClickHouseServers::Get().Url(1) + "?database=zvdiff_one"; }
    static std::string cluster() { return ClickHouseServers::Get().Url(0) + "?database=zvdiff"; }

    // The shards' tables in zvdiff_local on both servers, the Distributed
    // ones in zvdiff on server 0, as docs/clickhouse.md sets a cluster up.
    static std::string setUpCluster() {
        std::string problem;
        for (const char* database : {"zvdiff_one", "zvdiff", "zvdiff_local"})
            for (int server = 0; server < ClickHouseServers::kCount; ++server)
                clickHouseQuery(server, std::string("DROP DATABASE IF EXISTS ") + database);
        const auto create = [&](int server, const std::string& database, const std::string& file) {
            std::string error;
            clickHouseQuery(server, "CREATE DATABASE " + database, &error);
            problem += error;
            RunOptions options;
            options.standardInput = shared_->folder.file(database + ".sql");
            writeBytes(options.standardInput,
                       std::regex_replace(readBytes(std::string(ZV_SOURCE_DIR) + "/reader/store/" + file),
                                          std::regex("zv_local"), "zvdiff_local"));
            const ProcessResult r = runProcess({"/usr/bin/clickhouse-client", "--host", ClickHouseServers::Get().Host(server), "--port",
                                                std::to_string(ClickHouseServers::Get().TcpPort(server)),
                                                "--database", database, "--multiquery"},
                                               options);
            problem += r.exitCode == 0 ? "" : r.err;
        };
        for (int server = 0; server < ClickHouseServers::kCount; ++server)
            create(server, "zvdiff_local", "clickhouse-schema.sql");
        create(0, "zvdiff", "clickhouse-cluster.sql");
        std::string error;
        clickHouseQuery(1, "CREATE DATABASE zvdiff_one", &error);
        return problem + error;
    }

    // What a load killed before its snapshot row leaves behind: rows of
    // alpha under a snapshot id that no snapshot row has, taken just before
    // alpha's last run: a changed value of every property, every instance
    // gone, an instance come. None of it may show.
    static void addUnseenRows(int server, const std::string& database) {
        const std::string last = std::string("run_id = '") + kAlpha[3] + "'";
        if (clickHouseQuery(server, "SELECT count() FROM " + database + ".snapshot WHERE " + last) != "1\n")
            return; // alpha is on the other shard
        const std::string host = "(SELECT host_id FROM " + database + ".snapshot WHERE " + last + ")";
        const std::string at = "(SELECT taken_at - 1 FROM " + database + ".snapshot WHERE " + last + ")";
        const std::string unseen = "7777777";
        for (const std::string& sql :
             {"INSERT INTO " + database + ".value_history SELECT instance_id, host_id, property_key, " + unseen + ", " +
                  at + ", property, type, is_array, value_int, value_uint, value_real, 'unseen', version_key FROM " +
                  database + ".value_history WHERE host_id = " + host,
              "INSERT INTO " + database + ".instance_event SELECT instance_id, host_id, " + unseen + ", " + at +
                  ", 0 FROM " + database + ".instance_event WHERE host_id = " + host,
              "INSERT INTO " + database + ".instance SELECT 8888888, " + host +
                  ", 'Test_Unseen', 'test_unseen', 'root\\\\ZVX:Test_Unseen.Id=\"1\"', 'unseen', 0, " + unseen,
              "INSERT INTO " + database + ".instance_event SELECT 8888888, " + host + ", " + unseen + ", " + at +
                  ", 1"}) {
            std::string error;
            clickHouseQuery(server, sql, &error);
            shared_->problem += error;
        }
    }

    struct Shared {
        TempFolder folder;
        std::string stream;
        std::string sqlite;
        std::string problem;
    };
    static Shared* shared_;
};

HistoryDiffEndToEnd::Shared* HistoryDiffEndToEnd::shared_ = nullptr;

struct Selection {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    bool asTheDeliveries = true; // the deliveries' own diff selects the same pairs
    const char* refusal = nullptr;
};

const char* const kTwoHostsRefused =
    "ZvTarnwickRead: the two snapshots are of two hosts, alpha (machine ID aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa) and "
    "beta (machine ID bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb); diff compares them with --across-hosts\n";

class HistoryDiffSelections : public HistoryDiffEndToEnd, public ::testing::WithParamInterface<Selection> {};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        all.push_back(text.substr(at, end - at));
    }
    return all;
}

// A report without where each snapshot came from: a database keeps the
// journal's time to the microsecond and names its own source.
std::string withoutSources(const std::string& report) {
    const std::regex json(",\"old_run_id\".*$");
    const std::regex text("^((old|new): \\S+ \\S+) .*$");
    std::string all;
    for (const std::string& line : lines(report))
        all += std::regex_replace(std::regex_replace(line, json, ""), text, "$2:") + "\n";
    return all;
}

TEST_P(HistoryDiffSelections, SameReportFromEitherStore) {
    const Selection& s = GetParam();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        const auto diff = [&](const std::vector<std::string>& database) {
            std::vector<std::string> arguments{"diff"};
            arguments.insert(arguments.end(), database.begin(), database.end());
            arguments.insert(arguments.end(), s.arguments.begin(), s.arguments.end());
            if (json)
                arguments.push_back("--json");
            return runReader(arguments);
        };
        const ProcessResult sqlite = diff({"--sqlite", shared_->sqlite});
        EXPECT_EQ(sqlite.exitCode, s.code) << sqlite.err << sqlite.out;
        for (const std::string& url : {oneServer(), cluster()}) {
            SCOPED_TRACE(url);
            const ProcessResult clickhouse = diff({"--clickhouse", url});
            EXPECT_EQ(clickhouse.exitCode, s.code) << clickhouse.err;
            EXPECT_EQ(clickhouse.out, sqlite.out);
            // The messages name the database.
            const std::regex named(std::regex_replace(url, std::regex("[?.]"), "\\$&"));
            EXPECT_EQ(std::regex_replace(clickhouse.err, named, "DB"),
                      std::regex_replace(sqlite.err, std::regex(shared_->sqlite), "DB"));
        }
        if (s.asTheDeliveries) {
            std::vector<std::string> arguments{"-", "diff"};
            arguments.insert(arguments.end(), s.arguments.begin(), s.arguments.end());
            if (json)
                arguments.push_back("--json");
            const ProcessResult deliveries = runReader(arguments, &shared_->stream);
            EXPECT_EQ(deliveries.exitCode, s.code) << deliveries.err;
            EXPECT_EQ(withoutSources(deliveries.out), withoutSources(sqlite.out));
            if (s.refusal != nullptr) {
                EXPECT_EQ(deliveries.err, s.refusal);
            }
        }
        if (s.refusal != nullptr) {
            EXPECT_EQ(sqlite.err, s.refusal);
        }
        if (s.code < 16) {
            EXPECT_FALSE(sqlite.out.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryDiffSelections,
    ::testing::Values(
        // gamma has one snapshot only: its error, after the others' reports.
        Selection{"LastTwoOfEachHost", {}, 18},
        Selection{"OneHost", {"--host", "alpha"}, 4},
        Selection{"OneRunAgainstTheOneBefore", {"--run-id", kAlpha[1]}, 1 + 2 + 4 + 8},
        Selection{"TwoRuns", {"--run-id", kAlpha[0], "--run-id", kAlpha[2]}, 1 + 2 + 4},
        Selection{"Window", {"--host", "alpha", "--since", aroundRun(1, -1), "--until", aroundRun(3, 1)}, 1 + 4 + 8},
        Selection{"EveryPairOfEveryHost", {"--since", "@0"}, 18},
        Selection{"FirstRunOfItsHost", {"--run-id", kAlpha[0]}, 18},
        Selection{"RunNotThere", {"--run-id", "d100000000000000000000000000000d"}, 18},
        Selection{"NoSuchHost", {"--host", "delta"}, 18},
        Selection{"RunsOfTwoHosts", {"--run-id", kAlpha[0], "--run-id", kBeta[1]}, 16, true, kTwoHostsRefused},
        Selection{"NewerFirst", {"--run-id", kAlpha[2], "--run-id", kAlpha[1]}, 16, false},
        // Two hosts asked for: each side whole, alpha's instances gone, beta's come.
        Selection{"RunsOfTwoHostsAcross", {"--run-id", kAlpha[0], "--run-id", kBeta[1], "--across-hosts"}, 1 + 2},
        Selection{"TwoHostsNewestOfEach", {"--host", "alpha", "--host", "beta"}, 1 + 2},
        Selection{"TwoHostsNewestBefore", {"--host", "beta", "--host", "alpha", "--until", aroundRun(1, 1)}, 1 + 2 + 8},
        Selection{"OneHostNamedTwice", {"--host", "alpha", "--host", "alpha"}, 4},
        Selection{"TwoHostsOneWithout", {"--host", "alpha", "--host", "delta"}, 18}),
    CaseName());

// The password of --clickhouse comes as load takes it, and no message
// shows it.
TEST_F(HistoryDiffEndToEnd, CredentialsAsLoadTakesThemNeverShown) {
    const std::string database = ClickHouseServers::Get().Url(1);
    const std::string at = database.substr(database.find("://") + 3) + "?database=zvdiff_one";
    const ProcessResult wrong = runReader({"diff", "--clickhouse", "http://zvload:n0t-th1s@" + at});
    EXPECT_EQ(wrong.exitCode, 17) << wrong.err;
    EXPECT_EQ(wrong.err.find("n0t-th1s"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("http://zvload:***@"), std::string::npos) << wrong.err;

    TempFolder work;
    writeBytes(work.file("password"), ClickHouseServers::Get().LoaderPassword(1) + "\n");
    RunOptions options;
    options.environment.emplace_back("ZVTARNWICK_CLICKHOUSE_PASSWORD_FILE", work.file("password"));
    const ProcessResult right =
        runProcess({readerPath(), "diff", "--host", "beta", "--clickhouse", "http://zvload@" + at}, options);
    EXPECT_EQ(right.exitCode, 4) << right.err;
    EXPECT_NE(right.out.find("VersionString: \"3.0\" \xE2\x86\x92 \"3.1\""), std::string::npos) << right.out;

    const ProcessResult absent = runReader({"diff", "--clickhouse", database + "?database=zvdiff_none"});
    EXPECT_EQ(absent.exitCode, 17) << absent.err;
    const ProcessResult malformed = runReader({"diff", "--clickhouse", "ftp://db/"});
    EXPECT_EQ(malformed.exitCode, 16) << malformed.err;
}

} // namespace
} // namespace zv::test
