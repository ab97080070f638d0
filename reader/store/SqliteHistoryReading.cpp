// SqliteStore reading its history back (HistoryReading): read-only, every
// query bounded by the snapshots it names. Within a host's history the
// snapshot ids rise with the place (a snapshot goes into the history only
// when it is no older than the host's newest), so that "at or before a
// snapshot" is a comparison of ids for the rows that refer to one.

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "reader/common/JsonText.h"
#include "reader/store/SqliteStore.h"
#include "text/Utf.h"

namespace zv::reader::store {

namespace {

// A reader waits this long for a writer's checkpoint.
constexpr int kReadBusyMilliseconds = 5000;

// The database's own UTF-8, converted here: SQLite's UTF-16 would be a
// conversion and an allocation of its own per column.
std::string_view columnBytes(sqlite3_stmt* s, int at) {
    // The view points into SQLite's own memory and holds until the statement is next stepped or
    // reset, so callers convert it at once or keep the row standing. The text is asked for before
    // its length, so that the length counts UTF-8 bytes. NULL and empty text both come out as an
    // empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, at));
    return text == nullptr ? std::string_view()
                           : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, at)));
}

void readText(sqlite3_stmt* s, int at, std::u16string& out) {
    assignFromUtf8(out, columnBytes(s, at));
}

// SQLITE_TRANSIENT makes SQLite take its own copy at once. So findRun can pass a temporary, and
// readStep can pass a key that still lies in another statement's row.
void bindUtf8(sqlite3_stmt* s, int at, std::string_view utf8) {
    sqlite3_bind_text(s, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// property, type, is_array, value_int, value_real, value_text from `first` on.
void readProperty(sqlite3_stmt* s, int first, StoredProperty& p) {
    readText(s, first, p.property);
    readText(s, first + 1, p.type);
    p.array = sqlite3_column_int64(s, first + 2) != 0;
    ValueColumns c;
    // The type of a column is asked before its value, because SQLite leaves the type undefined
    // once a read has converted the column. A NULL number reads as 0, which is why the three flags
    // go along.
    c.hasInteger = sqlite3_column_type(s, first + 3) != SQLITE_NULL;
    c.integer = sqlite3_column_int64(s, first + 3);
    c.hasReal = sqlite3_column_type(s, first + 4) != SQLITE_NULL;
    c.real = sqlite3_column_double(s, first + 4);
    c.hasText = sqlite3_column_type(s, first + 5) != SQLITE_NULL;
    // Declared outside the condition so that the text is still there when valueFromColumns runs;
    // one buffer per thread keeps its capacity from row to row.
    thread_local std::u16string text;
    if (c.hasText) {
        readText(s, first + 5, text);
        c.text = text;
    }
    valueFromColumns(c, p.value);
}

// snapshotsOf reads these columns by position, so their order must match it. The text ends in AND
// for each query to add its own condition, and in_history = 1 keeps out the snapshots that were
// stored without becoming part of the history.
constexpr const char* kSnapshotColumns = "SELECT s.snapshot_id, s.host_id, s.taken_at, s.run_id, s.source, "
                                         "s.failed_classes, h.host_name, h.machine_id FROM snapshot s JOIN host h "
                                         "ON h.host_id = s.host_id WHERE s.in_history = 1 AND ";

} // namespace

// A missing file is an error here, since the open flags do not let SQLite create one. With
// SQLITE_OPEN_NOMUTEX the connection must not be used by two threads at the same time.
bool SqliteStore::openToRead(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error_ = "cannot open " + path;
        return false;
    }
    // Set before the statements are prepared, because preparing already reads the schema and can
    // meet a lock.
    sqlite3_busy_timeout(db_, kReadBusyMilliseconds);
    // Preparing fails when a table or column it names is absent, so a database of another shape is
    // turned away here and not at the first question.
    if (prepareReading())
        return true;
    error_ = "cannot read " + path + " (" + sqlite3_errmsg(db_) + ")";
    return false;
}

