// Snapshots of one host loaded one after the other into a real SQLite
// file: only what changed is written, the views show the newest state,
// repeats and late arrivals leave history alone, and a failed snapshot
// leaves nothing behind.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "reader/store/History.h"
#include "reader/store/SqliteStore.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv::reader::store {
namespace {

using document::ParsedInstance;
using document::ParsedProperty;

// Loads small made-up snapshots through History into a SQLite file and checks the tables and views
// with plain SQL. The helpers build instances and snapshot rows. The fixture's load() takes a
// snapshot through begin, instance and finish, and query() reads the result over a connection of
// its own. Most tests load several snapshots in a row, since what one load writes depends on the
// state the earlier ones left.
ParsedProperty scalar(std::u16string name, std::u16string type, std::u16string value) {
    ParsedProperty p;
    p.name = std::move(name);
    p.type = std::move(type);
    p.values = {std::move(value)};
    return p;
}

// The name is part of the path, so the same name in two snapshots means the same instance.
// AvailableSpace has to stay second: a test renames it by its index.
ParsedInstance disk(std::u16string name, std::u16string free) {
    ParsedInstance i;
    i.className = u"ZVX_LocalFileSystem";
    i.path = u"root\\ZVX:ZVX_LocalFileSystem.Name=\"" + name + u"\"";
    i.properties = {scalar(u"Name", u"string", name), scalar(u"AvailableSpace", u"uint64", free)};
    return i;
}

// The path stays empty, which is what makes the instance keyless.
ParsedInstance keyless(std::u16string value) {
    ParsedInstance i;
    i.className = u"ZVX_RunningOS";
    i.properties = {scalar(u"Note", u"string", std::move(value))};
    return i;
}

// Days are counted from 1970 and turned into microseconds, 86400000000 for each, so day 4 is 5
// January 1970. Host and machine id are fixed; a test that needs another host changes them itself.
SnapshotRow snapshotAt(std::int64_t day, std::u16string runId) {
    SnapshotRow row;
    row.host = {u"h1", u"0123456789abcdef0123456789abcdef"};
    row.runId = std::move(runId);
    row.takenAt = day * 86400000000;
    row.source = u"test";
    return row;
}

// Rows of a query, each as "a|b|c".
std::vector<std::string> query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // A second, read-only connection sees only what the store has committed, so a query also shows
    // whether a snapshot was really finished.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // If the statement could not be prepared, s is still null: the loop is skipped and finalising
    // null does nothing.
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* text = sqlite3_column_text(s, c);
            // SQL NULL comes back as a null pointer, from which no string may be built, so it is
            // written as NULL.
            row += (c > 0 ? "|" : "") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    // Before the close, because sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Every test gets a new folder and so an empty database. The members depend on their order: path
// needs folder, and history refers to store. They are destroyed in reverse, so the folder goes
// last.
class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() { EXPECT_TRUE(store.open(path)) << store.error(); }

    // Instances are handed over only after begin has answered Loading. For any other answer load
    // returns it at once, without calling finish, and the caller checks it.
    BeginResult load(const SnapshotRow& row, const std::vector<ParsedInstance>& instances) {
        const BeginResult begun = history.begin(row);
        if (begun != BeginResult::Loading)
            return begun;
        for (const ParsedInstance& i : instances)
            EXPECT_TRUE(history.instance(i)) << store.error();
        EXPECT_TRUE(history.finish()) << store.error();
        return begun;
    }
    std::vector<std::string> q(const std::string& sql) { return query(path, sql); }

    test::TempFolder folder;
    std::string path = folder.file("rows.sqlite");
    SqliteStore store;
    History<SqliteStore> history{store};
};

