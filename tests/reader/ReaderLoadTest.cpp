// load and rows as a user runs them, on journal files that
// systemd-journal-remote wrote from deliveries: a delivery still arriving
// is loaded once it is whole, a collector folder is read on from where the
// last load stopped, a killed load leaves every snapshot whole or absent,
// and hostile values come back byte for byte from the sqlite3 shell.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

constexpr const char* kSqlite = "/usr/bin/sqlite3";

std::string sql(const std::string& db, const std::string& query) {
    return test::sqliteQuery(db, query);
}

// Everything not set here, the time included, keeps the default of SyntheticRun, so a test that
// needs runs at different times must move realtime itself.
test::SyntheticRun run(const std::string& document, const std::string& runId, const std::string& host) {
    test::SyntheticRun r;
    r.document = document;
    r.runId = runId;
    r.hostname = host;
    return r;
}

// Pads the number with zeros to 32 characters: runId(7) is 31 zeros and a 7, runId(100) is 29
// zeros and 100. An unsigned has far fewer than 32 digits, so the subtraction cannot wrap.
std::string runId(unsigned n) {
    std::string id = std::to_string(n);
    return std::string(32 - id.size(), '0') + id;
}

class ReaderLoad : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, so the collector folder is not created and the test body does
    // not run.
    void SetUp() override {
        if (!std::filesystem::exists(kSqlite) || !std::filesystem::exists(test::kJournalRemote))
            GTEST_SKIP() << "needs sqlite3 and systemd-journal-remote";
        std::filesystem::create_directories(remote);
    }
    // Each call is a new process on the same folder and database, so whatever one load knows of an
    // earlier one it must have kept on disk.
    test::ProcessResult load() { return test::runReader({"--directory", remote, "load", "--sqlite", db}); }

    // Declared before remote and db, whose initializers call folder.file(); members are
    // initialized in the order of declaration.
    test::TempFolder folder;
    std::string remote = folder.file("remote");
    std::string db = folder.file("snapshots.sqlite");
};

TEST_F(ReaderLoad, ADeliveryStillArrivingIsLoadedOnceWholeAndEachFileIsReadOnwards) {
    // The 300 instances carry one Noise property each, which is the 300 counted once the snapshot
    // is in.
    const auto entries = test::deliveryEntries(run(test::noisyCimDocument(300, 600, 7), runId(1), "alpha"));
    ASSERT_GE(entries.size(), 3u) << "a document of several records";
    // All records but the last, so the number reported as missing is entries.size(). With at least
    // three records, two or more are already there.
    const std::vector<test::JournalFields> early(entries.begin(), entries.end() - 1);
    ASSERT_EQ(test::writeJournalFile(remote + "/remote-alpha.journal", test::exportStream(early)), "");

    // Not there yet: said as list says it, and the exit code stays 0.
    const test::ProcessResult first = load();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("incomplete: missing record " + std::to_string(entries.size())), std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("0 snapshots loaded"), std::string::npos) << first.err;
    EXPECT_EQ(sql(db, "SELECT count(*) FROM snapshot;"), "0\n");

    // The last record arrives late, in a file of its own: the first file is
    // not read again, its records come from the database.
    ASSERT_EQ(test::writeJournalFile(remote + "/remote-alpha-late.journal", test::exportStream({entries.back()})), "");
    const test::ProcessResult second = load();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("1 snapshot loaded"), std::string::npos) << second.err;
    EXPECT_EQ(sql(db, "SELECT host_name, run_id FROM latest_snapshot;"), "alpha|" + runId(1) + "\n");
    EXPECT_EQ(sql(db, "SELECT count(*) FROM latest_value WHERE property = 'Noise';"), "300\n");
    // The records kept while the delivery was incomplete are gone once its snapshot is loaded.
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "0\n");

    // Nothing new: nothing read again, not even to find it there already.
    const test::ProcessResult third = load();
    EXPECT_EQ(third.exitCode, 0) << third.err;
    // The newline right after the path is part of the check: a remark appended to this line, for
    // instance about snapshots found there already, would make it fail.
    EXPECT_NE(third.err.find("0 snapshots loaded into " + db + "\n"), std::string::npos) << third.err;

    // The folder grows: only the new file's delivery is read.
    ASSERT_EQ(test::writeJournalFile(remote + "/remote-beta.journal",
                                     test::exportStream(test::deliveryEntries(
                                         run(test::noisyCimDocument(3, 10, 8), runId(2), "beta")))),
              "");
    const test::ProcessResult fourth = load();
    // One snapshot, not two: alpha's files add nothing to the count although they are still in the
    // folder.
    EXPECT_NE(fourth.err.find("1 snapshot loaded into " + db + "\n"), std::string::npos) << fourth.err;
    EXPECT_EQ(sql(db, "SELECT host_name FROM latest_snapshot ORDER BY host_name;"), "alpha\nbeta\n");

    // Loaded from the start again (another database), the same snapshots.
    const test::ProcessResult fresh =
        test::runReader({"--directory", remote, "load", "--sqlite", folder.file("again.sqlite")});
    // An empty database has no reading positions, so both deliveries are read in one go, alpha's
    // put together from its two files.
    EXPECT_NE(fresh.err.find("2 snapshots loaded"), std::string::npos) << fresh.err;
}

