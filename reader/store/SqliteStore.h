#pragma once
// The history's store in an SQLite database file: WAL mode, so that
// queries run while a load writes, one transaction per snapshot, every
// value bound as a parameter. Also keeps where the last load stopped in
// each journal file and the records of deliveries not complete yet, and
// reads the history back (reader/store/SqliteHistoryReading.cpp). Used by
// one thread at a time. It satisfies the concepts of
// reader/store/StoreConcepts.h.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/store/IgnoredName.h"
#include "reader/store/History.h"
#include "reader/store/StoreConcepts.h"
#include "reader/store/StoredHistory.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zv::reader::store {

class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepare(sqlite3* db, std::string_view sql);
    sqlite3_stmt* get() const { return statement_; }
    void reset();
    void finalize();

private:
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteStore {
public:
    SqliteStore() = default;
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Opens or creates the database and its tables.
    bool open(const std::string& path);
    // Opens the database read-only, to read its history back; creates
    // nothing.
    bool openToRead(const std::string& path);

    // HistoryWriting.
    bool beginSnapshot(const SnapshotRow& row, std::int64_t& hostId, std::int64_t& snapshotId, bool& alreadyLoaded);
    bool readHostState(std::int64_t hostId, HostState& state);
    bool newestSnapshotId(std::int64_t hostId, std::int64_t& snapshotId);
    bool addInstance(std::int64_t hostId, const InstanceRow& row, std::int64_t& instanceId);
    bool addValue(const ValueRow& row);
    bool addChange(const ChangeRow& row);
    bool addInstanceEvent(const InstanceEventRow& row);
    bool commitSnapshot(const SnapshotRow& row, std::int64_t hostId, std::int64_t snapshotId, bool inHistory);
    void rollbackSnapshot();
    // Each snapshot is in at its commit.
    bool flush() { return true; }
    const std::string& error() const { return error_; }

    // HistoryReading.
    bool readHosts(std::vector<StoredHost>& hosts);
    bool readSnapshots(const SnapshotWindow& window, std::vector<StoredSnapshot>& snapshots);
    bool findRun(std::u16string_view runId, std::vector<StoredSnapshot>& snapshots);
    bool readStep(const StoredSnapshot& older, const StoredSnapshot& newer, const SkipsClass& skips,
                  HistoryStep& step);

    // LoadProgress: where the last load stopped in each journal file, and
    // the records of deliveries still open, kept until they complete.
    bool readCursors(std::map<std::string, std::string>& cursors);
    // `keptAt`: when a load first kept the record, microseconds since 1970.
    bool readPending(const std::function<void(std::string_view entry, std::int64_t keptAt)>& take);
    // Inside the snapshot's transaction, so that both go together.
    bool dropPending(const std::string& delivery);
    // One transaction.
    bool saveProgress(const std::map<std::string, std::string>& cursors, const std::vector<PendingRecord>& pending,
                      const std::vector<std::string>& dropped);
    // The records of a delivery loaded, inside its snapshot's transaction;
    // the digests of one loaded before, none for any other.
    bool addLoaded(const std::string& delivery, const std::string& digest);
    bool readLoaded(const std::string& delivery, std::vector<std::string>& digests);
    // A document file's digest, inside its snapshot's transaction; that of
    // the snapshot loaded as `row` (empty when none was kept) and its source.
    bool addDigest(std::int64_t snapshotId, const std::string& digest);
    bool readDigest(const SnapshotRow& row, std::string& digest, std::u16string& source);
    // The list of drift_ignore replaced, in one transaction.
    bool keepIgnoreList(const std::vector<IgnoredName>& names);

private:
    // A transaction for what is kept outside the snapshots; rollbackSnapshot
    // ends it too.
    bool beginTransaction();
    bool commitTransaction();
    bool writeCursor(const std::string& file, const std::string& cursor);
    bool addPending(std::string_view delivery, std::string_view digest, std::string_view entry, std::int64_t keptAt);

    bool fail(const std::string& what);
    bool exec(const char* sql);
    bool step(SqliteStatement& statement, bool& row);
    bool stepDone(SqliteStatement& statement);
    bool prepareAll();
    bool setUp(const std::string& path);
    bool isOurs(const std::string& path);
    bool upgrade();
    bool hasColumn(const char* table, const char* column, bool& has);
    bool prepareReading();
    // Reading: a failed step says so.
    bool readFailed(const std::string& what);
    bool stepRead(SqliteStatement& statement, bool& row);
    bool snapshotsOf(SqliteStatement& statement, std::vector<StoredSnapshot>& snapshots);
    bool describe(std::int64_t instanceId, StoredInstance& instance, bool& found);
    bool presentAt(std::int64_t instanceId, std::int64_t snapshotId, bool& present);
    bool valueAt(std::int64_t instanceId, std::string_view propertyKey, std::int64_t snapshotId,
                 std::optional<StoredProperty>& value);
    bool valuesAt(std::int64_t instanceId, std::int64_t snapshotId, std::vector<StoredProperty>& values);

    sqlite3* db_ = nullptr;
    std::string error_;
    bool inTransaction_ = false;
    bool busy_ = false; // the last failure was another connection's lock
    SqliteStatement findHost_, addHost_, findSnapshot_, nextSnapshot_, newestTaken_, newestSnapshot_, hostInstances_, hostEvents_,
        hostValues_, addInstance_, addValue_, addChange_, addEvent_, addSnapshot_, readCursor_, writeCursor_,
        readPending_, addPending_, dropPending_, addLoaded_, readLoaded_, addDigest_, readDigest_, addIgnored_;
    SqliteStatement readHosts_, readSnapshots_, findRun_, eventful_, present_, touched_, valueAt_, valuesAt_, instance_;
};

static_assert(HistoryStore<SqliteStore>);

} // namespace zv::reader::store
