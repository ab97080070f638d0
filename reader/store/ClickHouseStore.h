#pragma once
// The history's store in ClickHouse, over its HTTP interface: the tables
// and views of reader/store/clickhouse-schema.sql, rows inserted in batches
// in RowBinary form. Nothing is updated in place: a snapshot becomes
// visible when its snapshot row is written, after all its other rows, and
// the cursors and pending records of the journal files after the snapshot
// rows, so that a killed load leaves each snapshot whole or absent and the
// next load takes up what the killed one did not finish. Values never go
// into SQL text: they travel as rows, or as a table sent with the query.
//
// Rows wait in memory until a batch is full, the load ends (flush), or a
// host's state is read again while rows of it wait: many snapshots go in
// one insert each table, as ClickHouse wants. The inserts go out on a
// thread of their own (ClickHouseSender), in order, while the next
// snapshots are parsed. Loaders side by side: the ids
// are derived from what the rows are (a snapshot's from its host and run
// id), so that one delivery loaded by two loaders at once is the same rows
// twice, which the tables fold and every reading counts once. It reads the history back as the views do
// (reader/store/ClickHouseHistoryReading.cpp), and satisfies the concepts
// of reader/store/StoreConcepts.h.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "reader/store/ClickHouseClient.h"
#include "reader/store/ClickHouseSender.h"
#include "reader/store/IgnoredName.h"
#include "reader/store/History.h"
#include "reader/store/RowBinaryRows.h"
#include "reader/store/StoreConcepts.h"
#include "reader/store/StoredHistory.h"

namespace zv::reader::store {

class ClickHouseStore {
public:
    // A batch is sent when it reaches this size (see
    // scripts/bench-load-clickhouse.sh).
    static constexpr std::size_t kBatchBytes = 8u << 20;
    // A value row's last columns come made (ValueRowBinary.h).
    static constexpr ValueForm kValueForm = ValueForm::RowBinary;

    // Connects and creates the database, tables and views that are
    // missing; with `cluster`, on its shards too (ClickHouseSetUp.h).
    bool open(const ClickHouseUrl& url, const std::string& cluster = {});
    // Another store of the same load, for a lane of hosts of its own:
    // connected as `main` is, on `connections` of the
    // server's, knowing the hosts it knew. Its rows follow the visibility
    // rule within it; a host's rows all go through one store.
    bool openLane(const ClickHouseStore& main, std::size_t connections, std::size_t queuedBytes);
    // Connects to read the history back; creates nothing, and fails when the
    // database has no history tables.
    bool openToRead(const ClickHouseUrl& url);

    // HistoryWriting.
    bool beginSnapshot(const SnapshotRow& row, std::int64_t& hostId, std::int64_t& snapshotId, bool& alreadyLoaded);
    bool readHostState(std::int64_t hostId, HostState& state);
    bool addInstance(std::int64_t hostId, const InstanceRow& row, std::int64_t& instanceId);
    bool addValue(const ValueRow& row);
    bool addChange(const ChangeRow& row);
    bool addInstanceEvent(const InstanceEventRow& row);
    bool commitSnapshot(const SnapshotRow& row, std::int64_t hostId, std::int64_t snapshotId, bool inHistory);
    void rollbackSnapshot();
    const std::string& error() const { return error_; }

    // Sends every row that waits and waits until it is in; the load is not
    // done before this.
    bool flush();
    // The last failure was an answer that is not what the query asked for.
    bool answeredWrongly() const { return wrongAnswer_; }

    // HistoryReading (reader/store/ClickHouseHistoryReading.cpp).
    bool readHosts(std::vector<StoredHost>& hosts);
    bool readSnapshots(const SnapshotWindow& window, std::vector<StoredSnapshot>& snapshots);
    bool findRun(std::u16string_view runId, std::vector<StoredSnapshot>& snapshots);
    bool readStep(const StoredSnapshot& older, const StoredSnapshot& newer, const SkipsClass& skips,
                  HistoryStep& step);

    // LoadProgress: where the last load stopped in each journal file, and
    // the records of deliveries still open.
    bool readCursors(std::map<std::string, std::string>& cursors);
    bool readPending(const std::function<void(std::string_view entry, std::int64_t keptAt)>& take);
    bool dropPending(const std::string& delivery);
    // Appended after the snapshots, and sent with everything that waits.
    bool saveProgress(const std::map<std::string, std::string>& cursors, const std::vector<PendingRecord>& pending,
                      const std::vector<std::string>& dropped);
    bool addLoaded(const std::string& delivery, const std::string& digest);
    bool readLoaded(const std::string& delivery, std::vector<std::string>& digests);
    bool addDigest(std::int64_t snapshotId, const std::string& digest);
    bool readDigest(const SnapshotRow& row, std::string& digest, std::u16string& source);
    // The list of drift_ignore, all of it with one loaded_at; sent with
    // everything that waits.
    bool keepIgnoreList(const std::vector<IgnoredName>& names);
    // The database as messages name it, without credentials.
    std::string shown() const { return client_.Url().shown(); }

private:
    // The rows of one table waiting to be sent.
    struct Pending {
        const char* table;
        const char* columns;
        RowBinaryRows rows;
    };

