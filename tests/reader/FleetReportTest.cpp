// report and metrics as an operator runs them, on a fleet loaded into
// SQLite by load from an export stream: the site and the metrics say what
// the shipped SQL questions answer in the sqlite3 shell; every page opens
// in Debian's headless Chromium without error, request outside its folder
// or serious accessibility finding, with the hostile host and value shown
// as text; the folder is replaced whole, and never one that is no
// report's; promtool accepts the metrics, node-exporter's textfile
// collector serves them and a private prometheus fires the stale-host
// alert for the stale host only.

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/ReportFleet.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

// Each tool is looked for at its fixed path and not along PATH; a test whose tool is missing is
// skipped, not failed.
constexpr const char* kSqlite = "/usr/bin/sqlite3";
constexpr const char* kChromium = "/usr/bin/chromium-headless-shell";
constexpr const char* kNode = "/usr/bin/node";
constexpr const char* kPromtool = "/usr/bin/promtool";
constexpr const char* kNodeExporter = "/usr/bin/prometheus-node-exporter";
constexpr const char* kPrometheus = "/usr/bin/prometheus";

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Reads CSV with quoted fields, in which commas, line ends and doubled quotes are data: "a""b",c
// gives a"b and c. Outside quotes only CR LF ends a row; a lone CR or LF stays in the field. Each
// row end opens the next row, so the text must end with one, or its last row would be lost with
// the pop_back.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: the first of two quotes would otherwise end
            // the field. ++i steps over the second.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // field is gathered.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    rows.pop_back(); // after the last line end
    return rows;
}

