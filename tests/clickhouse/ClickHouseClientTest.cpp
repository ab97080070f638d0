// The HTTP client and the TabSeparated rows against a real private server:
// values come back byte for byte, failures say the server's reason and
// never a password, inserts through a Distributed table are whole at once.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clickhouse/ClickHouseServers.h"
#include "reader/store/ClickHouseClient.h"
#include "reader/store/RowBinaryRows.h"
#include "reader/store/TsvRows.h"

namespace zv::test {
namespace {

namespace store = zv::reader::store;
using store::ClickHouseClient;
using store::ClickHouseUrl;
using store::parseClickHouseUrl;

class ClickHouseClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClickHouseServers& servers = ClickHouseServers::Get();
        ASSERT_TRUE(servers.Started()) << servers.StartError();
    }

    // A client of server `index` and `database`, which is made afresh.
    ClickHouseClient freshClient(int index, const std::string& database) {
        std::string error;
        clickHouseQuery(index, "DROP DATABASE IF EXISTS " + database);
        EXPECT_EQ(clickHouseQuery(index, "CREATE DATABASE " + database, &error), "") << error;
        ClickHouseUrl url;
        EXPECT_EQ(parseClickHouseUrl(ClickHouseServers::Get().Url(index) + "?database=" + database, url), "");
        ClickHouseClient client;
        EXPECT_TRUE(client.Open(url, {}, error)) << error;
        return client;
    }
};

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char signedChar : bytes) {
        auto c = static_cast<unsigned char>(signedChar);
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::vector<std::vector<std::string>> tsvLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        lines.push_back(fields);
    }
    return lines;
}

TEST_F(ClickHouseClientTest, HostileValuesComeBackByteForByte) {
    struct Row {
        std::string text;
        std::int64_t signedValue;
        std::uint64_t unsignedValue;
        double real;
    };
    const std::vector<Row> rows = {
        {"", 0, 0, 0.0},
        {"it's \"quoted\" `back`", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
         std::numeric_limits<double>::max()},
        {"back\\slash \\N \\t \\", std::numeric_limits<std::int64_t>::max(), 9223372036854775808ull,
         std::numeric_limits<double>::min()},
        {"line\nfeed\r\ncarriage\rreturn\ttab", -1, 1, -0.1},
        {std::string("nul\0inside", 10), 42, 18446744073709551615ull, 1e-300},
        {"\xEF\xBF\xBD replaced, \xE2\x82\xAC euro, \xF0\x9F\x98\x80", -9007199254740993, 9007199254740993ull,
         -std::numeric_limits<double>::infinity()},
        {"'); DROP TABLE t; --", 7, 7, 2.5},
    };
    ClickHouseClient client = freshClient(0, "zv_client_values");
    std::string error;
    std::string answer;
    // Both forms a load may send; RowBinary also keeps a subnormal real,
    // which 18.16 reads from text as 0.
    for (const std::string format : {"TabSeparated", "RowBinary"}) {
        SCOPED_TRACE(format);
        std::vector<Row> sent = rows;
        if (format == "RowBinary")
            sent.push_back({"subnormal", 0, 0, std::numeric_limits<double>::denorm_min()});
        const std::string table = format == "RowBinary" ? "b" : "t";
        ASSERT_TRUE(client.Execute("CREATE TABLE " + table + " (n UInt64, s String, i Int64, u UInt64, f Float64) "
                                   "ENGINE = MergeTree() ORDER BY n",
                                   error))
            << error;
        store::TsvRows tsv;
        store::RowBinaryRows binary;
        for (std::size_t n = 0; n < sent.size(); ++n) {
            tsv.UInt(n);
            tsv.Text(sent[n].text);
            tsv.Int(sent[n].signedValue);
            tsv.UInt(sent[n].unsignedValue);
            tsv.Real(sent[n].real);
            tsv.EndRow();
            binary.UInt(n);
            binary.Text(sent[n].text);
            binary.Int(sent[n].signedValue);
            binary.UInt(sent[n].unsignedValue);
            binary.Real(sent[n].real);
            binary.EndRow();
        }
        const std::string& body = format == "RowBinary" ? binary.Bytes() : tsv.Bytes();
        ASSERT_TRUE(client.Insert(table, "n, s, i, u, f", body, error, format)) << error;

        ASSERT_TRUE(client.Query("SELECT n, hex(s), toString(i), toString(u), "
                                 "hex(toFixedString(reinterpretAsString(f), 8)) FROM " +
                                     table + " ORDER BY n FORMAT TabSeparated",
                                 answer, error))
            << error;
        auto lines = tsvLines(answer);
        ASSERT_EQ(lines.size(), sent.size()) << answer;
        for (std::size_t n = 0; n < sent.size(); ++n) {
            SCOPED_TRACE("row " + std::to_string(n));
            ASSERT_EQ(lines[n].size(), 5u);
            EXPECT_EQ(lines[n][1], hexOf(sent[n].text));
            EXPECT_EQ(lines[n][2], std::to_string(sent[n].signedValue));
            EXPECT_EQ(lines[n][3], std::to_string(sent[n].unsignedValue));
            std::string bits(8, '\0');
            std::memcpy(bits.data(), &sent[n].real, 8);
            EXPECT_EQ(lines[n][4], hexOf(bits));
        }
    }

    // The same texts select their rows as a table sent with the query.
    store::TsvRows wanted;
    for (std::size_t n = 1; n < rows.size(); n += 2) {
        wanted.Text(rows[n].text);
        wanted.EndRow();
    }
    ASSERT_TRUE(client.Query("SELECT n FROM t WHERE s IN wanted ORDER BY n FORMAT TSV",
                             {"wanted", "s String", wanted.Bytes()}, answer, error))
        << error;
    EXPECT_EQ(answer, "1\n3\n5\n");
}