    void addValueColumns(RowBinaryRows& rows, const ValueRow& row);
    bool writeCursor(const std::string& file, const std::string& cursor);
    bool addPending(std::string_view delivery, std::string_view digest, std::string_view entry, std::int64_t keptAt);

    bool fail(const std::string& what);
    bool send(Pending& pending);
    // Hands every batch to the sender, in the order the rows must arrive.
    bool sendAll();
    // A batch of the rows that only a snapshot row shows goes at once.
    bool sendIfFull(Pending& pending);
    bool query(const std::string& sql, std::string& answer);
    bool query(const std::string& sql, const ExternalTable& table, std::string& answer);
    std::int64_t writtenAt();
    // Reading: the snapshot rows of an answer, what a step's instances are,
    // and the values of a host as of one of its snapshots.
    bool snapshotsFrom(const std::string& answer, std::vector<StoredSnapshot>& snapshots);
    bool describe(std::int64_t hostId, HistoryStep& step, const std::vector<std::int64_t>& ids,
                  std::unordered_map<std::int64_t, std::size_t>& at);
    bool valuesAsOf(const StoredSnapshot& snapshot, const std::string& wanted,
                    const std::function<void(std::int64_t instanceId, StoredProperty& value)>& take);

    ClickHouseClient client_;
    ClickHouseSender sender_;
    std::string error_;
    bool wrongAnswer_ = false;
    std::int64_t lastWrittenAt_ = 0;

    // The open snapshot. Its rows may be sent before it commits: without
    // its snapshot row nothing shows them. Dropped, they are taken back
    // from the batches when these were not sent meanwhile.
    std::int64_t openHostId_ = 0;
    std::int64_t openSnapshotId_ = 0;
    std::int64_t openTakenAt_ = 0;
    bool openHostIsNew_ = false;
    bool sentSinceBegin_ = false;
    RowBinaryRows::Mark marks_[6];
    // The class of each instance of the open host, for its current rows.
    std::int64_t classesOf_ = 0;
    std::unordered_map<std::int64_t, std::string> classes_;

    // Waiting to be sent, in the order they must reach the database.
    Pending instances_{"instance", "instance_id, host_id, class, class_key, path, identity, keyless, snapshot_id", {}};
    Pending events_{"instance_event", "instance_id, host_id, snapshot_id, taken_at, present", {}};
    Pending values_{"value_history",
                    "instance_id, host_id, property_key, snapshot_id, taken_at, property, type, is_array, "
                    "value_int, value_uint, value_real, value_text, version_key",
                    {}};
    Pending changes_{"value_change",
                     "instance_id, host_id, property_key, snapshot_id, old_snapshot_id, taken_at, property, "
                     "old_value, new_value",
                     {}};
    Pending currentValues_{"current_value",
                           "class_key, property_key, host_id, instance_id, snapshot_id, newest, property, type, is_array, "
                           "value_int, value_uint, value_real, value_text, version_key",
                           {}};
    Pending currentInstances_{"current_instance", "class_key, host_id, instance_id, snapshot_id, newest, present", {}};
    Pending hosts_{"host", "host_id, host_name, machine_id", {}};
    Pending snapshots_{"snapshot",
                       "snapshot_id, host_id, host_name, machine_id, run_id, taken_at, taken_at_utc, queries, "
                       "instances, properties, failed_classes, source, in_history, taken_local",
                       {}};
    Pending cursors_{"journal_cursor", "file, cursor, written_at", {}};
    Pending pending_{"pending_record", "delivery, digest, entry, dropped, written_at", {}};
    Pending loaded_{"loaded_record", "delivery, digest, written_at", {}};
    Pending digests_{"document_digest", "snapshot_id, host_id, run_id, digest", {}};
    Pending ignored_{"drift_ignore", "class_key, property_key, loaded_at", {}};
    std::u16string openRunId_;

    // What the batches hold that the database does not show yet.
    std::unordered_set<std::int64_t> waitingHosts_;
    std::set<std::pair<std::int64_t, std::u16string>> waitingRuns_;
    std::unordered_set<std::int64_t> knownHosts_;
};

static_assert(HistoryStore<ClickHouseStore>);

} // namespace zv::reader::store
