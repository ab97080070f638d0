// The SQLite file that load writes is its own, as a user runs it: a file of
// another program is refused unchanged, a new one is made private (or
// readable by its folder's group where the folder is the loader's own),
// a link at its path is never followed, and two loads that make it at
// once both succeed.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// Runs the reader's load command against SQLite files in different starting states and checks the
// exit code, the error text and the file left behind. The fixture writes one small CIM document,
// and load passes it to the reader with whatever database path a test chooses. The tests then
// inspect the result from outside, through the sqlite3 program, stat or a byte comparison, so they
// don't rely on the reader's own account of its work. Without sqlite3 the tests are skipped.
constexpr const char* kSqlite = "/usr/bin/sqlite3";

std::string sql(const std::string& db, const std::string& query) {
    return test::sqliteQuery(db, query);
}

class ReaderDatabaseFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSqlite))
            GTEST_SKIP() << "needs sqlite3";
        test::writeBytes(document, test::cimDocument(test::cimInstance(
                                       "ZVX_ComputerSystem", "\\\\alpha\\root\\ZVX:ZVX_ComputerSystem.Name=\"alpha\"",
                                       test::cimProperty("Name", "string", "alpha"))));
    }
    // The document stays the same across calls, so what differs between two loads is the database
    // path and what is already there.
    test::ProcessResult load(const std::string& db) {
        return test::runReader({"--document", document, "load", "--sqlite", db});
    }

    test::TempFolder folder;
    // Must stay below folder: members are initialised in the order they are declared, and this
    // path is built from folder.
    std::string document = folder.file("ZvTarnwick-20260102-030405.xml");
};

TEST_F(ReaderDatabaseFile, AFileOfAnotherProgramIsRefusedUnchanged) {
    struct Case {
        const char* name;
        std::string sql; // what the other program made; empty: text
        std::string said;
    };
    // The first case has a table called host, a name the loader uses too, so a familiar table name
    // must not be enough for a file to be taken. The newer case carries the same application id
    // that a successful load leaves behind, and differs by its user_version of 99 where a load
    // writes 1.
    const Case cases[] = {
        {"host-table", "CREATE TABLE host (id INTEGER, name TEXT); INSERT INTO host VALUES (1, 'x');",
         "is a database of another program; not changed"},
        {"unrelated", "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('keep');",
         "is a database of another program; not changed"},
        {"marked", "PRAGMA application_id = 1234; CREATE TABLE t (a);",
         "is a database of another program (application id 1234); not changed"},
        {"newer", "PRAGMA application_id = 1517704306; PRAGMA user_version = 99; CREATE TABLE t (a);",
         "was written by a newer version of the loader (schema 99); not changed"},
        {"text", "", "cannot open"},
    };
    for (const Case& c : cases) {
        const std::string db = folder.file(std::string(c.name) + ".sqlite");
        if (c.sql.empty())
            test::writeBytes(db, "not a database, a list of things to do\n");
        else
            sql(db, c.sql);
        // Taken after the other program's statements and before the load, so the comparison below
        // covers the whole file, header included.
        const std::string before = test::readBytes(db);
        const test::ProcessResult r = load(db);
        EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(test::readBytes(db), before) << c.name;
        // SQLite keeps a write-ahead log under this name. One left here would show that the load
        // had begun to write, even with the main file unchanged.
        EXPECT_FALSE(std::filesystem::exists(db + "-wal")) << c.name;
    }
}