TEST_F(ClickHouseClientTest, NaNAndNullReadBack) {
    ClickHouseClient client = freshClient(0, "zv_client_null");
    std::string error;
    ASSERT_TRUE(client.Execute("CREATE TABLE t (n UInt8, s Nullable(String), f Float64) ENGINE = MergeTree() ORDER BY n",
                               error))
        << error;
    store::TsvRows tsv;
    tsv.UInt(1);
    tsv.Null();
    tsv.Real(std::nan(""));
    tsv.EndRow();
    tsv.UInt(2);
    tsv.Text("\\N");
    tsv.Real(std::numeric_limits<double>::infinity());
    tsv.EndRow();
    ASSERT_TRUE(client.Insert("t", "n, s, f", tsv.Bytes(), error)) << error;
    std::string answer;
    ASSERT_TRUE(client.Query("SELECT n, isNull(s), s, isNaN(f), isInfinite(f) FROM t ORDER BY n FORMAT TSV", answer,
                             error))
        << error;
    EXPECT_EQ(answer, "1\t1\t\\N\t1\t0\n2\t0\t\\\\N\t0\t1\n");
}

TEST_F(ClickHouseClientTest, FailuresSayTheServersReasonAndNoPassword) {
    ClickHouseServers& servers = ClickHouseServers::Get();
    const std::string password = servers.LoaderPassword(0);
    ASSERT_FALSE(password.empty());
    struct Case {
        std::string name;
        std::string url;
        std::string sql;
        std::string expected; // in the error
    };
    const std::string base = servers.Url(0);
    const std::string hostPort = base.substr(7, base.size() - 8);
    const std::vector<Case> cases = {
        {"syntax error", base, "SELEC 1", "answered 400: Code: 62"},
        {"unknown table", base, "SELECT * FROM nowhere", "answered 404: Code: 60"},
        {"unknown database", base + "?database=zv_absent", "SELECT 1", "Code: 81"},
        {"wrong password", "http://zvload:wrong-" + password + "@" + hostPort + "/", "SELECT 1", "Code: 193"},
        {"nobody listens", "http://zvload:" + password + "@127.0.0.1:1/", "SELECT 1",
         "ClickHouse at http://zvload:***@127.0.0.1:1/?database=default cannot be reached: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickHouseUrl url;
        ASSERT_EQ(parseClickHouseUrl(c.url, url), "");
        ClickHouseClient client;
        std::string error;
        ASSERT_TRUE(client.Open(url, {}, error)) << error;
        std::string answer;
        EXPECT_FALSE(client.Query(c.sql, answer, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.find(password), std::string::npos) << error;
        EXPECT_EQ(answer, "");
    }
}

TEST_F(ClickHouseClientTest, PasswordFromTheEnvironmentOrItsFile) {
    ClickHouseServers& servers = ClickHouseServers::Get();
    const std::string password = servers.LoaderPassword(1);
    const std::string base = servers.Url(1);
    const std::string url = "http://zvload@" + base.substr(7);
    struct Case {
        std::string name;
        const char* variable;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"variable", store::kClickHousePasswordVariable, password},
        {"file", store::kClickHousePasswordFileVariable, servers.Folder(1) + "/password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv(c.variable, c.value.c_str(), 1);
        ClickHouseUrl parsed;
        std::string problem = parseClickHouseUrl(url, parsed);
        ::unsetenv(c.variable);
        ASSERT_EQ(problem, "");
        EXPECT_EQ(parsed.shown().find(password), std::string::npos);
        ClickHouseClient client;
        std::string error, answer;
        ASSERT_TRUE(client.Open(parsed, {}, error)) << error;
        ASSERT_TRUE(client.Query("SELECT 1 FORMAT TSV", answer, error)) << error;
        EXPECT_EQ(answer, "1\n");
    }
}

TEST_F(ClickHouseClientTest, InsertThroughDistributedIsSeenAtOnceOnBothShards) {
    std::string error;
    for (int server = 0; server < ClickHouseServers::kCount; ++server) {
        ClickHouseClient local = freshClient(server, "zv_shard");
        ASSERT_TRUE(local.Execute("CREATE TABLE t (k UInt64, s String) ENGINE = MergeTree() ORDER BY k", error))
            << error;
    }
    ClickHouseClient client = freshClient(0, "zv_cluster");
    ASSERT_TRUE(client.Execute("CREATE TABLE t (k UInt64, s String) "
                               "ENGINE = Distributed(zv_shards, zv_shard, t, cityHash64(k))",
                               error))
        << error;
    store::TsvRows tsv;
    constexpr int kRows = 1000;
    for (int k = 0; k < kRows; ++k) {
        tsv.UInt(static_cast<std::uint64_t>(k));
        tsv.Text("value\t" + std::to_string(k));
        tsv.EndRow();
    }
    ASSERT_TRUE(client.Insert("t", "k, s", tsv.Bytes(), error)) << error;
    std::string answer;
    ASSERT_TRUE(client.Query("SELECT count(), uniqExact(s) FROM t FORMAT TSV", answer, error)) << error;
    EXPECT_EQ(answer, "1000\t1000\n");
    int total = 0;
    for (int server = 0; server < ClickHouseServers::kCount; ++server) {
        int here = std::atoi(clickHouseQuery(server, "SELECT count() FROM zv_shard.t").c_str());
        EXPECT_GT(here, 0) << "server " << server;
        total += here;
    }
    EXPECT_EQ(total, kRows);
}

TEST(ClickHouseUrlTest, ParsedOrRefusedWithoutShowingThePassword) {
    struct Case {
        std::string text;
        std::string problem; // empty: parsed
        std::string shown;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8123/?database=zv", "", "http://127.0.0.1:8123/?database=zv", "http://127.0.0.1:8123/"},
        {"http://db.example", "", "http://db.example/?database=default", "http://db.example/"},
        {"https://loader:s%40cret@db:8443?database=fleet_1", "", "https://loader:***@db:8443/?database=fleet_1",
         "https://db:8443/"},
        {"http://[::1]:8123/", "", "http://[::1]:8123/?database=default", "http://[::1]:8123/"},
        {"http://loader@db/", "", "http://loader@db/?database=default", "http://db/"},
        {"ftp://db/", "must begin with http:// or https://", "", ""},
        {"http://db/?database=zv;DROP", "letters, digits and '_'", "", ""},
        {"http://db/?database=", "letters, digits and '_'", "", ""},
        {"http://db/?database=1zv", "letters, digits and '_'", "", ""},
        {"http://db/?readonly=0", "only the parameter database", "", ""},
        {"http://db/path", "takes no path", "", ""},
        {"http://db:99999/", "port is not valid", "", ""},
        {"http://db:/", "port is not valid", "", ""},
        {"http:///", "host is not valid", "", ""},
        {"http://d b/", "host is not valid", "", ""},
        {"http://us%0Aer:pw@db/", "user name is not valid", "", ""},
        {"http://u:pw%G1@db/", "broken %-escape", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClickHouseUrl url;
        std::string problem = store::parseClickHouseUrl(c.text, url);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(url.shown(), c.shown);
            EXPECT_EQ(url.base(), c.base);
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
        EXPECT_EQ(problem.find("cret"), std::string::npos);
    }
    ClickHouseUrl url;
    ASSERT_EQ(store::parseClickHouseUrl("https://loader:s%40cret@db:8443/", url), "");
    EXPECT_EQ(url.user, "loader");
    EXPECT_EQ(url.password, "s@cret");
}

} // namespace
} // namespace zv::test