TEST_F(ReaderLoad, AHostsFilesAreReadOldestFirstWhateverTheFolderOrder) {
    // Four days of one host, a file each, named and written newest first:
    // read in the folder's order, the older days would come too late for
    // the history and keep no values.
    const char names[] = "abcd";
    // Day 4 is written first and gets names[0], 'a'; day 1 is written last and gets 'd'. Order by
    // name is thus the exact reverse of order by time. The unsigned counter ends at 0 and does not
    // wrap.
    for (unsigned day = 4; day >= 1; --day) {
        test::SyntheticRun r = run(test::noisyCimDocument(3, 10, day), runId(day), "alpha");
        // realtime counts microseconds. A day is 86,400,000,000 of them, more than 32 bits hold,
        // hence the ull factors.
        r.realtime += day * 86400ull * 1000000ull;
        ASSERT_EQ(test::writeJournalFile(remote + "/remote-alpha-" + names[4 - day] + ".journal",
                                         test::exportStream(test::deliveryEntries(r))),
                  "");
    }
    const test::ProcessResult loaded = load();
    EXPECT_NE(loaded.err.find("4 snapshots loaded"), std::string::npos) << loaded.err;
    // All four days must be in the history, not just listed as snapshots; a day loaded after a
    // newer one would be missing here.
    EXPECT_EQ(sql(db, "SELECT run_id FROM snapshot WHERE in_history = 1 ORDER BY taken_at;"),
              runId(1) + "\n" + runId(2) + "\n" + runId(3) + "\n" + runId(4) + "\n");
    EXPECT_EQ(sql(db, "SELECT run_id FROM latest_snapshot;"), runId(4) + "\n");
}

// A journal file's place is the file's own, whatever path names it: the
// folder typed another way, or the file rotated to another name.
TEST_F(ReaderLoad, AFileKeepsItsPlaceUnderAnotherPathAndAfterItIsRotated) {
    std::vector<test::JournalFields> entries;
    for (unsigned i = 1; i <= 3; ++i) {
        const auto more = test::deliveryEntries(run(test::noisyCimDocument(3, 10, i), runId(i), "alpha"));
        entries.insert(entries.end(), more.begin(), more.end());
    }
    ASSERT_EQ(test::writeJournalFile(remote + "/remote-alpha.journal", test::exportStream(entries)), "");
    EXPECT_NE(load().err.find("3 snapshots loaded"), std::string::npos);

    test::RunOptions inFolder;
    inFolder.workingDirectory = folder.path();
    const test::ProcessResult relative =
        test::runProcess({test::readerPath(), "--directory", "remote", "load", "--sqlite", db}, inFolder);
    EXPECT_EQ(relative.err, "ZvTarnwickRead: 0 snapshots loaded into " + db + "\n");

    // As the collector rotates it; the next file goes on.
    std::filesystem::rename(remote + "/remote-alpha.journal",
                            remote + "/remote-alpha@0123456789abcdef0123456789abcdef-0000000000000001-0005f0d1a2b3c4d5.journal");
    ASSERT_EQ(test::writeJournalFile(remote + "/remote-alpha.journal",
                                     test::exportStream(test::deliveryEntries(
                                         run(test::noisyCimDocument(3, 10, 4), runId(4), "alpha")))),
              "");
    const test::ProcessResult rotated = load();
    EXPECT_EQ(rotated.err, "ZvTarnwickRead: 1 snapshot loaded into " + db + "\n");
}

