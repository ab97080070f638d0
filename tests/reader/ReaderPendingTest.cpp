// What load keeps of deliveries still arriving, as a user runs it on a
// collector's files: records of deliveries that can never complete are
// not kept, kept records expire, and the last record that an uploader
// sends again of a delivery loaded before is neither kept nor listed.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// Builds deliveries as journal records, writes chosen ones to journal files in a directory, and
// runs load on that directory into a SQLite database. Each test then checks the reader's messages
// and the rows left in pending_record. Within a test both the database and the journal files stay
// between loads, so a later load meets earlier records again and must treat them by what the
// database remembers.
constexpr const char* kSqlite = "/usr/bin/sqlite3";

std::string sql(const std::string& db, const std::string& query) {
    return test::sqliteQuery(db, query);
}

// Pads the decimal number with zeros to 32 characters: 5000 becomes 28 zeros and then 5000.
std::string runId(unsigned n) {
    const std::string id = std::to_string(n);
    return std::string(32 - id.size(), '0') + id;
}

// The id goes into both the document and the run ID, so different ids make separate deliveries.
// The instance count sets the size; the tests that need more than one record use 300 and assert
// that there are at least two.
test::SyntheticRun run(unsigned id, std::size_t instances) {
    test::SyntheticRun r;
    r.document = test::noisyCimDocument(instances, 600, id);
    r.runId = runId(id);
    return r;
}

class ReaderPending : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSqlite) || !std::filesystem::exists(test::kJournalRemote))
            GTEST_SKIP() << "needs sqlite3 and systemd-journal-remote";
        std::filesystem::create_directories(remote);
    }
    void write(const std::string& name, const std::vector<test::JournalFields>& entries) {
        ASSERT_EQ(test::writeJournalFile(remote + "/" + name, test::exportStream(entries)), "");
    }
    test::ProcessResult load(const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"--directory", remote, "load", "--sqlite", db};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return test::runReader(arguments);
    }

    // Declared before remote and db, whose initialisers call it; members are initialised in order
    // of declaration.
    test::TempFolder folder;
    std::string remote = folder.file("remote");
    std::string db = folder.file("snapshots.sqlite");
};

TEST_F(ReaderPending, RecordsOfDeliveriesThatCannotCompleteAreNotKept) {
    // Each declares far more records than its compressed size needs.
    std::vector<test::JournalFields> junk;
    // Run IDs 1000 to 1299, one record each, so the 300 records belong to 300 deliveries.
    for (unsigned i = 0; i < 300; ++i) {
        test::JournalFields e = test::deliveryEntries(run(1000 + i, 3)).front();
        e.set("STRING_6", "41944");
        junk.push_back(e);
    }
    write("remote-junk.journal", junk);
    const test::ProcessResult first = load();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // On failure only the last 600 characters are shown. The size test keeps the unsigned
    // subtraction from wrapping, which would make substr throw.
    EXPECT_NE(first.err.find("300 records of deliveries that cannot complete (inconsistent) not kept"),
              std::string::npos)
        << first.err.substr(first.err.size() > 600 ? first.err.size() - 600 : 0);
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "0\n");
    // Nothing of them comes back.
    const test::ProcessResult second = load();
    // The junk file still lies in the directory, so the exact comparison shows that its records
    // are not reported a second time.
    EXPECT_EQ(second.err, "ZvTarnwickRead: 0 snapshots loaded into " + db + "\n");
}

TEST_F(ReaderPending, WhatIsKeptIsBoundedTheOldestDeliveriesDroppedFirst) {
    // Record 1 of 1400 deliveries that never complete: 72 MB of pieces.
    const test::JournalFields first = test::deliveryEntries(run(1, 300)).front();
    std::vector<test::JournalFields> entries;
    // Copying one record under new run IDs saves building 1400 documents. At about 51 KB each,
    // some 1300 fit into 64 MiB, so the size limit is reached long before 20000 records.
    for (unsigned i = 0; i < 1400; ++i) {
        test::JournalFields e = first;
        e.set("RUN_ID", runId(5000 + i));
        entries.push_back(e);
    }
    write("remote-many.journal", entries);
    const test::ProcessResult r = load();
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 3000);
    EXPECT_NE(r.err.find("past the 64 MiB or 20000 records kept of deliveries still arriving, the oldest first not kept"),
              std::string::npos)
        << r.err.substr(r.err.size() > 600 ? r.err.size() - 600 : 0);
    // One row such as 1300|1 comes back: the part from the bar on tells whether the total size is
    // within the limit, and stoi stops at the bar to read the count.
    const std::string kept = sql(db, "SELECT count(*), sum(length(entry)) <= 64 * 1048576 FROM pending_record;");
    EXPECT_EQ(kept.substr(kept.find('|')), "|1\n") << kept;
    EXPECT_LT(std::stoi(kept), 1400);
    // The lower bound shows that only the excess is dropped, not everything once the limit is
    // passed.
    EXPECT_GT(std::stoi(kept), 1000);
}

TEST_F(ReaderPending, KeptRecordsExpire) {
    const auto entries = test::deliveryEntries(run(1, 300));
    ASSERT_GE(entries.size(), 2u);
    // Only the first of at least two records is written, so the delivery stays incomplete and its
    // record pending.
    write("remote-a.journal", {entries.front()});
    EXPECT_EQ(load().exitCode, 0);
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "1\n");
    // Kept eight days ago: past the week it is kept by default.
    sql(db, "UPDATE pending_record SET kept_at = kept_at - 8 * 86400 * 1000000;");
    // Nine days must come before the default seven, which would delete the row. In this run the
    // record survives and is still listed; its age must not start afresh here, or the next load
    // would keep it too.
    const test::ProcessResult expired = load({"--keep-pending", "9"});
    EXPECT_NE(expired.err.find("records 1/"), std::string::npos) << expired.err;
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "1\n");
    const test::ProcessResult dropped = load();
    EXPECT_NE(dropped.err.find("1 record older than 7 days (--keep-pending) not kept"), std::string::npos)
        << dropped.err;
    EXPECT_EQ(dropped.err.find("records 1/"), std::string::npos) << dropped.err;
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "0\n");
}

TEST_F(ReaderPending, ARecordSentAgainOfADeliveryLoadedBeforeIsNeitherKeptNorListed) {
    const auto entries = test::deliveryEntries(run(1, 300));
    ASSERT_GE(entries.size(), 2u);
    write("remote-a.journal", entries);
    const test::ProcessResult loaded = load();
    EXPECT_NE(loaded.err.find("1 snapshot loaded"), std::string::npos) << loaded.err;
    // The uploader's last entry again, at each new upload.
    for (int upload = 0; upload < 2; ++upload) {
        // A new file name each round, holding just the last record, while the files already loaded
        // stay beside it.
        write("remote-a@" + std::to_string(upload) + ".journal", {entries.back()});
        const test::ProcessResult again = load();
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.err, "ZvTarnwickRead: 0 snapshots loaded into " + db + "\n");
        EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "0\n");
    }
    // A record that differs from the one loaded is no copy of it.
    test::JournalFields forged = entries.back();
    // The run ID stays that of the loaded delivery and only this field changes, so the reader must
    // compare contents, not just IDs. Unlike an exact copy, which passes silently, this record
    // must be mentioned.
    forged.set("STRING_3", "4");
    write("remote-a@forged.journal", {forged});
    const test::ProcessResult differs = load();
    EXPECT_NE(differs.err.find("not kept"), std::string::npos) << differs.err;
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "0\n");
}

} // namespace
} // namespace zv