TEST_F(HistoryTest, OnlyWhatChangesIsWrittenAndTheViewsShowTheNewestState) {
    ASSERT_EQ(load(snapshotAt(1, u"r1"), {disk(u"/", u"500"), disk(u"/var", u"18446744073709551615")}),
              BeginResult::Loading);
    // The count itself does not matter, only that the second load leaves it as it is.
    const std::vector<std::string> first = q("SELECT count(*) FROM value_history");
    // Nothing changed: no value, change or event row more.
    ASSERT_EQ(load(snapshotAt(2, u"r2"), {disk(u"/", u"500"), disk(u"/var", u"18446744073709551615")}),
              BeginResult::Loading);
    EXPECT_EQ(q("SELECT count(*) FROM value_history"), first);
    EXPECT_EQ(q("SELECT count(*) FROM value_change"), std::vector<std::string>{"0"});
    // The two events are "/" and "/var" appearing in the first snapshot.
    EXPECT_EQ(q("SELECT count(*) FROM instance_event"), std::vector<std::string>{"2"});

    // "/" fills, "/var" goes away, "/srv" comes; names differ in case only.
    ParsedInstance root = disk(u"/", u"100");
    // The other spelling must count as the same property, so that its new value is a change and
    // not a new property beside the old one.
    root.properties[1].name = u"availablespace";
    ASSERT_EQ(load(snapshotAt(3, u"r3"), {root, disk(u"/srv", u"7")}), BeginResult::Loading);
    // The old snapshot is 1 and not 2: snapshot 2 repeated the value 500 and wrote nothing, so the
    // value still belongs to the snapshot that brought it. The name is shown as the newest
    // snapshot spells it.
    EXPECT_EQ(q("SELECT host_name, path, property, old_value, new_value, old_snapshot_id, new_snapshot_id "
                "FROM changes"),
              std::vector<std::string>{"h1|root\\ZVX:ZVX_LocalFileSystem.Name=\"/\"|availablespace|500|100|1|3"});
    // Only the differences of snapshot 3 are listed; the appearances in the first snapshot are not
    // changes.
    EXPECT_EQ(q("SELECT path, present, snapshot_id FROM instance_changes ORDER BY path"),
              (std::vector<std::string>{"root\\ZVX:ZVX_LocalFileSystem.Name=\"/srv\"|1|3",
                                        "root\\ZVX:ZVX_LocalFileSystem.Name=\"/var\"|0|3"}));
    // "/var" has no rows here, since it is missing from the newest snapshot. The uint64 values
    // come back as SQL integers although the document gave them as text.
    EXPECT_EQ(q("SELECT path, property, value, typeof(value) FROM latest_value ORDER BY path, property_key"),
              (std::vector<std::string>{"root\\ZVX:ZVX_LocalFileSystem.Name=\"/\"|availablespace|100|integer",
                                        "root\\ZVX:ZVX_LocalFileSystem.Name=\"/\"|Name|/|text",
                                        "root\\ZVX:ZVX_LocalFileSystem.Name=\"/srv\"|AvailableSpace|7|integer",
                                        "root\\ZVX:ZVX_LocalFileSystem.Name=\"/srv\"|Name|/srv|text"}));

    // Back again after a gap: it appears anew with its values.
    ASSERT_EQ(load(snapshotAt(4, u"r4"), {root, disk(u"/srv", u"7"), disk(u"/var", u"1")}), BeginResult::Loading);
    EXPECT_EQ(q("SELECT value FROM latest_value WHERE path LIKE '%/var%' AND property_key = 'availablespace'"),
              std::vector<std::string>{"1"});
    // Still only the change from 500 to 100. "/var" returned with another value than it had before
    // the gap, but that counts as appearing and not as a change.
    EXPECT_EQ(q("SELECT count(*) FROM value_change"), std::vector<std::string>{"1"});
    EXPECT_EQ(q("SELECT snapshot_id, taken_at_utc FROM latest_snapshot"),
              std::vector<std::string>{"4|1970-01-05T00:00:00.000000Z"});
}

TEST_F(HistoryTest, RepeatedAndOlderSnapshotsLeaveHistoryAlone) {
    ASSERT_EQ(load(snapshotAt(5, u"r5"), {disk(u"/", u"500")}), BeginResult::Loading);
    // The same run of the same host is refused even though its content differs, so the 1 is never
    // looked at.
    EXPECT_EQ(load(snapshotAt(5, u"r5"), {disk(u"/", u"1")}), BeginResult::AlreadyLoaded);
    // A late arrival from before the newest is kept as a snapshot only.
    ASSERT_EQ(load(snapshotAt(3, u"r3"), {disk(u"/", u"9")}), BeginResult::Loading);
    // Ids follow the order of loading, so r3 comes second although it was taken earlier. Its
    // in_history of 0 marks it as left out, and the 9 it carried does not replace the 500.
    EXPECT_EQ(q("SELECT run_id, in_history FROM snapshot ORDER BY snapshot_id"),
              (std::vector<std::string>{"r5|1", "r3|0"}));
    EXPECT_EQ(q("SELECT value FROM latest_value WHERE property_key = 'availablespace'"),
              std::vector<std::string>{"500"});
    // Another machine of the same name is another host.
    SnapshotRow clone = snapshotAt(5, u"r5");
    clone.host.machineId = u"ffffffffffffffffffffffffffffffff";
    // Run id and time are those of r5. It loads only because the machine id differs, and both
    // hosts then have a latest snapshot.
    ASSERT_EQ(load(clone, {disk(u"/", u"2")}), BeginResult::Loading);
    EXPECT_EQ(q("SELECT count(*) FROM latest_snapshot"), std::vector<std::string>{"2"});
}