// A snapshot that claims a time after the loader's clock (a forged upload
// with a host's name and machine ID, a host whose clock jumped ahead) is
// set aside and never becomes the host's newest.
TEST_F(ReaderLoad, ASnapshotFromTheFutureIsSetAsideAndTheHostsHistoryGoesOn) {
    const std::uint64_t now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    const std::uint64_t hour = 3600ull * 1000000ull;
    struct Day {
        unsigned id;
        std::uint64_t realtime;
        const char* pid;
    };
    // Real, forged (another sender) from 2099, real again, and one two
    // hours ahead: a clock that jumped.
    const Day days[] = {{1, now - 48 * hour, "4242"},
                        {2, 4070908800000000ull, "666"},
                        {3, now - 24 * hour, "4243"},
                        {4, now + 2 * hour, "4244"}};
    std::vector<test::JournalFields> entries;
    for (const Day& d : days) {
        test::SyntheticRun r = run(test::noisyCimDocument(3, 10, d.id), runId(d.id), "web01");
        r.realtime = d.realtime;
        r.pid = d.pid;
        const auto more = test::deliveryEntries(r);
        entries.insert(entries.end(), more.begin(), more.end());
    }
    ASSERT_EQ(test::writeJournalFile(remote + "/remote.journal", test::exportStream(entries)), "");
    const test::ProcessResult loaded = load();
    EXPECT_EQ(loaded.exitCode, 3) << loaded.err;
    EXPECT_NE(loaded.err.find(runId(2) + ": set aside: dated 2099-01-01T00:00:00.000000Z, more than 3600 s after "
                                         "the loader's clock (--clock-skew raises the limit)"),
              std::string::npos)
        << loaded.err;
    EXPECT_NE(loaded.err.find(runId(4) + ": set aside: dated "), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find("2 snapshots loaded into " + db + ", 2 set aside\n"), std::string::npos) << loaded.err;
    EXPECT_EQ(sql(db, "SELECT run_id, in_history FROM snapshot ORDER BY taken_at;"),
              runId(1) + "|1\n" + runId(3) + "|1\n");
    EXPECT_EQ(sql(db, "SELECT run_id FROM latest_snapshot;"), runId(3) + "\n");

    // Allowed more, the one two hours ahead loads.
    const std::string other = folder.file("other.sqlite");
    const test::ProcessResult skewed =
        test::runReader({"--directory", remote, "load", "--sqlite", other, "--clock-skew", "3h"});
    EXPECT_NE(skewed.err.find("3 snapshots loaded into " + other + ", 1 set aside\n"), std::string::npos)
        << skewed.err;
}