bool SqliteStore::prepareReading() {
    const std::string snapshots = kSnapshotColumns;
    // The chain stops at the first failure, so sqlite3_errmsg still tells of that one. Ranges
    // between two snapshots leave out the older and take in the newer: for 4 and 7 they give the
    // rows of 5, 6 and 7. A state at a snapshot is the newest row at or before it. readSnapshots_
    // cuts by time and then id: with an upper end of time 100 and id 7, a snapshot of time 100 and
    // id 8 is left out, one of time 99 stays.
    return readHosts_.prepare(db_, "SELECT h.host_id, h.host_name, h.machine_id FROM host h WHERE EXISTS "
                                   "(SELECT 1 FROM snapshot s WHERE s.host_id = h.host_id AND s.in_history = 1)") &&
           readSnapshots_.prepare(db_, snapshots + "s.host_id = ?1 AND s.taken_at >= ?2 AND s.taken_at <= ?3 AND "
                                                   "(s.taken_at < ?4 OR (s.taken_at = ?4 AND s.snapshot_id <= ?5)) "
                                                   "ORDER BY s.taken_at DESC, s.snapshot_id DESC LIMIT ?6") &&
           findRun_.prepare(db_, snapshots + "s.run_id = ?1 ORDER BY s.host_id, s.taken_at, s.snapshot_id") &&
           eventful_.prepare(db_, "SELECT e.instance_id FROM instance_event e JOIN instance i "
                                  "ON i.instance_id = e.instance_id WHERE i.host_id = ?1 AND e.snapshot_id > ?2 "
                                  "AND e.snapshot_id <= ?3") &&
           present_.prepare(db_, "SELECT present FROM instance_event WHERE instance_id = ?1 AND "
                                 "snapshot_id <= ?2 ORDER BY snapshot_id DESC LIMIT 1") &&
           touched_.prepare(db_, "SELECT v.instance_id, v.property_key FROM value_history v JOIN "
                                 "instance i ON i.instance_id = v.instance_id WHERE i.host_id = ?1 AND "
                                 "v.snapshot_id > ?2 AND v.snapshot_id <= ?3") &&
           valueAt_.prepare(db_, "SELECT property, type, is_array, value_int, value_real, value_text FROM "
                                 "value_history WHERE instance_id = ?1 AND property_key = ?2 AND "
                                 "snapshot_id <= ?3 ORDER BY snapshot_id DESC LIMIT 1") &&
           valuesAt_.prepare(db_, "SELECT property_key, property, type, is_array, value_int, value_real, value_text "
                                  "FROM value_history v WHERE instance_id = ?1 AND snapshot_id = (SELECT "
                                  "max(w.snapshot_id) FROM value_history w WHERE w.instance_id = v.instance_id "
                                  "AND w.property_key = v.property_key AND w.snapshot_id <= ?2)") &&
           instance_.prepare(db_, "SELECT class, class_key, path, identity FROM instance WHERE instance_id = ?1");
}

// Returns false so that callers can return its result. It must run before another call on the
// connection replaces SQLite's message.
bool SqliteStore::readFailed(const std::string& what) {
    const char* file = sqlite3_db_filename(db_, "main");
    error_ = "cannot read " + what + " of " + (file != nullptr ? std::string(file) : std::string("the database")) +
             " (" + sqlite3_errmsg(db_) + ")";
    return false;
}

// Row is false both at the end of the rows and on a failure, so a loop over it ends alike in both
// cases. The loops then tell them apart by error_, which must be empty when they begin. After a
// failure the statement is already reset.
bool SqliteStore::stepRead(SqliteStatement& statement, bool& row) {
    const int result = sqlite3_step(statement.get());
    row = result == SQLITE_ROW;
    if (result == SQLITE_ROW || result == SQLITE_DONE)
        return true;
    readFailed("the history");
    statement.reset();
    return false;
}

bool SqliteStore::readHosts(std::vector<StoredHost>& hosts) {
    error_.clear();
    sqlite3_stmt* s = readHosts_.get();
    bool row = false;
    while (stepRead(readHosts_, row) && row) {
        StoredHost& h = hosts.emplace_back();
        h.hostId = sqlite3_column_int64(s, 0);
        readText(s, 1, h.host.name);
        readText(s, 2, h.host.machineId);
    }
    readHosts_.reset();
    // The loop leaves row false either way, so error_ decides. Hosts read before a failure stay in
    // the vector.
    return !row && error_.empty();
}

// The caller binds the parameters and clears error_ first. Rows are added behind what the vector
// already holds, which readSnapshots needs to gather several hosts in one list.
bool SqliteStore::snapshotsOf(SqliteStatement& statement, std::vector<StoredSnapshot>& snapshots) {
    sqlite3_stmt* s = statement.get();
    bool row = false;
    while (stepRead(statement, row) && row) {
        StoredSnapshot& one = snapshots.emplace_back();
        one.snapshotId = sqlite3_column_int64(s, 0);
        one.hostId = sqlite3_column_int64(s, 1);
        one.row.takenAt = sqlite3_column_int64(s, 2);
        readText(s, 3, one.row.runId);
        readText(s, 4, one.row.source);
        // The classes are kept as a JSON array in one text column, as jsonList in SqliteStore.cpp
        // writes them.
        readJsonArray(columnBytes(s, 5), one.row.failedClasses);
        readText(s, 6, one.row.host.name);
        readText(s, 7, one.row.host.machineId);
    }
    statement.reset();
    return !row && error_.empty();
}

