#pragma once
// What a store of the history is: one class that writes snapshots into the
// history (HistoryWriting, what History needs), reads the history back
// (HistoryReading, what diff needs) and keeps a load's progress
// (LoadProgress, what load needs). The stores are template arguments, not
// virtual classes; every bool is true on success, and error() then says
// what failed. How a store is opened is its own (a file, a URL): a command
// opens it from its option with open() to load and openToRead() to read.
//
// Atomicity, and what a reader sees:
// - SqliteStore: each snapshot is one transaction, and so is saveProgress;
//   dropPending goes into the snapshot's. In WAL mode a reader sees a
//   snapshot whole once it is committed and nothing of it before.
// - ClickHouseStore: no transactions. The rows go in batched inserts, a
//   snapshot's own row after every other row of it, and the cursors and
//   pending records after the snapshot rows they follow. Every reader (the
//   views, readHostState, the reading below) counts a row only when the
//   snapshot row of its snapshot_id exists: a snapshot shows whole or not
//   at all, and what a killed load sent stays unseen. Cursors and pending
//   records are appended, never replaced: a file's newest cursor counts,
//   and a dropped row ends a delivery's records. A load killed before its
//   progress is in leaves the old cursors; the next load finds the
//   snapshots it has already by host and run id, and loads each once.
// A history is appended to, never changed, and every reading is bounded by
// the snapshots it names: a load running meanwhile adds only what lies
// after them.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reader/store/StoredHistory.h"
#include "reader/values/SnapshotRow.h"

namespace zv::reader::store {

using values::SnapshotRow;

// The rows of the history, in reader/store/History.h.
struct HostState;
struct InstanceRow;
struct ValueRow;
struct ChangeRow;
struct InstanceEventRow;

template <class S>
concept HistoryWriting = requires(S& s, const S& cs, const SnapshotRow& row, std::int64_t id, std::int64_t& idOut,
                                  bool& already, bool inHistory, HostState& state, const InstanceRow& instance,
                                  const ValueRow& value, const ChangeRow& change, const InstanceEventRow& event) {
    // Starts one snapshot: finds or adds the host (hostId), tells whether
    // this snapshot (host and run id) is loaded already, and gives the id
    // its rows refer to (snapshotId); the snapshot row waits for commit.
    { s.beginSnapshot(row, idOut, idOut, already) } -> std::same_as<bool>;
    // The host's history as of its newest snapshot: every instance it has
    // had, present or not, with each one's newest value of each property.
    { s.readHostState(id, state) } -> std::same_as<bool>;
    { s.addInstance(id, instance, idOut) } -> std::same_as<bool>;
    { s.addValue(value) } -> std::same_as<bool>;
    { s.addChange(change) } -> std::same_as<bool>;
    { s.addInstanceEvent(event) } -> std::same_as<bool>;
    // Writes the snapshot row (hostId, snapshotId, whether its values went
    // into the history), which makes the snapshot whole for a reader.
    { s.commitSnapshot(row, id, id, inHistory) } -> std::same_as<bool>;
    // Nothing of the open snapshot is seen, ever.
    { s.rollbackSnapshot() } -> std::same_as<void>;
    // Every committed snapshot is in the database, for every reader to see,
    // once this returns (SQLite: at each commit already).
    { s.flush() } -> std::same_as<bool>;
    { cs.error() } -> std::convertible_to<const std::string&>;
};

// A store that can say which snapshot is a host's newest, so that History
// sees when another loader has added to a host it remembers; without it,
// one loader at a time is assumed.
template <class S>
concept KnowsNewestSnapshot = requires(S& s, std::int64_t hostId, std::int64_t& snapshotId) {
    { s.newestSnapshotId(hostId, snapshotId) } -> std::same_as<bool>;
};

// A snapshot of the history is one whose snapshot row says it went into
// the history (in_history); a host's snapshots stand in the order of
// HistoryPlace. An instance stands in a snapshot when its newest event at
// or before it says present; a property's value as of a snapshot is its
// newest value row at or before it.
template <class S>
concept HistoryReading = requires(S& s, const S& cs, std::vector<StoredHost>& hosts, const SnapshotWindow& window,
                                  std::u16string_view runId, std::vector<StoredSnapshot>& snapshots,
                                  const StoredSnapshot& snapshot, const SkipsClass& skips, HistoryStep& step) {
    // Every host with a snapshot in its history, in any order.
    { s.readHosts(hosts) } -> std::same_as<bool>;
    // The snapshots of the window's hosts within it (a host's last two, its
    // snapshots between two times, those up to one of them), each host's
    // oldest first.
    { s.readSnapshots(window, snapshots) } -> std::same_as<bool>;
    // The snapshots of a run, of any host.
    { s.findRun(runId, snapshots) } -> std::same_as<bool>;
    // From an older snapshot of a host to a later one (in this order): the
    // instances whose presence differs, and the properties with value rows
    // in between of the instances that stand in both. A class that `skips`
    // leaves out is not read further.
    { s.readStep(snapshot, snapshot, skips, step) } -> std::same_as<bool>;
    { cs.error() } -> std::convertible_to<const std::string&>;
};

// A record of a delivery not complete yet, kept until it completes.
struct PendingRecord {
    std::string_view delivery;
    std::string_view digest;
    std::string_view entry; // the journal entry's kept fields, as an export stream
    std::int64_t keptAt = 0; // when a load first kept it, microseconds since 1970
};

template <class S>
concept LoadProgress = requires(S& s, std::map<std::string, std::string>& cursors,
                                const std::map<std::string, std::string>& reached,
                                const std::vector<PendingRecord>& pending, const std::vector<std::string>& dropped,
                                const std::function<void(std::string_view entry, std::int64_t keptAt)>& take,
                                const std::string& delivery, const std::string& digest,
                                std::vector<std::string>& digests, std::string& digestOut, std::u16string& source,
                                const SnapshotRow& row, std::int64_t snapshotId) {
    // Where the last load stopped in each journal file.
    { s.readCursors(cursors) } -> std::same_as<bool>;
    // The records kept by earlier loads, oldest first.
    { s.readPending(take) } -> std::same_as<bool>;
    // Within the open snapshot: the delivery's records go with its commit.
    { s.dropPending(delivery) } -> std::same_as<bool>;
    // The cursors reached, the records still pending and the deliveries
    // whose records are dropped (set aside, or never to complete), after the
    // snapshots committed before, as one step (see above for how whole).
    { s.saveProgress(reached, pending, dropped) } -> std::same_as<bool>;
    // Within the open snapshot: the digests of a delivery's records, so that
    // a record sent again is known; those of a delivery loaded before.
    { s.addLoaded(delivery, digest) } -> std::same_as<bool>;
    { s.readLoaded(delivery, digests) } -> std::same_as<bool>;
    // Within the open snapshot: the digest of a document file, so that
    // another document under a loaded name is told from the same one; that
    // of the snapshot loaded as `row` (empty when none) with its source.
    { s.addDigest(snapshotId, digest) } -> std::same_as<bool>;
    { s.readDigest(row, digestOut, source) } -> std::same_as<bool>;
};

template <class S>
concept HistoryStore = HistoryWriting<S> && HistoryReading<S> && LoadProgress<S>;

} // namespace zv::reader::store