TEST_F(ReaderDatabaseFile, AnEmptyFileAndADatabaseOfAnEarlierVersionAreTakenAndMarked) {
    const std::string empty = folder.file("empty.sqlite");
    test::writeBytes(empty, "");
    // The tables of an earlier version, without the marks.
    const std::string earlier = folder.file("earlier.sqlite");
    // The pending_record table here has no kept_at column and snapshot has no taken_local, which
    // gives the load something to upgrade. The rows with id 9 must survive it.
    sql(earlier, "CREATE TABLE host (host_id INTEGER PRIMARY KEY, host_name TEXT NOT NULL, machine_id TEXT NOT NULL);"
                 "CREATE TABLE snapshot (snapshot_id INTEGER PRIMARY KEY, host_id INTEGER, run_id TEXT, "
                 "taken_at INTEGER, taken_at_utc TEXT, queries INTEGER, instances INTEGER, properties INTEGER, "
                 "failed_classes TEXT, source TEXT, in_history INTEGER, UNIQUE (host_id, run_id));"
                 "CREATE TABLE journal_cursor (file TEXT PRIMARY KEY, cursor TEXT NOT NULL);"
                 "CREATE TABLE pending_record (delivery TEXT NOT NULL, digest TEXT NOT NULL, entry BLOB NOT NULL, "
                 "UNIQUE (delivery, digest));"
                 "INSERT INTO pending_record VALUES ('d', '1:2', x'00');"
                 "INSERT INTO host VALUES (9, 'old', '');"
                 "INSERT INTO snapshot VALUES (9, 9, 'r', 0, '1970-01-01T00:00:00.000000Z', 1, 1, 1, '[]', 's', 0);");
    for (const std::string& db : {empty, earlier}) {
        const test::ProcessResult r = load(db);
        EXPECT_EQ(r.exitCode, 0) << db << ": " << r.err;
        EXPECT_EQ(sql(db, "PRAGMA application_id; PRAGMA user_version;"), "1517704306\n1\n");
        // The earlier file holds two snapshot rows by now, the old one with in_history 0, yet the
        // view shows a single one.
        EXPECT_EQ(sql(db, "SELECT count(*) FROM latest_snapshot;"), "1\n");
    }
    // kept_at did not exist when the row was inserted, so the load must have added the column and
    // given the old row a time above zero.
    EXPECT_EQ(sql(earlier, "SELECT delivery, kept_at > 0 FROM pending_record;"), "d|1\n");
    // The host's own time joins the snapshots at their end; the earlier
    // ones have none. A later load opens the database as it is now.
    EXPECT_EQ(sql(earlier, "SELECT name FROM pragma_table_info('snapshot') ORDER BY cid DESC LIMIT 1;"),
              "taken_local\n");
    EXPECT_EQ(sql(earlier, "SELECT run_id, taken_local IS NULL FROM snapshot ORDER BY snapshot_id;"),
              "r|1\nZvTarnwick-20260102-030405.xml|0\n");
    EXPECT_EQ(load(earlier).exitCode, 0);
}

TEST_F(ReaderDatabaseFile, ANewFileIsPrivateOrItsOwnFoldersGroupsAndNoLinkIsFollowed) {
    const std::string own = folder.file("own");
    const std::string shared = folder.file("shared");
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(shared);
    // Mode 01777 is that of a shared temporary folder: anyone may create files in it, and the
    // sticky bit restricts who may remove them.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // A uid of -1 leaves the owner as it is, so the folder still belongs to the account running
    // the test and just its group changes to 4242.
    ASSERT_EQ(::chown(own.c_str(), static_cast<uid_t>(-1), 4242), 0);
    // With a mask of 022 a file created as 0666 would end up 0644, so the modes 0640 and 0600
    // expected below cannot come from the mask alone.
    const ::mode_t mask = ::umask(022);
    struct Case {
        std::string db;
        unsigned mode;
        ::gid_t group;
    };
    for (const Case& c : {Case{own + "/s.sqlite", 0640, 4242}, Case{shared + "/s.sqlite", 0600, ::getegid()}}) {
        const test::ProcessResult r = load(c.db);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(c.db.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.db;
        EXPECT_EQ(st.st_gid, c.group) << c.db;
    }
    ::umask(mask);

    // A link planted in the shared folder: neither followed nor its target made.
    const std::string target = folder.file("elsewhere.sqlite");
    const std::string link = shared + "/planted.sqlite";
    // The target does not exist, so following the link would create it, which the last check would
    // notice.
    std::filesystem::create_symlink(target, link);
    const test::ProcessResult r = load(link);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot open " + link), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ReaderDatabaseFile, TwoLoadsMakingOneFileAtOnceBothSucceed) {
    // Which process gets ahead varies from one attempt to the next, so the race is run ten times,
    // each on a new file.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string db = folder.file("together-" + std::to_string(attempt) + ".sqlite");
        const std::vector<std::string> argv{test::readerPath(), "--document", document, "load", "--sqlite", db};
        test::RunningProcess first = test::startProcess(argv);
        // Both processes are started before either is waited for; finishing the first one here
        // would turn the race into two loads in sequence.
        test::RunningProcess second = test::startProcess(argv);
        const test::ProcessResult a = first.finish();
        const test::ProcessResult b = second.finish();
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_EQ(b.exitCode, 0) << b.err;
        // Both loads bring the same document, so the second to get there must not add another
        // snapshot row.
        EXPECT_EQ(sql(db, "SELECT count(*) FROM snapshot;"), "1\n");
    }
}

} // namespace
} // namespace zv
