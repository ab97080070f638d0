/*
 * Answers the fleet's questions from a SQLite database opened only for reading. After open has
 * succeeded, each question runs one fixed query, or two for the hosts, and hands its rows on as
 * they are read or gathers them in the caller's object. Failures come back as false, with the text
 * kept in error_. As rows are passed on before the query has ended, a caller may already have
 * taken some when the answer is false.
 */
#include "reader/store/SqliteFleet.h"

#include <sqlite3.h>

#include <optional>
#include <unordered_map>

#include "reader/store/FleetValueText.h"
#include "reader/store/SqliteStore.h"

namespace zv::reader::store {

namespace {

constexpr int kBusyMilliseconds = 5000;

std::string text(sqlite3_stmt* s, int i) {
    // The text is fetched before its size, since fetching may convert the column and the size has
    // to be that of the UTF-8 form. NULL becomes an empty string; callers that must tell the two
    // apart use optionalText.
    const unsigned char* t = sqlite3_column_text(s, i);
    return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t),
                                                      static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

std::optional<std::string> optionalText(sqlite3_stmt* s, int i) {
    // The type is asked first, because SQLite leaves it undefined once a column has been
    // converted.
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return text(s, i);
}

std::optional<std::int64_t> optionalInt(sqlite3_stmt* s, int i) {
    // Without this test NULL would read as 0, which is a value of its own.
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(s, i);
}

std::optional<double> optionalReal(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(s, i);
}

// A column of value_change, which holds a value as its own type.
std::optional<std::string> changeValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return realText(sqlite3_column_double(s, i));
    // Text, and a blob as its bytes.
    default:
        return text(s, i);
    }
}

// The host's newest snapshot's values of the operating system.
constexpr const char* kHosts =
    "SELECT host_id, host_name, machine_id, taken_at, run_id FROM latest_snapshot";
// The host may have both caption and name, in no set order; hosts() chooses between them.
constexpr const char* kSystems =
    "SELECT host_id, property_key, value_text, value_int FROM latest_value "
    "WHERE class_key = 'zvx_operatingsystem' AND property_key IN ('caption', 'name', 'currenttimezone')";
// Counts both kinds of change by host and day number, from ?1 on. The division is between
// integers, so a time of 172800000005 falls into group 2. A comparison yields 0 or 1, so each sum
// counts the rows at or after its bound. UNION ALL keeps two changes of one host at the same time
// as two rows, where UNION would merge them.
constexpr const char* kChangeCounts =
    "SELECT host_id, t / 86400000000, count(*), sum(t >= ?2), sum(t >= ?3) FROM ("
    " SELECT host_id, new_taken_at AS t FROM changes WHERE new_taken_at >= ?1"
    " UNION ALL SELECT host_id, taken_at AS t FROM instance_changes WHERE taken_at >= ?1)"
    " GROUP BY host_id, t / 86400000000";
// The second column is the kind that hostChanges() decodes: 0 for an instance that appeared, 1 for
// one that went, 2 for a changed value. The two halves need the same number of columns, hence the
// NULLs. No order is asked for, so the rows come in none that may be relied on.
constexpr const char* kHostChanges =
    "SELECT new_taken_at AS t, 2, class, path, property, old_value, new_value FROM changes WHERE host_id = ?1"
    " UNION ALL SELECT taken_at, CASE present WHEN 1 THEN 0 ELSE 1 END, class, path, NULL, NULL, NULL"
    " FROM instance_changes WHERE host_id = ?1";
constexpr const char* kHostValues =
    "SELECT instance_id, class, path, property, type, value_int, value_real, value_text FROM latest_value "
    "WHERE host_id = ?1";
// One row for each recorded value of the free space, not just the newest. The name is looked up
// apart, as the instance's newest one, so all points of an instance carry the same name even if it
// changed in between. Without any name the column is NULL and reads as empty.
constexpr const char* kFreeSpace =
    "SELECT i.instance_id, (SELECT n.value_text FROM value_history n WHERE n.instance_id = i.instance_id"
    "   AND n.property_key = 'name' ORDER BY n.snapshot_id DESC LIMIT 1), s.taken_at, v.value_int "
    "FROM instance i JOIN value_history v ON v.instance_id = i.instance_id "
    "JOIN snapshot s ON s.snapshot_id = v.snapshot_id "
    "WHERE i.host_id = ?1 AND i.class_key = 'zvx_localfilesystem' AND v.property_key = 'availablespace'";