// A newline at the end adds no empty line, and empty text gives no lines, so the size can serve as
// a count of result rows.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Makes an SQL string literal, doubling each single quote: it's becomes 'it''s'.
std::string sqlQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A shipped question of packaging/examples/sqlite, asked as its file says.
std::string ask(const std::string& db, const std::string& file, const std::vector<std::string>& parameters) {
    // Opened read-only, so a question cannot change the database that the tests share. The -cmd
    // lines run before standard input is read, so the parameters are set when the question's file
    // arrives there. Callers split the columns at the tab.
    std::vector<std::string> argv{kSqlite, "-readonly", "-separator", "\t"};
    for (const std::string& p : parameters) {
        argv.push_back("-cmd");
        argv.push_back(".parameter set " + p);
    }
    argv.push_back(db);
    RunOptions options;
    options.standardInput = std::string(ZV_SOURCE_DIR) + "/packaging/examples/sqlite/" + file;
    const ProcessResult r = runProcess(argv, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

std::string sql(const std::string& db, const std::string& query) {
    const ProcessResult r = runProcess({kSqlite, "-readonly", "-separator", "\t", db, query});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Loads the fleet and writes the site once for the suite, since each test only needs their
// results. The tests therefore share one database and one site, and those that write reports or
// metrics do so into a folder of their own.
class FleetReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first, because db() and site() read their paths through shared_.
        shared_ = new Shared;
        // The fleet is dated from the present moment, as staleness and the last day's changes are
        // measured against the clock when the reader runs.
        shared_->fleet = reportFleet(nowMicroseconds());
        writeBytes(shared_->folder.file("fleet.export"), fleetStream(shared_->fleet.snapshots));
        RunOptions options;
        options.standardInput = shared_->folder.file("fleet.export");
        shared_->load = runProcess({readerPath(), "-", "load", "--sqlite", db()}, options);
        shared_->report = runReader({"report", "--sqlite", db(), "--output", site()});
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    // The suite's setup only stores the two results; they are checked here, so a failed load or
    // report fails each test with its error text instead of letting it run on missing files.
    void SetUp() override {
        if (!exists(kSqlite))
            GTEST_SKIP() << "needs the sqlite3 shell";
        ASSERT_EQ(shared_->load.exitCode, 0) << shared_->load.err;
        ASSERT_EQ(shared_->report.exitCode, 0) << shared_->report.err;
    }

    static std::string db() { return shared_->folder.file("fleet.sqlite"); }
    static std::string site() { return shared_->folder.file("site"); }
    static const ReportFleet& fleet() { return shared_->fleet; }

    // The rows of changed-since-yesterday.sql for a host over the last 24
    // hours, with nothing left out: the report counts every change.
    static std::size_t changesSinceYesterday(const std::string& host) {
        // Empties the ignore list in the shared database for good, so later questions see it empty
        // too. This goes through sqliteQuery because ask() opens the database read-only.
        sqliteQuery(db(), "DELETE FROM drift_ignore;");
        // The question takes whole seconds, and 86400 of them make the 24 hours.
        const std::string since = std::to_string(::time(nullptr) - 86400);
        return lines(ask(db(), "changed-since-yesterday.sql", {"@host " + sqlQuoted(host), "@since " + since})).size();
    }

    struct Shared {
        TempFolder folder;
        ReportFleet fleet;
        ProcessResult load;
        ProcessResult report;
    };
    static Shared* shared_;
};

FleetReport::Shared* FleetReport::shared_ = nullptr;

TEST_F(FleetReport, TheSiteSaysWhatTheQuestionsAnswer) {
    const auto hosts = parseCsv(readBytes(site() + "/hosts.csv"));
    // The header row and four hosts.
    ASSERT_EQ(hosts.size(), 5u);
    EXPECT_EQ(hosts[0][0], "Host");
    EXPECT_EQ(hosts[0][6], "State");
    std::string names;
    std::map<std::string, std::vector<std::string>> byName;
    // Starts after the header. The names are joined in the file's order, so the comparison with
    // the query checks the order of the rows as well as the hosts.
    for (std::size_t i = 1; i < hosts.size(); ++i) {
        names += hosts[i][0] + "\n";
        byName[hosts[i][0]] = hosts[i];
    }
    EXPECT_EQ(names, sql(db(), "SELECT host_name FROM latest_snapshot ORDER BY host_name, machine_id"));
    for (const std::string& h : fleet().stale)
        EXPECT_EQ(byName[h][6], "stale") << h;
    for (const std::string& h : fleet().fresh) {
        EXPECT_EQ(byName[h][6], "") << h;
        EXPECT_EQ(byName[h][7], std::to_string(changesSinceYesterday(h))) << h;
    }
    // Without this, the comparison above would also hold if report and question both found no
    // changes.
    EXPECT_NE(byName["web-a"][7], "0") << "zvlib upgraded within the day";
    EXPECT_EQ(byName["web-a"][5], "2 h");
    // The date and time take 19 characters, as in "2026-01-04 04:19:20"; what follows is the blank
    // and the offset.
    EXPECT_EQ(byName["db-b"][4].substr(19), " -05:00") << "the host's own time";
    EXPECT_EQ(byName["old-c"][5], "5 d 2 h");
    // As many digits as tell the hosts apart: they differ at the first.
    EXPECT_EQ(byName["web-a"][1], std::string(8, 'a'));

    // software.csv against "which hosts run zvlib below 2.10".
    const ProcessResult key = runReader({"version-key", "2.10"});
    // Only the first line of the output is the key; its newline must not get into the query's
    // parameter.
    std::string versionKey = key.out.substr(0, key.out.find('\n'));
    std::set<std::string> below;
    // The host is the first column, so each line is cut at its first tab; the set folds a host
    // that appears twice.
    for (const std::string& line :
         lines(ask(db(), "package-below-version.sql", {"@package zvlib", "@version_key " + sqlQuoted(versionKey)})))
        below.insert(line.substr(0, line.find('\t')));
    // old takes the hosts whose row has version 2.9-1, all those with the package in any version.
    // As plain text "2.9" sorts after "2.10", so the question finds these hosts only if its key
    // orders the numbers as numbers.
    std::set<std::string> old;
    std::set<std::string> all;
    for (const auto& row : parseCsv(readBytes(site() + "/software.csv"))) {
        if (row[0] == fleet().package && row[1] == "2.9-1")
            old.insert(row[2]);
        if (row[0] == fleet().package)
            all.insert(row[2]);
    }
    EXPECT_EQ(old, below);
    // One host more than the three below 2.10, so the question did leave out a host that has the
    // package.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(std::set<std::string>(below.begin(), below.end()),
              (std::set<std::string>{"db-b", "old-c", kHostileText}));

    // The hostile host and value are text on the pages, never markup.
    const std::string index = readBytes(site() + "/index.html");
    EXPECT_NE(index.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    // Looks for the bare tag anywhere in the page, so an image added to the site's own markup
    // would fail here too.
    EXPECT_EQ(index.find("<img"), std::string::npos);
    const std::string software = readBytes(site() + "/software.html");
    EXPECT_EQ(software.find("<img"), std::string::npos);
    EXPECT_EQ(software.find("<b>"), std::string::npos);
    EXPECT_NE(software.find("1.0&quot;&#39;&lt;b&gt;"), std::string::npos);
}

TEST_F(FleetReport, EveryPageOpensInABrowserAndShowsValuesAsText) {
    const std::string node = ZV_NODE_DIR;
    if (!exists(kChromium) || !exists(kNode) || !exists(node + "/node_modules/puppeteer-core") ||
        !exists(node + "/node_modules/axe-core"))
        GTEST_SKIP() << "needs chromium-headless-shell and node (scripts/install-deps.sh report) and the npm packages "
                        "(scripts/install-node-modules.sh, run by scripts/build.sh sanitize)";
    // The JSON is put together by hand without escaping, so host names with a quote or backslash
    // would break it. The last name is recognised by its address, which leaves out the comma after
    // it.
    std::string expect = "{\"hostile\": \"<img src=x onerror=alert(1)>\", \"package\": \"zvlib\", \"stale\": [";
    for (const std::string& h : fleet().stale)
        expect += "\"" + h + "\"" + (&h == &fleet().stale.back() ? "" : ", ");
    expect += "], \"fresh\": [\"web-a\", \"db-b\", \"<img src=x onerror=alert(1)>\"]}";
    TempFolder work;
    writeBytes(work.file("expect.json"), expect);
    RunOptions options;
    // TMPDIR points into the test's folder, so temporary files of programs that honour it land
    // there.
    options.environment = {{"ZV_NODE_DIR", node}, {"ZV_CHROMIUM", kChromium}, {"TMPDIR", work.path()}};
    // timeout ends a browser that hangs after 240 seconds and then exits with 124, which the check
    // of the exit code reports.
    const ProcessResult r = runProcess(
        {"/usr/bin/timeout", "240", kNode, std::string(ZV_SOURCE_DIR) + "/tests/browser/check-report.mjs", site(),
         work.file("expect.json")},
        options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Guards against a run that succeeds without visiting the pages; the number has to follow when
    // the site gains or loses one.
    EXPECT_NE(r.out.find("6 pages checked"), std::string::npos) << r.out;
}

TEST_F(FleetReport, AReportReplacesItsFolderWholeAndNoOtherFolder) {
    TempFolder work;
    const std::string place = work.file("srv/www/fleet");
    // Made with the folders above it.
    ASSERT_EQ(runReader({"report", "--sqlite", db(), "--output", place}).exitCode, 0);
    // A file that no report writes: it would survive if the new pages were merely written over the
    // old ones.
    writeBytes(place + "/left-over.html", "from before");
    // Differs from the first run in two ways: the slash after the folder's name must not change
    // which folder is replaced, and the 36 hours must show on the new index page.
    const ProcessResult again = runReader({"report", "--stale", "36h", "--sqlite", db(), "--output", place + "/"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(exists(place + "/left-over.html")) << "the old folder went whole";
    EXPECT_NE(readBytes(place + "/index.html").find("more than 36 h"), std::string::npos);
    // Counts the entries of the folder above: only the report itself may remain, with no old or
    // half-written folder next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.file("srv/www")),
                            std::filesystem::directory_iterator{}),
              1)
        << "nothing beside it";

    // A folder of something else is never replaced.
    const std::string other = work.file("home");
    std::filesystem::create_directories(other);
    writeBytes(other + "/notes.txt", "mine");
    // The refusal must come before anything is written, so the stranger's file is read back and no
    // index.html may have appeared.
    const ProcessResult refused = runReader({"report", "--sqlite", db(), "--output", other});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("holds something other than a report"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(other + "/notes.txt"), "mine");
    EXPECT_FALSE(exists(other + "/index.html"));

    // Not a database of load's, and the usage.
    writeBytes(work.file("empty.sqlite"), "");
    // SQLite accepts an empty file as an empty database, so the reader has to notice that load's
    // tables are not there. That gives 2, while the usage errors below give 1: no --output,
    // options that the command does not take, and a --stale that is no length of time.
    EXPECT_EQ(runReader({"report", "--sqlite", work.file("empty.sqlite"), "--output", work.file("x")}).exitCode, 2);
    EXPECT_EQ(runReader({"report", "--sqlite", db()}).exitCode, 1);
    EXPECT_EQ(runReader({"report", "--sqlite", db(), "--output", place, "--host", "web-a"}).exitCode, 1);
    EXPECT_EQ(runReader({"metrics", "--stale", "1d", "--sqlite", db()}).exitCode, 1);
    EXPECT_EQ(runReader({"report", "--stale", "soon", "--sqlite", db(), "--output", place}).exitCode, 1);
}

// "name{labels} value" of each sample, by line.
std::map<std::string, std::string> samples(const std::string& text) {
    // Split at the last blank, because a label's value can hold blanks itself, as the hostile
    // host's does. "zvtarnwick_hosts 4" gives the key "zvtarnwick_hosts" and the value "4"; help
    // and type lines begin with '#' and are left out.
    std::map<std::string, std::string> out;
    for (const std::string& line : lines(text))
        if (!line.empty() && line[0] != '#')
            out[line.substr(0, line.rfind(' '))] = line.substr(line.rfind(' ') + 1);
    return out;
}

// Builds the key that samples() gives a host's line, so the order of the labels and the lack of
// blanks must match the output exactly. The values are not escaped, which suits only names without
// quotes, backslashes or line ends.
std::string labels(const std::string& host, const std::string& machineId) {
    return "{host=\"" + host + "\",machine_id=\"" + machineId + "\"}";
}

TEST_F(FleetReport, TheMetricsSayWhatTheQuestionsAnswerAndPromtoolTakesThem) {
    const ProcessResult r = runReader({"metrics", "--sqlite", db()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Read with at(), so a missing sample throws and fails the test instead of comparing as an
    // empty value.
    const auto got = samples(r.out);
    EXPECT_EQ(got.at("zvtarnwick_hosts"), "4");
    EXPECT_EQ(got.at("zvtarnwick_incomplete_deliveries"), "0");
    EXPECT_EQ(got.at("zvtarnwick_set_aside_snapshots"), "0");
    // taken_at counts microseconds. Whole-number division and remainder keep every digit, where a
    // floating-point value could round: 1767467960000042 gives 1767467960 and 000042, joined below
    // as 1767467960.000042. The %06d keeps the leading zeros, without which the fraction would
    // read .42.
    for (const std::string& line :
         lines(sql(db(), "SELECT host_name, machine_id, taken_at / 1000000, printf('%06d', taken_at % 1000000) "
                         "FROM latest_snapshot"))) {
        std::istringstream in(line);
        std::string host, machine, seconds, fraction;
        std::getline(in, host, '\t');
        std::getline(in, machine, '\t');
        std::getline(in, seconds, '\t');
        std::getline(in, fraction, '\t');
        EXPECT_EQ(got.at("zvtarnwick_last_snapshot_timestamp_seconds" + labels(host, machine)),
                  seconds + "." + fraction);
        EXPECT_EQ(got.at("zvtarnwick_changes_last_day" + labels(host, machine)),
                  std::to_string(changesSinceYesterday(host)));
    }

    // Into a file, replaced whole: nothing else is left beside it.
    TempFolder work;
    writeBytes(work.file("fleet.prom"), "old");
    ASSERT_EQ(runReader({"metrics", "--sqlite", db(), "--output", work.file("fleet.prom")}).exitCode, 0);
    // The file must hold the same bytes as the earlier run printed, so the output may not depend
    // on the moment it is made.
    EXPECT_EQ(readBytes(work.file("fleet.prom")), r.out);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), std::filesystem::directory_iterator{}), 1);
    // Unlike report, metrics does not make the folders above its output and ends with 3.
    EXPECT_EQ(runReader({"metrics", "--sqlite", db(), "--output", work.file("missing/fleet.prom")}).exitCode, 3);

    // Skipped only here, so the checks above, which need no promtool, have already run.
    if (!exists(kPromtool))
        GTEST_SKIP() << "needs promtool (scripts/install-deps.sh report)";
    RunOptions options;
    options.standardInput = work.file("fleet.prom");
    const ProcessResult check = runProcess({kPromtool, "check", "metrics"}, options);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(FleetReport, PrometheusFiresTheStaleHostAlertThroughNodeExporter) {
    if (!exists(kPromtool) || !exists(kNodeExporter) || !exists(kPrometheus) || !exists("/usr/bin/curl"))
        GTEST_SKIP() << "needs prometheus, prometheus-node-exporter and curl (scripts/install-deps.sh report)";
    TempFolder work;
    std::filesystem::create_directories(work.file("textfile"));
    // The name has to end in .prom, as the textfile collector reads no other files in its folder.
    ASSERT_EQ(runReader({"metrics", "--sqlite", db(), "--output", work.file("textfile/zvtarnwick.prom")}).exitCode, 0);
    const ProcessResult r =
        runProcess({"/usr/bin/timeout", "150", "/bin/bash", std::string(ZV_SOURCE_DIR) + "/tests/reader/prometheus-alert.sh",
                    work.path(), std::string(ZV_SOURCE_DIR) + "/packaging/examples/prometheus/zvtarnwick.rules.yml"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // node-exporter reports 0 here when it could read the textfiles, which tells a rejected
    // metrics file from an alert that did not fire.
    EXPECT_NE(r.out.find("node_textfile_scrape_error 0"), std::string::npos) << r.out;
    // The alert's hosts, one a line.
    std::set<std::string> firing;
    // "firing " is 7 characters long and the rest of the line is the host, blanks included.
    for (const std::string& line : lines(r.out))
        if (line.starts_with("firing "))
            firing.insert(line.substr(7));
    // Equal sets fail both ways: for a stale host without an alert and for a fresh host with one.
    EXPECT_EQ(firing, std::set<std::string>(fleet().stale.begin(), fleet().stale.end())) << r.out;
}

} // namespace
} // namespace zv::test