TEST_F(ReaderLoad, AKilledLoadLeavesEachSnapshotWholeOrAbsent) {
    // Many hosts, each one snapshot of the same shape: a snapshot is whole
    // when it has all of its values, 200 instances of 3.
    constexpr unsigned kDeliveries = 40;
    // All 40 deliveries go into one journal file, with run IDs 100 to 139 and a host each, so the
    // kill lands inside a single long read.
    std::vector<test::JournalFields> entries;
    const std::string document = test::noisyCimDocument(200, 40, 9);
    for (unsigned i = 0; i < kDeliveries; ++i) {
        const auto more = test::deliveryEntries(run(document, runId(100 + i), "host" + std::to_string(i)));
        entries.insert(entries.end(), more.begin(), more.end());
    }
    ASSERT_EQ(test::writeJournalFile(remote + "/remote.journal", test::exportStream(entries)), "");

    test::RunningProcess loading = test::startProcess({test::readerPath(), "--directory", remote, "load", "--sqlite", db});
    // Killed as soon as some snapshots are in; bounded.
    for (int i = 0; i < 2000; ++i) {
        // The file is checked first because the sqlite3 shell would create a missing database
        // itself. The query goes through runProcess and not sql(), since it may fail while the
        // tables are not there yet, and that must only mean another round.
        if (std::filesystem::exists(db) &&
            test::runProcess({kSqlite, db, "SELECT count(*) > 2 FROM snapshot;"}).out == "1\n")
            break;
        // 2000 rounds of 5 ms give the loader at least 10 seconds. If the limit is reached the
        // test goes on, and the checks below hold for any number of loaded snapshots.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // kill() with 0 would signal the test's own process group, and with -1 every process it may
    // signal, so the pid must be positive. SIGKILL cannot be caught, so the loader gets no chance
    // to tidy up.
    ASSERT_GT(loading.pid(), 0);
    ::kill(loading.pid(), SIGKILL);
    loading.finish();

    // Counts the snapshots that are not whole, so 0 is the good answer: 200 instances times 3
    // values make 600. The next query looks for the opposite remains, values whose snapshot row is
    // absent.
    const std::string whole = "SELECT count(*) FROM snapshot s WHERE (SELECT count(*) FROM value_history v "
                              "WHERE v.snapshot_id = s.snapshot_id) != 600;";
    const std::string orphans = "SELECT count(*) FROM value_history WHERE snapshot_id NOT IN "
                                "(SELECT snapshot_id FROM snapshot);";
    EXPECT_EQ(sql(db, whole), "0\n");
    EXPECT_EQ(sql(db, orphans), "0\n");

    // Loaded again, and again: each snapshot exactly once.
    for (int again = 0; again < 2; ++again) {
        // The first round brings in what the kill cut off; the second finds everything present and
        // must add nothing.
        const test::ProcessResult r = load();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // A snapshot loaded twice would raise the first number above the second; a lost one would
    // bring the second below 40.
    EXPECT_EQ(sql(db, "SELECT count(*), count(DISTINCT run_id) FROM snapshot;"),
              std::to_string(kDeliveries) + "|" + std::to_string(kDeliveries) + "\n");
    EXPECT_EQ(sql(db, whole), "0\n");
    EXPECT_EQ(sql(db, orphans), "0\n");
    // WAL mode is stored in the database file, so a new connection from the shell sees what the
    // loader set.
    EXPECT_EQ(sql(db, "PRAGMA journal_mode;"), "wal\n");
}

TEST_F(ReaderLoad, HostileValuesSurviveTheDatabaseAndTheJsonLines) {
    // The text holds a raw CR LF and a CR written as &#13;. XML turns the raw pair into a single
    // LF but keeps the referenced CR, so 0A is expected after "slash" and 0D after "line". Max is
    // 2^64-1 and Min is -2^63, the outer limits of their types.
    const std::string document = test::cimDocument(test::cimInstance(
        "Hostile_Value", "\\\\h\\root\\ZVX:Hostile_Value.Name=\"a'b\\\\c\"",
        test::cimProperty("Name", "string", "a'b\\c") +
            test::cimProperty("Text", "string", "\"quoted\" back\\slash\r\nline&#13;cr \xEF\xBF\xBD; DROP TABLE host;--") +
            test::cimProperty("Max", "uint64", "18446744073709551615") +
            test::cimProperty("Min", "sint64", "-9223372036854775808") +
            "  <PROPERTY.ARRAY NAME=\"None\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n   </VALUE.ARRAY>\r\n"
            "  </PROPERTY.ARRAY>\r\n"));
    ASSERT_EQ(test::writeJournalFile(remote + "/remote.journal",
                                     test::exportStream(test::deliveryEntries(run(document, runId(3), "h'x\"y")))),
              "");
    const test::ProcessResult loaded = load();
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    // hex() shows the exact bytes and keeps line breaks from splitting a row. Max does not fit
    // SQLite's signed 64-bit integer and stays text, while Min just fits; the empty array is the
    // text [], 5B5D. The underscores are escaped because a bare _ in LIKE matches any character,
    // which would drop every property here.
    EXPECT_EQ(sql(db, "SELECT property, CASE typeof(value) WHEN 'text' THEN hex(value) ELSE value END, typeof(value) "
                      "FROM latest_value WHERE property NOT LIKE '\\_\\_%' "
                      "ESCAPE '\\' ORDER BY property;"),
              "Max|3138343436373434303733373039353531363135|text\n"
              "Min|-9223372036854775808|integer\n"
              "Name|6127625C63|text\n"
              "None|5B5D|text\n"
              "Text|2271756F74656422206261636B5C736C6173680A6C696E650D637220EFBFBD3B2044524F50205441424C4520686F73743B2D2D|"
              "text\n");
    EXPECT_EQ(sql(db, "SELECT count(*) FROM host WHERE host_name = 'h''x\"y';"), "1\n");

    const test::ProcessResult rows = test::runReader({"--directory", remote, "rows"});
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    for (const std::string& expected :
         {std::string("\"host\":\"h'x\\\"y\""), std::string("\"property\":\"Max\",\"type\":\"uint64\",\"value\":\"18446744073709551615\""),
          std::string("\"value\":\"-9223372036854775808\""), std::string("\"array\":true,\"value\":[]"),
          std::string("\"value\":\"\\\"quoted\\\" back\\\\slash\\u000aline\\u000dcr \xEF\xBF\xBD; DROP TABLE host;--\""),
          std::string("\"path\":\"root\\\\ZVX:Hostile_Value.Name=\\\"a'b\\\\\\\\c\\\"\"")})
        EXPECT_NE(rows.out.find(expected), std::string::npos) << expected << "\n" << rows.out;
}

// The threads that inflate and parse hand each host's snapshots on in the
// order one thread would: the database is the same, ids and all, one with
// a delivery that is not a document among them.
TEST_F(ReaderLoad, OneJobAndFourJobsLoadTheSameDatabase) {
    for (const std::string host : {"alpha", "bravo", "charlie", "delta"})
        for (unsigned day = 1; day <= 5; ++day) {
            const unsigned n = static_cast<unsigned>(host[0]) * 10 + day;
            test::SyntheticRun r =
                run(host == "charlie" && day == 3 ? std::string("<CIM><broken") : test::noisyCimDocument(3, 10, day),
                    runId(n), host);
            r.realtime += day * 86400ull * 1000000ull;
            ASSERT_EQ(test::writeJournalFile(remote + "/remote-" + host + "-" + std::to_string(day) + ".journal",
                                             test::exportStream(test::deliveryEntries(r))),
                      "");
        }
    std::string dumps[2];
    const char* jobs[] = {"1", "4"};
    for (int i = 0; i < 2; ++i) {
        const std::string file = folder.file(std::string("jobs-") + jobs[i] + ".sqlite");
        const test::ProcessResult loaded =
            test::runReader({"--directory", remote, "load", "--sqlite", file, "--jobs", jobs[i]});
        EXPECT_NE(loaded.err.find("19 snapshots loaded"), std::string::npos) << loaded.err;
        // Kept by the loader's clock, the one thing two loads differ in.
        sql(file, "UPDATE pending_record SET kept_at = 0;");
        dumps[i] = test::runProcess({kSqlite, file, ".dump"}).out;
    }
    EXPECT_GT(dumps[0].size(), 1000u);
    EXPECT_EQ(dumps[0], dumps[1]);
}

// --since and --until select by the delivery's time for load as for rows,
// on one thread and on several: days 2 and 3 of 4.
TEST_F(ReaderLoad, SinceAndUntilSelectWhatIsLoaded) {
    for (unsigned day = 1; day <= 4; ++day) {
        test::SyntheticRun r = run(test::noisyCimDocument(2, 5, day), runId(day), "alpha");
        r.realtime += day * 86400ull * 1000000ull;
        ASSERT_EQ(test::writeJournalFile(remote + "/remote-" + std::to_string(day) + ".journal",
                                         test::exportStream(test::deliveryEntries(r))),
                  "");
    }
    // 1798079400 is the first record's time of day 0.
    const std::string since = "@" + std::to_string(1798079400 + 2 * 86400);
    const std::string until = "@" + std::to_string(1798079400 + 3 * 86400);
    for (const char* jobs : {"1", "4"}) {
        const std::string file = folder.file(std::string("window-") + jobs + ".sqlite");
        const test::ProcessResult loaded = test::runReader(
            {"--directory", remote, "load", "--sqlite", file, "--since", since, "--until", until, "--jobs", jobs});
        EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
        EXPECT_NE(loaded.err.find("2 snapshots loaded"), std::string::npos) << loaded.err;
        EXPECT_EQ(sql(file, "SELECT run_id FROM snapshot ORDER BY taken_at;"), runId(2) + "\n" + runId(3) + "\n");
        const test::ProcessResult rows =
            test::runReader({"--directory", remote, "rows", "--until", until, "--jobs", jobs});
        EXPECT_EQ(rows.exitCode, 0) << rows.err;
        EXPECT_NE(rows.out.find(runId(3)), std::string::npos);
        EXPECT_EQ(rows.out.find(runId(4)), std::string::npos);
    }
}

// A document file: its host and machine from --host and --machine-id or
// from its computer system, its time from its name in the loader's zone.
TEST(ReaderDocuments, HostMachineAndTimeComeFromTheFile) {
    test::TempFolder folder;
    const std::string golden = test::readBytes(std::string(ZV_SOURCE_DIR) + "/tests/capture/expected/fixture-set.xml");
    const std::string computer = test::cimDocument(test::cimInstance(
        "ZVX_ComputerSystem", "\\\\srv\\root\\ZVX:ZVX_ComputerSystem.Name=\"web01\"",
        test::cimProperty("Name", "string", "web01") +
            "  <PROPERTY.ARRAY NAME=\"OtherIdentifyingInfo\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n"
            "     <VALUE>0123abcd</VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n"
            "  <PROPERTY.ARRAY NAME=\"IdentifyingDescriptions\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n"
            "     <VALUE>machine-id</VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n"));
    test::writeBytes(folder.file("ZvTarnwick-20260102-030405.xml"), golden);
    test::writeBytes(folder.file("ZvTarnwick-20260102-030405-2.xml"), computer);
    test::writeBytes(folder.file("ZvTarnwick-20260102-030405-k3xq9a0m2z.xml"), golden);
    test::writeBytes(folder.file("renamed.xml"), golden);
    struct Case {
        std::vector<std::string> arguments;
        std::string line; // the start of the first JSON line
    };
    const Case cases[] = {
        {{"--document", folder.file("ZvTarnwick-20260102-030405.xml")},
         "{\"host\":\"HOST\",\"machine_id\":\"\",\"run_id\":\"ZvTarnwick-20260102-030405.xml\","
         "\"taken_at\":\"2026-01-02T02:04:05.000000Z\""},
        {{"--document", folder.file("ZvTarnwick-20260102-030405-k3xq9a0m2z.xml")},
         "{\"host\":\"HOST\",\"machine_id\":\"\",\"run_id\":\"ZvTarnwick-20260102-030405-k3xq9a0m2z.xml\","
         "\"taken_at\":\"2026-01-02T02:04:05.000000Z\""},
        {{"--document", folder.file("ZvTarnwick-20260102-030405-2.xml")},
         "{\"host\":\"web01\",\"machine_id\":\"0123abcd\",\"run_id\":\"ZvTarnwick-20260102-030405-2.xml\""},
        {{"--document", folder.file("ZvTarnwick-20260102-030405-2.xml"), "--host", "h", "--machine-id", "m"},
         "{\"host\":\"h\",\"machine_id\":\"m\""},
    };
    test::RunOptions berlin;
    berlin.environment = {{"TZ", "Europe/Berlin"}};
    for (const Case& c : cases) {
        std::vector<std::string> argv{test::readerPath()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back("rows");
        const test::ProcessResult r = test::runProcess(argv, berlin);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with(c.line)) << r.out.substr(0, 200);
    }
    const test::ProcessResult renamed = test::runReader({"--document", folder.file("renamed.xml"), "rows"});
    EXPECT_EQ(renamed.exitCode, 3);
    EXPECT_EQ(renamed.out, "");
    EXPECT_NE(renamed.err.find("renamed.xml: the name does not tell the time"), std::string::npos) << renamed.err;
    // A document cut off: not one row of it, and nothing loaded.
    const std::string cut = folder.file("ZvTarnwick-20260102-030406.xml");
    test::writeBytes(cut, golden.substr(0, golden.size() / 2));
    const test::ProcessResult rows = test::runReader({"--document", cut, "rows"});
    EXPECT_EQ(rows.exitCode, 3);
    EXPECT_EQ(rows.out, "");
    EXPECT_NE(rows.err.find(cut + ": "), std::string::npos) << rows.err;
    const std::string db = folder.file("documents.sqlite");
    const test::ProcessResult loaded = test::runReader({"--document", cut, "--host", "h", "load", "--sqlite", db});
    EXPECT_EQ(loaded.exitCode, 3);
    EXPECT_EQ(sql(db, "SELECT (SELECT count(*) FROM snapshot) + (SELECT count(*) FROM value_history);"), "0\n");
}

// Another document under the name of one loaded is an error that names
// both; the same one again is there already.
TEST(ReaderDocuments, AnotherDocumentUnderALoadedNameIsAnError) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder.file("a"));
    std::filesystem::create_directories(folder.file("b"));
    const std::string first = folder.file("a/ZvTarnwick-20260102-030405.xml");
    const std::string again = folder.file("b/ZvTarnwick-20260102-030405.xml");
    const auto document = [](const std::string& free) {
        return test::cimDocument(test::cimInstance("ZVX_LocalFileSystem", "root\\ZVX:ZVX_LocalFileSystem.Name=\"/\"",
                                                   test::cimProperty("AvailableSpace", "uint64", free)));
    };
    test::writeBytes(first, document("1"));
    const std::string db = folder.file("documents.sqlite");
    const auto load = [&](const std::string& file) {
        return test::runReader({"--document", file, "--host", "h", "--machine-id", "m", "load", "--sqlite", db});
    };
    EXPECT_EQ(load(first).exitCode, 0);
    test::writeBytes(again, document("1"));
    const test::ProcessResult same = load(again);
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_NE(same.err.find("0 snapshots loaded into " + db + ", 1 there already\n"), std::string::npos) << same.err;
    test::writeBytes(again, document("2"));
    const test::ProcessResult other = load(again);
    EXPECT_EQ(other.exitCode, 3) << other.err;
    EXPECT_NE(other.err.find(again + ": another document than the one loaded under its name from " + first +
                             "; not loaded"),
              std::string::npos)
        << other.err;
    EXPECT_NE(other.err.find("0 snapshots loaded into " + db + "\n"), std::string::npos) << other.err;
    EXPECT_EQ(sql(db, "SELECT value FROM latest_value WHERE property = 'AvailableSpace';"), "1\n");
}

TEST(ReaderDocuments, CommandLinesThatMakeNoSense) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"load"}, "load needs --sqlite FILE"},
        {{"list", "--document", "a.xml"}, "--document goes with rows and load"},
        {{"rows", "--machine-id", "m"}, "--machine-id goes with --document"},
        {{"rows", "--latest"}, "--latest goes with list and extract"},
        {{"list", "--sqlite", "x.sqlite"}, "--sqlite and --clickhouse go with load, report and metrics"},
        {{"rows", "--clock-skew", "1h"}, "--keep-pending and --clock-skew go with load"},
        {{"version-key"}, "version-key takes versions and no source"},
        {{"--document", "a.xml", "--host", "a", "--host", "b", "rows"}, "--host names the host of the documents once"},
    };
    for (const auto& [arguments, message] : cases) {
        const test::ProcessResult r = test::runReader(arguments);
        EXPECT_EQ(r.exitCode, 1) << message;
        EXPECT_NE(r.err.find("ZvTarnwickRead: " + message), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace zv