bool SqliteStore::readSnapshots(const SnapshotWindow& window, std::vector<StoredSnapshot>& snapshots) {
    error_.clear();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    sqlite3_stmt* s = readSnapshots_.get();
    for (const std::int64_t host : window.hostIds) {
        sqlite3_bind_int64(s, 1, host);
        // An end that is not given becomes the least or greatest 64-bit number, so that one
        // statement serves open and closed windows. Both ends are inclusive.
        sqlite3_bind_int64(s, 2, window.since.value_or(kLeast));
        sqlite3_bind_int64(s, 3, window.until.value_or(kMost));
        sqlite3_bind_int64(s, 4, window.upTo.takenAt);
        sqlite3_bind_int64(s, 5, window.upTo.snapshotId);
        // SQLite takes a negative LIMIT as none, so 0 asks for all snapshots. The limit counts for
        // each host by itself, not for the whole list.
        sqlite3_bind_int64(s, 6, window.newest == 0 ? -1 : static_cast<std::int64_t>(window.newest));
        // Where this host's rows begin, so that the reversal leaves the earlier hosts alone. With
        // 3 rows there and the query adding ids 9 and 8, places 3 and 4 end as 8 and 9.
        const std::size_t first = snapshots.size();
        if (!snapshotsOf(readSnapshots_, snapshots))
            return false;
        // Newest first from the query, for its limit.
        std::reverse(snapshots.begin() + static_cast<std::ptrdiff_t>(first), snapshots.end());
    }
    return true;
}

// One run id may stand at several hosts; their snapshots come out host by host, oldest first.
bool SqliteStore::findRun(std::u16string_view runId, std::vector<StoredSnapshot>& snapshots) {
    error_.clear();
    bindUtf8(findRun_.get(), 1, toUtf8(runId));
    return snapshotsOf(findRun_, snapshots);
}

// An unknown id is no failure: the result is true with found false, and only the id is filled in.
// The other fields then keep what they held.
bool SqliteStore::describe(std::int64_t instanceId, StoredInstance& instance, bool& found) {
    sqlite3_stmt* s = instance_.get();
    sqlite3_bind_int64(s, 1, instanceId);
    if (!stepRead(instance_, found))
        return false;
    instance.instanceId = instanceId;
    if (found) {
        readText(s, 0, instance.className);
        readText(s, 1, instance.classKey);
        readText(s, 2, instance.path);
        readText(s, 3, instance.identity);
    }
    // Only after the columns are read, since a reset ends the life of their text. Without it the
    // statement would stay on its row and hold the read transaction open.
    instance_.reset();
    return true;
}

// The newest event at or before the snapshot decides, and no event means absent. With present at 3
// and absent at 6, snapshot 2 gives false, 5 gives true and 6 gives false.
bool SqliteStore::presentAt(std::int64_t instanceId, std::int64_t snapshotId, bool& present) {
    sqlite3_stmt* s = present_.get();
    sqlite3_bind_int64(s, 1, instanceId);
    sqlite3_bind_int64(s, 2, snapshotId);
    bool row = false;
    if (!stepRead(present_, row))
        return false;
    present = row && sqlite3_column_int(s, 0) != 0;
    present_.reset();
    return true;
}

bool SqliteStore::valueAt(std::int64_t instanceId, std::string_view propertyKey, std::int64_t snapshotId,
                          std::optional<StoredProperty>& value) {
    sqlite3_stmt* s = valueAt_.get();
    sqlite3_bind_int64(s, 1, instanceId);
    bindUtf8(s, 2, propertyKey);
    sqlite3_bind_int64(s, 3, snapshotId);
    bool row = false;
    if (!stepRead(valueAt_, row))
        return false;
    // A property with no row that early leaves the value empty, whatever the caller had in it.
    value.reset();
    if (row) {
        // The query does not return the key, so it is taken from the argument.
        assignFromUtf8(value.emplace().propertyKey, propertyKey);
        readProperty(s, 0, *value);
    }
    valueAt_.reset();
    return true;
}

// Gives each property in its newest row at or before the snapshot. With rows of A at 2 and 5 and
// of B at 3, snapshot 4 gives A as of 2 and B as of 3. Like the other loops it needs error_ empty
// on entry.
bool SqliteStore::valuesAt(std::int64_t instanceId, std::int64_t snapshotId, std::vector<StoredProperty>& values) {
    sqlite3_stmt* s = valuesAt_.get();
    sqlite3_bind_int64(s, 1, instanceId);
    sqlite3_bind_int64(s, 2, snapshotId);
    bool row = false;
    while (stepRead(valuesAt_, row) && row) {
        StoredProperty& p = values.emplace_back();
        readText(s, 0, p.propertyKey);
        readProperty(s, 1, p);
    }
    valuesAt_.reset();
    return !row && error_.empty();
}

