// ClickHouseStore reading its history back (HistoryReading), in the
// dialect of 18.16 and through Distributed tables alike: no window
// functions, no aggregate state sent between servers (a host's rows come in
// order and the newest is kept here), GLOBAL IN where a subquery reads a
// table, and a row counted only when the snapshot row of its snapshot_id
// exists, as the views count it. Rows stand in their host's history by
// (taken_at, snapshot_id), as the snapshots do. Values travel as a table
// sent with the query, never as SQL text; ids and times are numbers.

#include <algorithm>
#include <unordered_set>

#include "reader/common/JsonText.h"
#include "reader/store/ClickHouseStore.h"
#include "reader/store/TsvAnswer.h"
#include "reader/store/TsvRows.h"
#include "text/Utf.h"

namespace zv::reader::store {

namespace {

// A snapshot that two loaders wrote at once is one (their source may
// differ): kSnapshotColumns, conditions, then kSnapshotOnce.
constexpr const char* kSnapshotColumns = "SELECT snapshot_id, host_id, taken_at, run_id, any(source), any(failed_classes), "
                                         "host_name, machine_id FROM snapshot WHERE in_history = 1";
// Has to name each selected column that is not inside any(), or the query is refused. Two rows
// that differ only in source or failed classes become one; rows with different run ids stay two.
constexpr const char* kSnapshotOnce = " GROUP BY snapshot_id, host_id, taken_at, run_id, host_name, machine_id";

// property, type, is_array, value_int, value_real, value_text.
constexpr const char* kValueColumns = "property, type, is_array, value_int, value_real, value_text";

std::string number(std::int64_t n) {
    return std::to_string(n);
}

// Rows at or before a place in their host's history, and after it.
std::string upTo(const HistoryPlace& p) {
    // For the place (100, 7) this lets in (100, 7) and (99, 50) and keeps out (100, 8) and (101,
    // 3). The last is kept out only by the first condition, since its snapshot id alone would
    // pass.
    return "taken_at <= " + number(p.takenAt) + " AND (taken_at < " + number(p.takenAt) + " OR snapshot_id <= " +
           number(p.snapshotId) + ")";
}

std::string after(const HistoryPlace& p) {
    // The exact opposite of upTo: for (100, 7) it lets in (100, 8) and (101, 3) but not (100, 7)
    // itself. after(a) AND upTo(b) therefore takes the rows of b and leaves out those of a.
    return "taken_at >= " + number(p.takenAt) + " AND (taken_at > " + number(p.takenAt) + " OR snapshot_id > " +
           number(p.snapshotId) + ")";
}

// Rows of a host whose snapshot row exists.
std::string visible(std::int64_t hostId) {
    // Rows that were written ahead of their snapshot row stay unseen until that row is there,
    // which keeps a half-written snapshot out of the answers.
    const std::string host = number(hostId);
    return "host_id = " + host + " AND snapshot_id GLOBAL IN (SELECT snapshot_id FROM snapshot WHERE host_id = " + host +
           ")";
}

// Reads the six columns of kValueColumns from index first on, so a query must select them side by
// side in that order. The property key is not among them; callers set it themselves. They also
// reuse p from row to row, so each field read here has to be overwritten even when its column is
// NULL.
void readProperty(const TsvAnswer& line, std::size_t first, StoredProperty& p, std::u16string& text) {
    p.property = fromUtf8(line.Text(first));
    p.type = fromUtf8(line.Text(first + 1));
    p.array = line.Int(first + 2) != 0;
    ValueColumns c;
    // The flags carry the NULLs: integer, real and text count only where their flag is set, which
    // keeps NULL apart from 0 and from an empty text.
    c.hasInteger = !line.IsNull(first + 3);
    c.integer = line.Int(first + 3);
    c.hasReal = !line.IsNull(first + 4);
    c.real = c.hasReal ? line.Real(first + 4) : 0;
    c.hasText = !line.IsNull(first + 5);
    text = c.hasText ? fromUtf8(line.Text(first + 5)) : std::u16string();
    c.text = text;
    valueFromColumns(c, p.value);
}

// Needs taken_at and snapshot_id next to each other, in this order.
HistoryPlace placeOf(const TsvAnswer& line, std::size_t first) {
    return {line.Int(first), line.Int(first + 1)};
}

} // namespace

// A database without the history is turned down here with the name of the first table missing, and
// not later in the middle of a read. Only the names are checked, not the columns.
bool ClickHouseStore::openToRead(const ClickHouseUrl& url) {
    error_.clear();
    if (!client_.Open(url, {}, error_)) {
        return false;
    }
    std::string existing;
    if (!query("SELECT name FROM system.tables WHERE database = currentDatabase()", existing)) {
        return false;
    }
    std::unordered_set<std::string> names;
    for (TsvAnswer line(existing); line.Next();) {
        names.emplace(line.Text(0));
    }
    // These are the tables that the reads below select from; a read of another table needs its
    // name added here.
    for (const char* table : {"snapshot", "instance", "instance_event", "value_history"}) {
        if (names.count(table) == 0) {
            return fail("no history in ClickHouse's database " + url.database + " at " + url.shown() + ": no table " +
                        table);
        }
    }
    return true;
}

// Appends one entry for each host id. any() takes the name from some snapshot of the host, so for
// a renamed host it need not be the newest.
bool ClickHouseStore::readHosts(std::vector<StoredHost>& hosts) {
    error_.clear();
    std::string answer;
    if (!query("SELECT host_id, any(host_name), any(machine_id) FROM snapshot WHERE in_history = 1 GROUP BY host_id",
               answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        StoredHost& h = hosts.emplace_back();
        h.hostId = line.Int(0);
        h.host.name = fromUtf8(line.Text(1));
        h.host.machineId = fromUtf8(line.Text(2));
    }
    return true;
}

// Appends to what the vector holds, reading by the column order of kSnapshotColumns. An empty
// answer adds nothing and is a success too.
bool ClickHouseStore::snapshotsFrom(const std::string& answer, std::vector<StoredSnapshot>& snapshots) {
    for (TsvAnswer line(answer); line.Next();) {
        StoredSnapshot& one = snapshots.emplace_back();
        one.snapshotId = line.Int(0);
        one.hostId = line.Int(1);
        one.row.takenAt = line.Int(2);
        one.row.runId = fromUtf8(line.Text(3));
        one.row.source = fromUtf8(line.Text(4));
        readJsonArray(line.Text(5), one.row.failedClasses);
        one.row.host.name = fromUtf8(line.Text(6));
        one.row.host.machineId = fromUtf8(line.Text(7));
    }
    return true;
}

bool ClickHouseStore::readSnapshots(const SnapshotWindow& window, std::vector<StoredSnapshot>& snapshots) {
    error_.clear();
    // No hosts asked for means no snapshots, not all of them, and no query is sent.
    if (window.hostIds.empty()) {
        return true;
    }
    TsvRows hosts;
    for (const std::int64_t id : window.hostIds) {
        hosts.Int(id);
        hosts.EndRow();
    }
    std::string sql = std::string(kSnapshotColumns) + " AND host_id IN (SELECT host_id FROM wanted) AND " +
                      upTo(window.upTo);
    // Both ends are included. They act before the limit, so newest counts only snapshots inside
    // the window.
    if (window.since) {
        sql += " AND taken_at >= " + number(*window.since);
    }
    if (window.until) {
        sql += " AND taken_at <= " + number(*window.until);
    }
    // Each host's newest first, for the limit.
    sql += kSnapshotOnce;
    // LIMIT BY keeps the first rows of each host, hence the descending times: of the times 1, 2,
    // 3, 4 a limit of 2 keeps 4 and 3. host_id leads so that a host's rows stand together for the
    // reversal below.
    sql += " ORDER BY host_id, taken_at DESC, snapshot_id DESC";
    // 0 stands for no limit.
    if (window.newest > 0) {
        sql += " LIMIT " + std::to_string(window.newest) + " BY host_id";
    }
    std::string answer;
    if (!query(sql, {"wanted", "host_id Int64", hosts.Bytes()}, answer)) {
        return false;
    }
    // Snapshots that the caller already had in the vector keep their order; only those added now
    // are turned.
    const std::size_t first = snapshots.size();
    snapshotsFrom(answer, snapshots);
    // Each pass takes one host's stretch and reverses it, so that it runs oldest first as in
    // findRun: hosts 7, 7, 9 with times 5, 3, 8 become 3, 5, 8.
    for (auto from = snapshots.begin() + static_cast<std::ptrdiff_t>(first); from != snapshots.end();) {
        const auto to = std::find_if(from, snapshots.end(),
                                     [&](const StoredSnapshot& s) { return s.hostId != from->hostId; });
        std::reverse(from, to);
        from = to;
    }
    return true;
}

// A run id may belong to snapshots of several hosts, so more than one may be added. A run that is
// not found is a success that adds nothing.
bool ClickHouseStore::findRun(std::u16string_view runId, std::vector<StoredSnapshot>& snapshots) {
    error_.clear();
    TsvRows runs;
    runs.Text(runId);
    runs.EndRow();
    std::string answer;
    if (!query(std::string(kSnapshotColumns) +
                   " AND run_id IN (SELECT run_id FROM wanted)" + kSnapshotOnce +
                   " ORDER BY host_id, taken_at, snapshot_id",
               {"wanted", "run_id String", runs.Bytes()}, answer)) {
        return false;
    }
    return snapshotsFrom(answer, snapshots);
}

// Adds an entry to step.instances for each id that has an instance row and notes its index in at.
// An id without such a row gets neither, so callers have to look it up with find.
bool ClickHouseStore::describe(std::int64_t hostId, HistoryStep& step, const std::vector<std::int64_t>& ids,
                               std::unordered_map<std::int64_t, std::size_t>& at) {
    if (ids.empty()) {
        return true;
    }
    TsvRows wanted;
    for (const std::int64_t id : ids) {
        wanted.Int(id);
        wanted.EndRow();
    }
    std::string answer;
    if (!query("SELECT instance_id, any(class), any(class_key), any(path), any(identity) FROM instance "
               "WHERE host_id = " +
                   number(hostId) + " AND instance_id IN (SELECT instance_id FROM wanted) GROUP BY instance_id",
               {"wanted", "instance_id Int64", wanted.Bytes()}, answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        StoredInstance& instance = step.instances.emplace_back();
        instance.instanceId = line.Int(0);
        instance.className = fromUtf8(line.Text(1));
        instance.classKey = fromUtf8(line.Text(2));
        instance.path = fromUtf8(line.Text(3));
        instance.identity = fromUtf8(line.Text(4));
        at[instance.instanceId] = step.instances.size() - 1;
    }
    return true;
}

// Calls take once for each property found, with its value as it stood at the snapshot. wanted
// holds lines of instance id and property key. The object handed to take is used again for the
// next property, so take must copy what it keeps.
bool ClickHouseStore::valuesAsOf(const StoredSnapshot& snapshot, const std::string& wanted,
                                 const std::function<void(std::int64_t instanceId, StoredProperty& value)>& take) {
    if (wanted.empty()) {
        return true;
    }
    // The newest rows of the properties wanted (or of every property of an
    // instance wanted with property_key ''), by their time; among rows of
    // one time, the last of the answer.
    const std::string rows = visible(snapshot.hostId) + " AND " + upTo(snapshot.place());
    // The inner select finds the newest time of each property, the outer one fetches the full rows
    // of that time. The conditions in rows are needed in both: without them outside, a row of the
    // same time from a later snapshot, or from one without a snapshot row, would come along and
    // win as the last.
    const std::string sql =
        "SELECT instance_id, property_key, taken_at, snapshot_id, " + std::string(kValueColumns) +
        " FROM value_history WHERE " + rows +
        " AND (instance_id, property_key, taken_at) GLOBAL IN (SELECT instance_id, property_key, max(taken_at) FROM "
        "value_history WHERE " +
        rows +
        " AND ((instance_id, property_key) IN (SELECT instance_id, property_key FROM wanted) OR instance_id IN "
        "(SELECT instance_id FROM wanted WHERE property_key = '')) GROUP BY instance_id, property_key) "
        "ORDER BY instance_id, property_key, taken_at, snapshot_id";
    std::string answer;
    if (!query(sql, {"wanted", "instance_id Int64, property_key String", wanted}, answer)) {
        return false;
    }
    StoredProperty value;
    std::u16string text;
    bool have = false;
    std::int64_t instance = 0;
    for (TsvAnswer line(answer); line.Next();) {
        const std::int64_t id = line.Int(0);
        std::u16string key = fromUtf8(line.Text(1));
        // A change of instance or property hands over the one before. Rows of the same property
        // overwrite each other, so with snapshots 2 and 3 at one time the value of 3 is handed
        // over.
        if (have && (id != instance || key != value.propertyKey)) {
            take(instance, value);
        }
        instance = id;
        have = true;
        value.propertyKey = std::move(key);
        readProperty(line, 4, value, text);
    }
    // The last property has no row after it to hand it over. After an empty answer there is none.
    if (have) {
        take(instance, value);
    }
    return true;
}

// Works out the step between two snapshots of one host, of which older must come first. Instances
// that came or went land in step.standing with all their properties; properties with a row in
// between, on instances that stand in both, land in step.touched. Old and new values are not
// compared here, so a touched property may have the same value twice. After a failure step may be
// partly filled.
bool ClickHouseStore::readStep(const StoredSnapshot& older, const StoredSnapshot& newer, const SkipsClass& skips,
                               HistoryStep& step) {
    error_.clear();
    step.clear();
    const std::int64_t host = newer.hostId;
    const HistoryPlace a = older.place();
    const HistoryPlace b = newer.place();
    const std::string between = "host_id = " + number(host) + " AND " + after(a) + " AND " + upTo(b);

    // The instances with an event in between: every event of theirs up to
    // the newer snapshot, oldest first, tells whether each stands in each.
    std::string answer;
    if (!query("SELECT instance_id, taken_at, snapshot_id, present FROM instance_event WHERE " + visible(host) +
                   " AND " + upTo(b) + " AND instance_id GLOBAL IN (SELECT instance_id FROM instance_event WHERE " +
                   between + ") ORDER BY instance_id, taken_at, snapshot_id",
               answer)) {
        return false;
    }
    struct Presence {
        bool before = false;
        bool after = false;
        bool between = false; // a visible event in between
    };
    std::unordered_map<std::int64_t, Presence> events;
    for (TsvAnswer line(answer); line.Next();) {
        Presence& p = events[line.Int(0)];
        // Events come oldest first, so before ends as the last one up to the older snapshot and
        // after as the last of all. Present, then gone and back in between gives true and true,
        // which counts as standing in both.
        const bool present = line.Int(3) != 0;
        if (placeOf(line, 1) <= a) {
            p.before = present;
        } else {
            p.between = true;
        }
        p.after = present;
    }
    // The subquery that picked the instances does not ask for a snapshot row, so an instance may
    // be here through an event that does not count. It has no visible event in between and is
    // treated as unchanged.
    std::erase_if(events, [](const auto& e) { return !e.second.between; });

    // The newest row in between of each property of the instances that
    // stand in both.
    if (!query("SELECT instance_id, property_key, " + std::string(kValueColumns) + " FROM value_history WHERE " +
                   visible(host) + " AND " + after(a) + " AND " + upTo(b) +
                   " ORDER BY instance_id, property_key, taken_at, snapshot_id",
               answer)) {
        return false;
    }
    std::vector<std::pair<std::int64_t, StoredProperty>> touched;
    std::u16string text;
    for (TsvAnswer line(answer); line.Next();) {
        const std::int64_t id = line.Int(0);
        const auto ev = events.find(id);
        // An instance without an event in between has not come or gone, so its rows are taken. One
        // that came or went gets its full set of properties later, and one that did both within
        // the step is in neither snapshot.
        if (ev != events.end() && !(ev->second.before && ev->second.after)) {
            continue;
        }
        std::u16string key = fromUtf8(line.Text(1));
        // The order of the query puts rows of one property together, so a later row overwrites the
        // same entry and the newest stays.
        if (touched.empty() || touched.back().first != id || touched.back().second.propertyKey != key) {
            touched.emplace_back(id, StoredProperty{});
            touched.back().second.propertyKey = std::move(key);
        }
        readProperty(line, 2, touched.back().second, text);
    }

    // What the instances are; those of a class left out go no further.
    std::vector<std::int64_t> ids;
    for (const auto& [id, p] : events) {
        if (p.before != p.after) {
            ids.push_back(id);
        }
    }
    // touched is in order of instance, so a look at the last id is enough to avoid duplicates. The
    // ids added from events cannot come again, as their rows were skipped above.
    for (const auto& [id, value] : touched) {
        if (ids.empty() || ids.back() != id) {
            ids.push_back(id);
        }
    }
    std::unordered_map<std::int64_t, std::size_t> at;
    if (!describe(host, step, ids, at)) {
        return false;
    }
    // Only the index is dropped. The entry stays in step.instances, because removing it would
    // shift the positions that at holds for the others.
    std::erase_if(at, [&](const auto& i) { return skips(step.instances[i.second].className); });

    // Each side's values: the old ones of the touched properties and of the
    // instances gone, the new ones of the instances come.
    TsvRows asOfOlder;
    TsvRows asOfNewer;
    std::unordered_map<std::int64_t, std::size_t> standing;
    for (const auto& [id, p] : events) {
        const auto known = at.find(id);
        if (p.before == p.after || known == at.end()) {
            continue;
        }
        standing[id] = step.standing.size();
        step.standing.push_back({step.instances[known->second], p.after, {}});
        // An instance that came is read as of the newer snapshot, one that went as of the older,
        // where it still stood. The empty key asks valuesAsOf for all its properties.
        TsvRows& side = p.after ? asOfNewer : asOfOlder;
        side.Int(id);
        side.Text(std::string_view());
        side.EndRow();
    }
    std::unordered_map<std::int64_t, std::unordered_map<std::u16string, std::size_t>> touchedAt;
    for (auto& [id, value] : touched) {
        const auto known = at.find(id);
        if (known == at.end()) {
            continue;
        }
        touchedAt[id][value.propertyKey] = step.touched.size();
        asOfOlder.Int(id);
        asOfOlder.Text(value.propertyKey);
        asOfOlder.EndRow();
        // before stays empty unless the read of the older side finds a value, which is how a
        // property that is new shows. The value is moved last, since its key is still needed just
        // above.
        step.touched.push_back({known->second, std::nullopt, std::move(value)});
    }
    // Serves both reads. An id is in standing or in touchedAt but not in both, since the first
    // needs a change of presence and the second none.
    const auto take = [&](std::int64_t id, StoredProperty& value) {
        if (const auto s = standing.find(id); s != standing.end()) {
            step.standing[s->second].properties.push_back(value);
            return;
        }
        const auto t = touchedAt.find(id);
        if (t == touchedAt.end()) {
            return;
        }
        const auto k = t->second.find(value.propertyKey);
        if (k != t->second.end()) {
            step.touched[k->second].before = value;
        }
    };
    // A side with nothing wanted sends no query, and a failure on the older side skips the newer.
    return valuesAsOf(older, asOfOlder.Bytes(), take) && valuesAsOf(newer, asOfNewer.Bytes(), take);
}

} // namespace zv::reader::store