// The name comes from the latest values, the version from the history row with the highest
// snapshot_id that the instance has for that property. A package with no such row is left out by
// the join.
constexpr const char* kPackages =
    "SELECT n.host_id, n.value_text, v.value_text, v.version_key FROM latest_value n "
    "JOIN value_history v ON v.instance_id = n.instance_id "
    "WHERE n.class_key = 'zvx_softwareidentity' AND n.property_key = 'name' AND v.property_key = 'versionstring'"
    "  AND v.snapshot_id = (SELECT max(w.snapshot_id) FROM value_history w"
    "                       WHERE w.instance_id = v.instance_id AND w.property_key = 'versionstring')";
// Two counts without a FROM of their own make exactly one row, also when both tables are empty.
constexpr const char* kDeliveries =
    "SELECT (SELECT count(DISTINCT delivery) FROM pending_record),"
    "       (SELECT count(*) FROM snapshot WHERE in_history = 0)";

} // namespace

SqliteFleet::~SqliteFleet() {
    // A failed open usually leaves a handle too, which has to be closed; a null one is ignored.
    sqlite3_close(db_);
}

bool SqliteFleet::fail(const std::string& what) {
    // Returns false in every case, so that callers can end with it directly or after ||. SQLite's
    // message is added only when there is a handle to ask.
    error_ = what + " of " + path_ + (db_ != nullptr ? std::string(": ") + sqlite3_errmsg(db_) : std::string());
    return false;
}

bool SqliteFleet::open(const std::string& path) {
    // Kept before anything can go wrong, since fail() names the path.
    path_ = path;
    // Read-only, so a missing file is an error and is not created. With NOMUTEX SQLite does no
    // locking of its own on the connection: only one thread may use it at a time.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return fail("cannot open the database");
    // A lock held by a writer is waited for, up to 5 seconds in all, before a query fails as busy.
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    SqliteStatement check;
    // Preparing is enough: it fails if one of the four names is not in the database, and the
    // statement is never run.
    if (!check.prepare(db_, "SELECT 1 FROM latest_snapshot, latest_value, changes, instance_changes LIMIT 0"))
        return fail("cannot read the snapshots");
    return true;
}

namespace {

// Runs `sql` with the parameters bound in order, handing each row to `row`.
template <class Row>
bool each(sqlite3* db, const char* sql, std::initializer_list<std::int64_t> parameters, Row&& row) {
    SqliteStatement s;
    if (!s.prepare(db, sql))
        return false;
    // SQLite counts parameters from 1. One used twice in the text, as ?1 in kHostChanges, is bound
    // once.
    int at = 1;
    for (const std::int64_t p : parameters)
        sqlite3_bind_int64(s.get(), at++, p);
    for (;;) {
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            return false;
        // The row is valid only during this call, as the next step replaces its columns; what is
        // to last has to be copied out.
        row(s.get());
    }
}

} // namespace

bool SqliteFleet::hosts(std::vector<FleetHost>& hosts) {
    hosts.clear();
    if (!each(db_, kHosts, {}, [&](sqlite3_stmt* s) {
            FleetHost h;
            h.hostId = sqlite3_column_int64(s, 0);
            h.name = text(s, 1);
            h.machineId = text(s, 2);
            h.takenAt = sqlite3_column_int64(s, 3);
            h.runId = text(s, 4);
            hosts.push_back(std::move(h));
        }))
        return fail("cannot read the hosts");
    // Built once the list is complete: find() hands out pointers into hosts, which would dangle if
    // it grew afterwards.
    std::unordered_map<std::int64_t, std::size_t> at;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        at.emplace(hosts[i].hostId, i);
    const auto find = [&](std::int64_t id) -> FleetHost* {
        const auto found = at.find(id);
        return found == at.end() ? nullptr : &hosts[found->second];
    };
    // Names wait here until all rows are read, since a caption may still follow. With a caption
    // "A" and a name "B" the system is "A" in either row order; "B" is taken only where no caption
    // filled it.
    std::vector<std::pair<std::int64_t, std::string>> names;
    if (!each(db_, kSystems, {}, [&](sqlite3_stmt* s) {
            FleetHost* h = find(sqlite3_column_int64(s, 0));
            const std::string key = text(s, 1);
            if (h == nullptr)
                return;
            // Only a stored integer is taken; anything else leaves the zone as FleetHost starts
            // with it.
            if (key == "currenttimezone" && sqlite3_column_type(s, 3) == SQLITE_INTEGER)
                h->zoneMinutes = static_cast<int>(sqlite3_column_int64(s, 3));
            else if (key == "caption" && sqlite3_column_type(s, 2) == SQLITE_TEXT)
                h->os = text(s, 2);
            else if (key == "name" && sqlite3_column_type(s, 2) == SQLITE_TEXT)
                names.emplace_back(h->hostId, text(s, 2));
        }))
        return fail("cannot read the hosts' systems");
    for (const auto& [id, name] : names)
        if (FleetHost* h = find(id); h != nullptr && h->os.empty())
            h->os = name;
    return true;
}