TEST_F(HistoryTest, KeylessInstancesOnlyAppearAndDisappear) {
    ASSERT_EQ(load(snapshotAt(1, u"a"), {keyless(u"same"), keyless(u"same"), keyless(u"other")}),
              BeginResult::Loading);
    // Two of the three have the same content, yet each gets its own identity, so equal instances
    // are counted and not merged.
    EXPECT_EQ(q("SELECT count(*), count(DISTINCT identity), sum(keyless) FROM instance"),
              std::vector<std::string>{"3|3|3"});
    ASSERT_EQ(load(snapshotAt(2, u"b"), {keyless(u"same"), keyless(u"changed")}), BeginResult::Loading);
    EXPECT_EQ(q("SELECT count(*) FROM value_change"), std::vector<std::string>{"0"});
    // One "same" is matched. The other "same" and "other" are gone, which gives the two with
    // present 0, and "changed" is the one that appeared. With no key to tie them together, "other"
    // becoming "changed" cannot be a change of value.
    EXPECT_EQ(q("SELECT present, count(*) FROM instance_changes GROUP BY present ORDER BY present"),
              (std::vector<std::string>{"0|2", "1|1"}));
}

TEST_F(HistoryTest, AnAbandonedSnapshotLeavesNothing) {
    ASSERT_EQ(history.begin(snapshotAt(1, u"x")), BeginResult::Loading);
    ASSERT_TRUE(history.instance(disk(u"/", u"1")));
    // Called in place of finish, after the snapshot and an instance have already been handed over.
    // The sum over three tables is zero only if each of them is empty.
    history.abandon();
    EXPECT_EQ(q("SELECT (SELECT count(*) FROM snapshot) + (SELECT count(*) FROM value_history) + "
                "(SELECT count(*) FROM instance)"),
              std::vector<std::string>{"0"});
    // And the same snapshot loads afterwards as if never tried.
    ASSERT_EQ(load(snapshotAt(1, u"x"), {disk(u"/", u"1")}), BeginResult::Loading);
    // The two values are Name and AvailableSpace of the one disk.
    EXPECT_EQ(q("SELECT count(*) FROM latest_value"), std::vector<std::string>{"2"});
}

// The first one wins in both cases: 1 stays, against the 9 under another spelling and the 5 from
// the second instance with the same path.
TEST_F(HistoryTest, APropertyOrInstanceTwiceInASnapshotCountsOnce) {
    ParsedInstance twice = disk(u"/", u"1");
    twice.properties.push_back(scalar(u"AVAILABLESPACE", u"uint64", u"9"));
    // The second round shows that the duplicates are not taken for changes either: after both days
    // value_history still has just the two rows for Name and AvailableSpace.
    for (std::int64_t day : {1, 2}) {
        ASSERT_EQ(load(snapshotAt(day, day == 1 ? u"a" : u"b"), {twice, disk(u"/", u"5")}), BeginResult::Loading);
        EXPECT_EQ(q("SELECT value FROM latest_value WHERE property_key = 'availablespace'"),
                  std::vector<std::string>{"1"});
    }
    EXPECT_EQ(q("SELECT count(*) FROM value_history"), std::vector<std::string>{"2"});
}

// The fixture's loader last saw the value 1, while the second loader has since stored 2. If the
// third snapshot were compared with the remembered 1, a change from 1 to 2 would be written again
// for snapshot 3. The single row 1|2|1|2 shows that it was compared with the stored state.
TEST_F(HistoryTest, AnotherLoaderBetweenTwoSnapshotsIsSeen) {
    ASSERT_EQ(load(snapshotAt(1, u"a"), {disk(u"/", u"1")}), BeginResult::Loading);
    {
        SqliteStore other;
        ASSERT_TRUE(other.open(path)) << other.error();
        History<SqliteStore> second(other);
        ASSERT_EQ(second.begin(snapshotAt(2, u"b")), BeginResult::Loading);
        ASSERT_TRUE(second.instance(disk(u"/", u"2")));
        ASSERT_TRUE(second.finish()) << other.error();
    }
    // What this loader remembers of the host is out of date: read anew.
    ASSERT_EQ(load(snapshotAt(3, u"c"), {disk(u"/", u"2")}), BeginResult::Loading);
    EXPECT_EQ(q("SELECT old_value, new_value, old_snapshot_id, new_snapshot_id FROM changes"),
              std::vector<std::string>{"1|2|1|2"});
}

} // namespace
} // namespace zv::reader::store