// Works in two passes: first the instances that appeared or went, with all their values, then the
// single properties written for instances that stand in both. Both snapshots must be of one host,
// as only the newer one's host is bound.
bool SqliteStore::readStep(const StoredSnapshot& older, const StoredSnapshot& newer, const SkipsClass& skips,
                           HistoryStep& step) {
    error_.clear();
    step.clear();
    const auto bindRange = [&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, newer.hostId);
        sqlite3_bind_int64(s, 2, older.snapshotId);
        sqlite3_bind_int64(s, 3, newer.snapshotId);
    };
    // The instances with an event in between: whether each stands in each.
    // In the order of their ids, which is the order of their rows.
    std::map<std::int64_t, std::pair<bool, bool>> events;
    {
        // An instance with several events in between comes several times but gets one entry, whose
        // two flags are false until presentAt fills them.
        bindRange(eventful_.get());
        bool row = false;
        while (stepRead(eventful_, row) && row)
            events.try_emplace(sqlite3_column_int64(eventful_.get(), 0));
        eventful_.reset();
        if (row || !error_.empty())
            return false;
    }
    for (auto& [id, presence] : events) {
        if (!presentAt(id, older.snapshotId, presence.first) || !presentAt(id, newer.snapshotId, presence.second))
            return false;
        // Gone and back in between counts as no change of standing. Between 4 and 7, absent at 5
        // and present at 6 gives true for both, and the second pass still looks at its values.
        if (presence.first == presence.second)
            continue;
        HistoryStep::Standing standing;
        standing.inNewer = presence.second;
        bool found = false;
        if (!describe(id, standing.instance, found))
            return false;
        if (!found || skips(standing.instance.className))
            continue;
        // An instance that appeared is shown with its values in the newer snapshot, one that went
        // with its last ones in the older.
        if (!valuesAt(id, standing.inNewer ? newer.snapshotId : older.snapshotId, standing.properties))
            return false;
        step.standing.push_back(std::move(standing));
    }

    // The instances described so far, by id: their place in step.instances,
    // or none for a class left out.
    constexpr std::size_t kSkipped = std::numeric_limits<std::size_t>::max();
    // Keeps each instance from being described, and its class from being asked about, more than
    // once, however many of its properties were touched.
    std::unordered_map<std::int64_t, std::size_t> described;
    std::set<std::pair<std::int64_t, std::string>> seen;
    sqlite3_stmt* t = touched_.get();
    // This statement stays open through the loop, which keeps the connection in one read
    // transaction: the values read below come from the same committed state as the touched rows.
    bindRange(t);
    bool row = false;
    while (stepRead(touched_, row) && row) {
        const std::int64_t id = sqlite3_column_int64(t, 0);
        const auto ev = events.find(id);
        // An instance that is not in both snapshots has no step to show here; if it stands in one
        // of them, the first pass gave its values.
        if (ev != events.end() && !(ev->second.first && ev->second.second))
            continue;
        // The entry starts as skipped, and stays so when the instance is not found or its class is
        // left out.
        auto [at, fresh] = described.try_emplace(id, kSkipped);
        if (fresh) {
            StoredInstance instance;
            bool found = false;
            // Leaving by break keeps row true, which makes the return at the end false.
            if (!describe(id, instance, found))
                break;
            if (found && !skips(instance.className)) {
                at->second = step.instances.size();
                step.instances.push_back(std::move(instance));
            }
        }
        if (at->second == kSkipped)
            continue;
        // Bound as the touched row gives it: that row stays while others are read.
        const std::string_view key = columnBytes(t, 1);
        // A property with rows of several snapshots in between, once.
        if (!seen.emplace(id, key).second)
            continue;
        // Refers to its instance by place and not by pointer, since step.instances still grows and
        // may move.
        HistoryStep::Touched& touched = step.touched.emplace_back();
        touched.instance = at->second;
        // The two values are not compared here: one that went from 1 to 2 and back to 1 comes out
        // with before and after alike. An empty before means that the property had no row by the
        // older snapshot.
        std::optional<StoredProperty> after;
        if (!valueAt(id, key, older.snapshotId, touched.before) || !valueAt(id, key, newer.snapshotId, after))
            break;
        if (after)
            touched.after = std::move(*after);
        else
            assignFromUtf8(touched.after.propertyKey, key);
    }
    touched_.reset();
    return !row && error_.empty();
}

} // namespace zv::reader::store