bool SqliteFleet::changeCounts(std::int64_t since, std::int64_t dayBound, std::int64_t weekBound,
                               const FleetRows<FleetChangeCount>& take) {
    return each(db_, kChangeCounts, {since, dayBound, weekBound},
                [&](sqlite3_stmt* s) {
                    take(FleetChangeCount{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                                          sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3),
                                          sqlite3_column_int64(s, 4)});
                }) ||
           fail("cannot count the changes");
}

bool SqliteFleet::hostChanges(std::int64_t hostId, const FleetRows<FleetChange>& take) {
    return each(db_, kHostChanges, {hostId},
                [&](sqlite3_stmt* s) {
                    FleetChange c;
                    c.takenAt = sqlite3_column_int64(s, 0);
                    const int kind = sqlite3_column_int(s, 1);
                    // Must agree with the numbers in kHostChanges. For 0 and 1 the property is
                    // empty and both values are absent.
                    c.kind = kind == 0 ? ChangeKind::Added : kind == 1 ? ChangeKind::Removed : ChangeKind::Changed;
                    c.className = text(s, 2);
                    c.path = text(s, 3);
                    c.property = text(s, 4);
                    c.oldValue = changeValue(s, 5);
                    c.newValue = changeValue(s, 6);
                    take(c);
                }) ||
           fail("cannot read the changes");
}

bool SqliteFleet::hostValues(std::int64_t hostId, const FleetRows<FleetValue>& take) {
    return each(db_, kHostValues, {hostId},
                [&](sqlite3_stmt* s) {
                    FleetValue v;
                    v.instanceId = sqlite3_column_int64(s, 0);
                    v.className = text(s, 1);
                    v.path = text(s, 2);
                    v.property = text(s, 3);
                    // Absent numbers and text are passed as such, so that a 0 or an empty text
                    // stays distinct from NULL.
                    v.value = fleetValueText(text(s, 4), optionalInt(s, 5), optionalReal(s, 6), optionalText(s, 7));
                    take(v);
                }) ||
           fail("cannot read the values");
}

bool SqliteFleet::freeSpace(std::int64_t hostId, const FleetRows<FleetSpacePoint>& take) {
    return each(db_, kFreeSpace, {hostId},
                [&](sqlite3_stmt* s) {
                    // A free space of NULL stays absent and is not taken for a full disk.
                    take(FleetSpacePoint{sqlite3_column_int64(s, 0), text(s, 1), sqlite3_column_int64(s, 2),
                                         optionalInt(s, 3)});
                }) ||
           fail("cannot read the free space");
}

bool SqliteFleet::packages(const FleetRows<FleetPackage>& take) {
    return each(db_, kPackages, {},
                [&](sqlite3_stmt* s) {
                    // The host comes first in the query but last in FleetPackage.
                    take(FleetPackage{text(s, 1), text(s, 2), text(s, 3), sqlite3_column_int64(s, 0)});
                }) ||
           fail("cannot read the packages");
}

bool SqliteFleet::deliveries(FleetDeliveries& deliveries) {
    return each(db_, kDeliveries, {},
                [&](sqlite3_stmt* s) {
                    // Runs once, for the query's single row; if that fails, the caller's counts
                    // stay as they were.
                    deliveries.incomplete = sqlite3_column_int64(s, 0);
                    deliveries.setAside = sqlite3_column_int64(s, 1);
                }) ||
           fail("cannot count the deliveries");
}

} // namespace zv::reader::store
