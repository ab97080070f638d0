/*
 * Writes the snapshots of hosts, the changes between them and the loader's own progress into an
 * SQLite file, through statements prepared once per connection. Opening makes the file if needed,
 * checks that it is ours, brings its tables up to date in one transaction and only then prepares
 * the statements, which name those tables. A snapshot's rows go in between beginSnapshot, which
 * takes the write lock and gives out the ids, and commitSnapshot, which writes the snapshot's own
 * row last and commits; rollbackSnapshot drops them all. Failures leave their cause in error_,
 * which the reading loops test at their end, so it must be empty when they start.
 */
#include "reader/store/SqliteStore.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/NewFile.h"
#include "platform/System.h"
#include "reader/store/SqliteSchema.h"
#include "reader/common/JsonText.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/values/TypedValue.h"
#include "text/Utf.h"

namespace zv::reader::store {

namespace {

// A writer waits this long for another one to finish.
constexpr int kBusyMilliseconds = 60000;

// "ZvTr": the file is the loader's; the schema's version beside it.
constexpr std::int64_t kApplicationId = 0x5A765472;
// setUp writes this into the file, and isOurs refuses a file with a higher one. Raising it
// therefore shuts out loaders built with the lower number.
constexpr std::int64_t kSchemaVersion = 1;

// UTF-8 made here, in a buffer of each parameter's own that lives until
// the statement has run: the database's own encoding, so SQLite copies it
// as it is.
constexpr int kParameters = 13;
// Indexed by the parameter's number, which SQLite counts from 1: slot 0 stays unused and 12 is the
// highest that bindText can take. All statements of a thread share these buffers, so one must be
// bound and run before bindText is called for the next.
thread_local std::string utf8Parameters[kParameters];

void bindText(sqlite3_stmt* s, int at, std::u16string_view text) {
    std::string& buffer = utf8Parameters[at];
    buffer.clear();
    appendUtf8(buffer, text);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the buffer must not change
    // before the statement has run.
    sqlite3_bind_text(s, at, buffer.data(), static_cast<int>(buffer.size()), SQLITE_STATIC);
}

// A view without data is bound as empty text, since a null pointer would make it NULL. The bytes
// are not copied and must live until the statement has run.
void bindBytes(sqlite3_stmt* s, int at, std::string_view text) {
    sqlite3_bind_text(s, at, text.data() != nullptr ? text.data() : "", static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

// The text is asked for first, so that the length is that of its UTF-16 form; it is in bytes, and
// 10 bytes are 5 units. The view ends with the next step or reset.
std::u16string_view columnText(sqlite3_stmt* s, int at) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(s, at));
    const int bytes = sqlite3_column_bytes16(s, at);
    return text == nullptr ? std::u16string_view() : std::u16string_view(text, static_cast<std::size_t>(bytes) / 2);
}

// One dynamic column holding what value_int, value_real or value_text would.
void bindValue(sqlite3_stmt* s, int at, const values::TypedValue& value) {
    // At most one of the branches binds a value, and one with none of the three is stored as NULL.
    const ValueColumns c = columnsOf(value);
    if (c.hasInteger)
        sqlite3_bind_int64(s, at, c.integer);
    else if (c.hasReal)
        sqlite3_bind_double(s, at, c.real);
    else if (c.hasText)
        bindText(s, at, c.text);
    else
        sqlite3_bind_null(s, at);
}

// A negative count stands for one that is not known and becomes NULL, while 0 is stored as a real
// count.
void bindCount(sqlite3_stmt* s, int at, std::int64_t count) {
    if (count < 0)
        sqlite3_bind_null(s, at);
    else
        sqlite3_bind_int64(s, at, count);
}

// Each byte becomes one UTF-16 unit without any decoding, so this relies on appendJsonStrings
// writing ASCII alone.
std::u16string jsonList(const std::vector<std::u16string>& names) {
    std::string json;
    appendJsonStrings(json, names);
    std::u16string out;
    for (const char c : json)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

// An earlier statement is let go first, so the same object can be prepared again. On failure
// SQLite leaves a null statement, which finalize accepts. The persistent flag tells SQLite that
// the statement will be kept and used many times.
bool SqliteStatement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement_,
                              nullptr) == SQLITE_OK;
}

// The pointer is cleared so that the destructor, which runs later, does not finalize the same
// statement twice.
void SqliteStatement::finalize() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

// Every statement binds all of its parameters each time.
void SqliteStatement::reset() {
    // The result is not looked at: it only repeats the failure of the last step, which the
    // stepping functions have already reported. The bindings stay as they were.
    sqlite3_reset(statement_);
}

SqliteStore::~SqliteStore() {
    // A snapshot begun but not committed is dropped whole.
    if (inTransaction_)
        exec("ROLLBACK");
    // The statements go before the connection.
    for (SqliteStatement* s : {&findHost_, &addHost_, &findSnapshot_, &nextSnapshot_, &newestTaken_, &newestSnapshot_, &hostInstances_,
                               &hostEvents_, &hostValues_, &addInstance_, &addValue_, &addChange_, &addEvent_,
                               &addSnapshot_, &readCursor_, &writeCursor_, &readPending_, &addPending_, &dropPending_,
                               &addLoaded_, &readLoaded_, &addDigest_, &readDigest_, &addIgnored_, &readHosts_, &readSnapshots_,
                               &findRun_, &eventful_, &present_, &touched_, &valueAt_, &valuesAt_, &instance_})
        s->finalize();
    // sqlite3_close refuses while a statement is left, and the members' own destructors run only
    // after this body. A new statement member therefore has to join the list above.
    sqlite3_close(db_);
}

// Adds the message of the connection's latest call, so it must come before any other call on it.
// It returns false so that callers can return its result.
bool SqliteStore::fail(const std::string& what) {
    error_ = what + (db_ != nullptr ? std::string(": ") + sqlite3_errmsg(db_) : std::string());
    return false;
}

bool SqliteStore::exec(const char* sql) {
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return true;
    // The low byte is the basic code, whatever detail SQLite adds above it: 517, a busy snapshot,
    // gives 5, which is SQLITE_BUSY. A success leaves busy_ as it was, so setUp clears it before
    // each try.
    busy_ = (result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED;
    // A message given here is SQLite's own memory, so it is copied and then freed with
    // sqlite3_free, which also takes null.
    error_ = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

bool SqliteStore::open(const std::string& file) {
    // Messages show the path in a form that cannot break their line.
    const std::string path = printable(file);
    bool created = false;
    // The file is made here because the open below has no SQLITE_OPEN_CREATE and would fail on a
    // missing one.
    if (const std::uint32_t error = platform::createKeptFile(fromSystemBytes(file), created)) {
        error_ = "cannot open " + path + " (" + platform::errorText(error) + ")";
        return false;
    }
    // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link. Without SQLite's mutex, one
    // thread at a time may use the store.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return fail("cannot open " + path);
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    // Another loader setting up the same new file makes some of these
    // answer "busy" at once, without the busy timeout: tried again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    // Only a busy database is tried again, every 20 milliseconds until the deadline; another
    // failure ends at once. setUp can start over because it rolls back what it did not finish.
    for (;;) {
        if (setUp(path))
            break;
        if (!busy_ || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only now, since the statements name tables and columns that setUp may just have added.
    return prepareAll() || fail("cannot prepare the statements of " + path);
}

bool SqliteStore::setUp(const std::string& path) {
    // Both are cleared for each try: a busy_ left from the one before would make a lasting failure
    // look like one worth repeating.
    error_.clear();
    busy_ = false;
    // Nothing is written to a file that is not ours.
    if (!isOurs(path))
        return false;
    // A committed snapshot survives a killed loader; the last ones before a
    // power cut may be lost, never half kept.
    // The indexes of a large load stay in memory, and the log is written
    // back into the database in large steps.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !exec("PRAGMA cache_size=-65536") ||
        !exec("PRAGMA wal_autocheckpoint=16384"))
        return fail("cannot set up " + path);
    // Copied because exec needs a text that ends in a null character, which a view does not
    // promise.
    const std::string schema(kSqliteSchema);
    const std::string marks = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
    // The file is checked again once the write lock is held, as another program may have filled it
    // since the first look. The tables come before the upgrade, which asks about their columns,
    // and the marks come last. As all of it is one transaction, a file never bears the marks
    // without the tables. This runs on every open, so the schema has to accept tables that are
    // already there.
    if (!exec("BEGIN IMMEDIATE") || !isOurs(path) || !exec(schema.c_str()) || !upgrade() || !exec(marks.c_str()) ||
        !exec("COMMIT")) {
        // Kept aside because the ROLLBACK may fail itself, as it does when BEGIN got no lock, and
        // would then replace the cause and the busy mark that open goes by.
        const std::string why = error_;
        const bool busy = busy_;
        exec("ROLLBACK");
        busy_ = busy;
        error_ = "cannot create the tables of " + path + ": " + why;
        return false;
    }
    return true;
}

// Marked as ours; or, unmarked, empty, or with the tables of an earlier
// version of ours.
bool SqliteStore::isOurs(const std::string& path) {
    SqliteStatement marks;
    bool row = false;
    // One row answers everything: the two marks, the number of entries in the schema, and whether
    // three tables have the columns of an earlier version, 3, 3 and 2 of them. The statement is
    // local so that its read ends on return, before the journal mode is changed.
    if (!marks.prepare(db_,
                       "SELECT (SELECT application_id FROM pragma_application_id), "
                       "(SELECT user_version FROM pragma_user_version), "
                       "(SELECT count(*) FROM sqlite_master), "
                       "(SELECT count(*) FROM pragma_table_info('host') "
                       " WHERE name IN ('host_id', 'host_name', 'machine_id')) = 3 AND "
                       "(SELECT count(*) FROM pragma_table_info('snapshot') "
                       " WHERE name IN ('snapshot_id', 'run_id', 'in_history')) = 3 AND "
                       "(SELECT count(*) FROM pragma_table_info('journal_cursor') WHERE name IN ('file', 'cursor')) = 2") ||
        !step(marks, row) || !row) {
        // step sets busy_ by itself but a failed prepare does not, so the connection's code is
        // asked here for both.
        const int code = sqlite3_errcode(db_) & 0xFF;
        busy_ = busy_ || code == SQLITE_BUSY || code == SQLITE_LOCKED;
        return fail("cannot open " + path);
    }
    const std::int64_t application = sqlite3_column_int64(marks.get(), 0);
    const std::int64_t version = sqlite3_column_int64(marks.get(), 1);
    const bool empty = sqlite3_column_int64(marks.get(), 2) == 0;
    const bool earlier = sqlite3_column_int64(marks.get(), 3) != 0;
    if (application == kApplicationId && version > kSchemaVersion) {
        error_ = path + " was written by a newer version of the loader (schema " + std::to_string(version) +
                 "); not changed";
        return false;
    }
    // Our mark is enough, with this version or a lower one. Without a mark, an empty file or one
    // with the earlier tables is taken; an unmarked file with other tables is refused, as is one
    // with another program's mark.
    if (application == kApplicationId || (application == 0 && (empty || earlier)))
        return true;
    error_ = path + " is a database of another program" +
             (application != 0 ? " (application id " + std::to_string(application) + ")" : std::string()) +
             "; not changed";
    return false;
}

// The names go into the SQL as they are, so they must be fixed ones from the code, as the callers'
// are. A table that does not exist gives no rows, and so has is false without a failure.
bool SqliteStore::hasColumn(const char* table, const char* column, bool& has) {
    SqliteStatement columns;
    if (!columns.prepare(db_, (std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = '" + column +
                               "'").c_str()))
        return fail("cannot read the tables");
    return step(columns, has);
}

// What a database of an earlier version lacks; its rows stay as they are.
bool SqliteStore::upgrade() {
    bool hasKeptAt = false;
    bool hasLocal = false;
    // Each column is added only where it is lacking, so this can run on every open. Older
    // snapshots get NULL as their local time.
    if (!hasColumn("pending_record", "kept_at", hasKeptAt) || !hasColumn("snapshot", "taken_local", hasLocal) ||
        (!hasLocal && !exec("ALTER TABLE snapshot ADD COLUMN taken_local TEXT")))
        return false;
    if (hasKeptAt)
        return true;
    // Records kept before count from now.
    const std::string now = std::to_string(platform::currentTimeMicroseconds());
    // Both run inside setUp's transaction, so no other connection sees the column before its rows
    // have a time.
    return exec("ALTER TABLE pending_record ADD COLUMN kept_at INTEGER") &&
           exec(("UPDATE pending_record SET kept_at = " + now).c_str());
}

bool SqliteStore::prepareAll() {
    // Some readers depend on the order and form of these. hostEvents_ and hostValues_ sort by
    // snapshot within an instance or property, because readHostState lets the later row win.
    // newestTaken_ gives one row with NULL for a host without history, where newestSnapshot_ gives
    // none. OR IGNORE lets a row that clashes with a stored one pass as a success, and a plain
    // INSERT reports the clash as a failure.
    return findHost_.prepare(db_, "SELECT host_id FROM host WHERE host_name = ?1 AND machine_id = ?2") &&
           addHost_.prepare(db_, "INSERT INTO host (host_name, machine_id) VALUES (?1, ?2)") &&
           findSnapshot_.prepare(db_, "SELECT 1 FROM snapshot WHERE host_id = ?1 AND run_id = ?2") &&
           nextSnapshot_.prepare(db_, "SELECT coalesce(max(snapshot_id), 0) + 1 FROM snapshot") &&
           newestTaken_.prepare(db_, "SELECT max(taken_at) FROM snapshot WHERE host_id = ?1 AND in_history = 1") &&
           newestSnapshot_.prepare(db_, "SELECT snapshot_id FROM snapshot WHERE host_id = ?1 AND in_history = 1 "
                                        "ORDER BY taken_at DESC, snapshot_id DESC LIMIT 1") &&
           hostInstances_.prepare(db_, "SELECT instance_id, identity FROM instance WHERE host_id = ?1") &&
           hostEvents_.prepare(db_, "SELECT e.instance_id, e.present FROM instance_event e JOIN instance i "
                                    "ON i.instance_id = e.instance_id WHERE i.host_id = ?1 "
                                    "ORDER BY e.instance_id, e.snapshot_id") &&
           hostValues_.prepare(db_, "SELECT v.instance_id, v.property_key, v.snapshot_id, v.property, v.type, "
                                    "v.is_array, v.value_int, v.value_real, v.value_text FROM value_history v "
                                    "JOIN instance i ON i.instance_id = v.instance_id WHERE i.host_id = ?1 "
                                    "ORDER BY v.instance_id, v.property_key, v.snapshot_id") &&
           addInstance_.prepare(db_, "INSERT INTO instance (host_id, class, class_key, path, identity, keyless) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)") &&
           addValue_.prepare(db_, "INSERT INTO value_history (instance_id, property_key, snapshot_id, property, "
                                  "type, is_array, value_int, value_real, value_text, version_key) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)") &&
           addChange_.prepare(db_, "INSERT INTO value_change (instance_id, property_key, snapshot_id, "
                                   "old_snapshot_id, property, old_value, new_value) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)") &&
           addEvent_.prepare(db_, "INSERT INTO instance_event (instance_id, snapshot_id, present) "
                                  "VALUES (?1, ?2, ?3)") &&
           addSnapshot_.prepare(db_, "INSERT INTO snapshot (snapshot_id, host_id, run_id, taken_at, taken_at_utc, "
                                     "queries, instances, properties, failed_classes, source, in_history, taken_local) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)") &&
           readCursor_.prepare(db_, "SELECT file, cursor FROM journal_cursor") &&
           writeCursor_.prepare(db_, "INSERT OR REPLACE INTO journal_cursor (file, cursor) VALUES (?1, ?2)") &&
           readPending_.prepare(db_, "SELECT entry, kept_at FROM pending_record ORDER BY rowid") &&
           addPending_.prepare(db_, "INSERT OR IGNORE INTO pending_record (delivery, digest, entry, kept_at) "
                                    "VALUES (?1, ?2, ?3, ?4)") &&
           dropPending_.prepare(db_, "DELETE FROM pending_record WHERE delivery = ?1") &&
           addLoaded_.prepare(db_, "INSERT OR IGNORE INTO loaded_record (delivery, digest) VALUES (?1, ?2)") &&
           readLoaded_.prepare(db_, "SELECT digest FROM loaded_record WHERE delivery = ?1") &&
           addDigest_.prepare(db_, "INSERT INTO document_digest (snapshot_id, digest) VALUES (?1, ?2)") &&
           readDigest_.prepare(db_, "SELECT d.digest, s.source FROM snapshot s JOIN host h ON h.host_id = s.host_id "
                                    "LEFT JOIN document_digest d ON d.snapshot_id = s.snapshot_id "
                                    "WHERE h.host_name = ?1 AND h.machine_id = ?2 AND s.run_id = ?3") &&
           addIgnored_.prepare(db_, "INSERT OR IGNORE INTO drift_ignore (class_key, property_key) VALUES (?1, ?2)");
}

// Serves reads and writes. True with row false means the end; after true with row true the caller
// reads the columns and then resets. After a failure the message has been taken and the statement
// is already reset.
bool SqliteStore::step(SqliteStatement& statement, bool& row) {
    const int result = sqlite3_step(statement.get());
    row = result == SQLITE_ROW;
    if (result == SQLITE_ROW || result == SQLITE_DONE)
        return true;
    busy_ = (result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED;
    fail("cannot write the database");
    statement.reset();
    return false;
}

// For statements whose rows are not wanted. Once it returns, the buffers and strings that were
// bound may change again.
bool SqliteStore::stepDone(SqliteStatement& statement) {
    bool row = false;
    const bool ok = step(statement, row);
    statement.reset();
    return ok;
}

bool SqliteStore::beginTransaction() {
    // Cleared so that the reading loops inside the transaction are not taken for failed by an
    // older error.
    error_.clear();
    if (!exec("BEGIN IMMEDIATE"))
        return fail("cannot start a transaction");
    inTransaction_ = true;
    return true;
}

bool SqliteStore::commitTransaction() {
    // A failed COMMIT leaves inTransaction_ set, so rollbackSnapshot or the destructor still ends
    // the transaction.
    if (!exec("COMMIT"))
        return fail("cannot commit");
    inTransaction_ = false;
    return true;
}

// Leaves the transaction open when it succeeds, also for a snapshot that is already loaded, and
// when it fails after the first step. The caller ends it with commitSnapshot or rollbackSnapshot.
bool SqliteStore::beginSnapshot(const SnapshotRow& row, std::int64_t& hostId, std::int64_t& snapshotId,
                                bool& alreadyLoaded) {
    // Taken for writing at once: another loader waits rather than failing
    // halfway.
    if (!beginTransaction())
        return false;
    bool found = false;
    bindText(findHost_.get(), 1, row.host.name);
    bindText(findHost_.get(), 2, row.host.machineId);
    if (!step(findHost_, found))
        return false;
    // Read before the reset, which takes the row away. The 0 is replaced below, when the host is
    // added.
    hostId = found ? sqlite3_column_int64(findHost_.get(), 0) : 0;
    findHost_.reset();
    if (!found) {
        bindText(addHost_.get(), 1, row.host.name);
        bindText(addHost_.get(), 2, row.host.machineId);
        if (!stepDone(addHost_))
            return false;
        // Must follow the insert directly, as the next insert on this connection would change the
        // answer.
        hostId = sqlite3_last_insert_rowid(db_);
    }
    // A run counts as loaded for this host only; the same run id at another host is a snapshot of
    // its own.
    sqlite3_bind_int64(findSnapshot_.get(), 1, hostId);
    bindText(findSnapshot_.get(), 2, row.runId);
    if (!step(findSnapshot_, alreadyLoaded))
        return false;
    findSnapshot_.reset();
    bool any = false;
    if (!step(nextSnapshot_, any))
        return false;
    // One more than the highest id, so 42 after 41, and 1 in an empty table. The write lock keeps
    // another loader from getting the same number. The id is not taken until commitSnapshot writes
    // the row, though values and events use it before.
    snapshotId = sqlite3_column_int64(nextSnapshot_.get(), 0);
    nextSnapshot_.reset();
    return true;
}

bool SqliteStore::readHostState(std::int64_t hostId, HostState& state) {
    bool row = false;
    sqlite3_bind_int64(newestTaken_.get(), 1, hostId);
    if (!step(newestTaken_, row))
        return false;
    // The highest time of no rows is a row with NULL, not the absence of a row. A host without
    // history leaves newestTakenAt as the caller gave it.
    if (row && sqlite3_column_type(newestTaken_.get(), 0) != SQLITE_NULL)
        state.newestTakenAt = sqlite3_column_int64(newestTaken_.get(), 0);
    newestTaken_.reset();
    if (!newestSnapshotId(hostId, state.newestSnapshotId))
        return false;

    // Finds the instance for the rows of the next two queries, which carry only its id. The
    // pointers go into state.instances, so they rely on that map not moving its entries as it
    // grows.
    std::unordered_map<std::int64_t, InstanceState*> byId;
    sqlite3_bind_int64(hostInstances_.get(), 1, hostId);
    while (step(hostInstances_, row) && row) {
        InstanceState& known = state.instances[std::u16string(columnText(hostInstances_.get(), 1))];
        known.instanceId = sqlite3_column_int64(hostInstances_.get(), 0);
        byId[known.instanceId] = &known;
    }
    hostInstances_.reset();
    // The loop ends alike after the last row and after a failure, so error_ tells which it was.
    if (!error_.empty())
        return false;

    // The newest event of each instance comes last.
    sqlite3_bind_int64(hostEvents_.get(), 1, hostId);
    while (step(hostEvents_, row) && row) {
        const auto at = byId.find(sqlite3_column_int64(hostEvents_.get(), 0));
        if (at != byId.end())
            at->second->present = sqlite3_column_int64(hostEvents_.get(), 1) != 0;
    }
    hostEvents_.reset();

    sqlite3_stmt* s = hostValues_.get();
    sqlite3_bind_int64(s, 1, hostId);
    // The rows of one property come oldest first and fall on the same entry, so the newest stays.
    // With rows of snapshots 2 and 5, the entry ends with the value and id of 5.
    while (step(hostValues_, row) && row) {
        const auto at = byId.find(sqlite3_column_int64(s, 0));
        if (at == byId.end())
            continue;
        StoredValue& stored = at->second->values[std::u16string(columnText(s, 1))];
        stored.snapshotId = sqlite3_column_int64(s, 2);
        stored.property.assign(columnText(s, 3));
        stored.type.assign(columnText(s, 4));
        stored.array = sqlite3_column_int64(s, 5) != 0;
        ValueColumns c;
        // The type is asked before the value is read, since reading may convert the column and
        // leave its type undefined.
        c.hasInteger = sqlite3_column_type(s, 6) != SQLITE_NULL;
        c.integer = sqlite3_column_int64(s, 6);
        c.hasReal = sqlite3_column_type(s, 7) != SQLITE_NULL;
        c.real = sqlite3_column_double(s, 7);
        c.hasText = sqlite3_column_type(s, 8) != SQLITE_NULL;
        // The text is SQLite's own and lasts until the next step, so it is used up within this
        // round.
        c.text = c.hasText ? columnText(s, 8) : std::u16string_view();
        valueFromColumns(c, stored.value);
    }
    hostValues_.reset();
    return error_.empty();
}

bool SqliteStore::newestSnapshotId(std::int64_t hostId, std::int64_t& snapshotId) {
    bool row = false;
    sqlite3_bind_int64(newestSnapshot_.get(), 1, hostId);
    if (!step(newestSnapshot_, row))
        return false;
    // 0 means that the host has no history; it cannot be a real snapshot, as beginSnapshot numbers
    // from 1.
    snapshotId = row ? sqlite3_column_int64(newestSnapshot_.get(), 0) : 0;
    newestSnapshot_.reset();
    return true;
}

bool SqliteStore::addInstance(std::int64_t hostId, const InstanceRow& row, std::int64_t& instanceId) {
    sqlite3_stmt* s = addInstance_.get();
    sqlite3_bind_int64(s, 1, hostId);
    bindText(s, 2, row.className);
    bindText(s, 3, row.classKey);
    bindText(s, 4, row.path);
    bindText(s, 5, row.identity);
    sqlite3_bind_int(s, 6, row.keyless ? 1 : 0);
    if (!stepDone(addInstance_))
        return false;
    // Good only directly after the insert, before anything else is added on this connection.
    instanceId = sqlite3_last_insert_rowid(db_);
    return true;
}

bool SqliteStore::addValue(const ValueRow& row) {
    sqlite3_stmt* s = addValue_.get();
    const ValueTexts* utf8 = row.utf8;
    // Takes the UTF-8 that the caller has ready, which saves a conversion per column, and
    // otherwise converts the wide text. Ready-made texts are not copied and must live until this
    // function returns.
    const auto text = [&](int at, std::u16string_view wide, const std::string ValueTexts::*made) {
        if (utf8 != nullptr)
            bindBytes(s, at, utf8->*made);
        else
            bindText(s, at, wide);
    };
    sqlite3_bind_int64(s, 1, row.instanceId);
    text(2, row.propertyKey, &ValueTexts::propertyKey);
    sqlite3_bind_int64(s, 3, row.snapshotId);
    text(4, row.property, &ValueTexts::property);
    text(5, row.type, &ValueTexts::type);
    sqlite3_bind_int(s, 6, row.array ? 1 : 0);
    // All three value columns are bound each time, with NULL where there is nothing. A reset keeps
    // the old bindings, so a column passed over would store the value of the row before.
    const ValueColumns c = columnsOf(row.value);
    if (c.hasInteger)
        sqlite3_bind_int64(s, 7, c.integer);
    else
        sqlite3_bind_null(s, 7);
    if (c.hasReal)
        sqlite3_bind_double(s, 8, c.real);
    else
        sqlite3_bind_null(s, 8);
    if (c.hasText)
        text(9, c.text, &ValueTexts::text);
    else
        sqlite3_bind_null(s, 9);
    // An empty version key is stored as NULL, not as empty text.
    if (!row.versionKey.empty())
        text(10, row.versionKey, &ValueTexts::versionKey);
    else
        sqlite3_bind_null(s, 10);
    return stepDone(addValue_);
}

bool SqliteStore::addChange(const ChangeRow& row) {
    sqlite3_stmt* s = addChange_.get();
    sqlite3_bind_int64(s, 1, row.instanceId);
    bindText(s, 2, row.propertyKey);
    sqlite3_bind_int64(s, 3, row.snapshotId);
    sqlite3_bind_int64(s, 4, row.oldSnapshotId);
    bindText(s, 5, row.property);
    // Each value goes into a single column whose type follows the value. Parameters 6 and 7 have
    // buffers of their own, so two texts do not overwrite each other.
    bindValue(s, 6, row.oldValue);
    bindValue(s, 7, row.newValue);
    return stepDone(addChange_);
}

bool SqliteStore::addInstanceEvent(const InstanceEventRow& row) {
    sqlite3_stmt* s = addEvent_.get();
    sqlite3_bind_int64(s, 1, row.instanceId);
    sqlite3_bind_int64(s, 2, row.snapshotId);
    // The row holds from its snapshot on, until a later event of the same instance. Readers take
    // the newest one at or before the snapshot they ask about.
    sqlite3_bind_int(s, 3, row.present ? 1 : 0);
    return stepDone(addEvent_);
}

// Writes the snapshot's own row and ends the transaction that beginSnapshot opened. On failure the
// transaction is still open, and the caller has to call rollbackSnapshot.
bool SqliteStore::commitSnapshot(const SnapshotRow& row, std::int64_t hostId, std::int64_t snapshotId,
                                 bool inHistory) {
    sqlite3_stmt* s = addSnapshot_.get();
    const std::u16string utc = fromUtf8(utcMicroseconds(row.takenAt));
    const std::u16string failed = jsonList(row.failedClasses);
    sqlite3_bind_int64(s, 1, snapshotId);
    sqlite3_bind_int64(s, 2, hostId);
    bindText(s, 3, row.runId);
    sqlite3_bind_int64(s, 4, row.takenAt);
    bindText(s, 5, utc);
    bindCount(s, 6, row.queries);
    bindCount(s, 7, row.instances);
    bindCount(s, 8, row.properties);
    bindText(s, 9, failed);
    bindText(s, 10, row.source);
    // A snapshot outside the history keeps its row, so its run is known as loaded, but the history
    // queries and the search for the newest one pass over it.
    sqlite3_bind_int(s, 11, inHistory ? 1 : 0);
    // The temporary may go at the end of the line, since bindText has converted it into its own
    // buffer by then.
    bindText(s, 12, fromUtf8(offsetTime(row.takenAt, row.utcOffsetMinutes)));
    return stepDone(addSnapshot_) && commitTransaction();
}

// Does nothing without an open transaction, so it may follow any failure. The error is kept across
// the ROLLBACK, which could replace it with its own.
void SqliteStore::rollbackSnapshot() {
    if (inTransaction_) {
        const std::string kept = error_;
        exec("ROLLBACK");
        error_ = kept;
    }
    inTransaction_ = false;
}

// Entries are added to the map or replace those of the same file; others stay. error_ must be
// empty on entry, as it alone tells the end of the rows from a failure.
bool SqliteStore::readCursors(std::map<std::string, std::string>& cursors) {
    bool row = false;
    sqlite3_stmt* s = readCursor_.get();
    const auto text = [&](int at) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, at)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, at)));
    };
    while (step(readCursor_, row) && row)
        cursors[text(0)] = text(1);
    readCursor_.reset();
    return error_.empty();
}

bool SqliteStore::writeCursor(const std::string& file, const std::string& cursor) {
    bindBytes(writeCursor_.get(), 1, file);
    bindBytes(writeCursor_.get(), 2, cursor);
    return stepDone(writeCursor_);
}

bool SqliteStore::readPending(const std::function<void(std::string_view entry, std::int64_t keptAt)>& take) {
    bool row = false;
    sqlite3_stmt* s = readPending_.get();
    // The entry is a view of SQLite's memory that ends with the next step, so take has to copy
    // what it wants to keep. The statement is open while take runs, so take must not call
    // readPending again.
    while (step(readPending_, row) && row)
        take(std::string_view(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                              static_cast<std::size_t>(sqlite3_column_bytes(s, 0))),
             sqlite3_column_int64(s, 1));
    readPending_.reset();
    return error_.empty();
}

// A record that clashes with one already kept is left out and still counts as a success, with the
// stored time unchanged. The entry is bound as a blob, so its bytes come back through readPending
// as they were given.
bool SqliteStore::addPending(std::string_view delivery, std::string_view digest, std::string_view entry,
                             std::int64_t keptAt) {
    sqlite3_stmt* s = addPending_.get();
    bindBytes(s, 1, delivery);
    bindBytes(s, 2, digest);
    sqlite3_bind_blob(s, 3, entry.data(), static_cast<int>(entry.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 4, keptAt);
    return stepDone(addPending_);
}

// Removes all records of the delivery; having none is a success too.
bool SqliteStore::dropPending(const std::string& delivery) {
    bindBytes(dropPending_.get(), 1, delivery);
    return stepDone(dropPending_);
}

bool SqliteStore::addLoaded(const std::string& delivery, const std::string& digest) {
    bindBytes(addLoaded_.get(), 1, delivery);
    bindBytes(addLoaded_.get(), 2, digest);
    return stepDone(addLoaded_);
}

// A delivery may have several digests, and they are added behind what the vector holds. error_
// must be empty on entry, as in the other loops.
bool SqliteStore::readLoaded(const std::string& delivery, std::vector<std::string>& digests) {
    bool row = false;
    sqlite3_stmt* s = readLoaded_.get();
    bindBytes(s, 1, delivery);
    while (step(readLoaded_, row) && row)
        digests.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                             static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    readLoaded_.reset();
    return error_.empty();
}

bool SqliteStore::addDigest(std::int64_t snapshotId, const std::string& digest) {
    sqlite3_bind_int64(addDigest_.get(), 1, snapshotId);
    bindBytes(addDigest_.get(), 2, digest);
    return stepDone(addDigest_);
}

// True with both outputs untouched means that no such snapshot is stored, so the caller should set
// them beforehand.
bool SqliteStore::readDigest(const SnapshotRow& row, std::string& digest, std::u16string& source) {
    sqlite3_stmt* s = readDigest_.get();
    bindText(s, 1, row.host.name);
    bindText(s, 2, row.host.machineId);
    bindText(s, 3, row.runId);
    bool found = false;
    if (!step(readDigest_, found))
        return false;
    if (found) {
        // The digest is joined in such a way that a snapshot without one still gives its row. Its
        // digest is then NULL and comes out empty, while the source is read all the same.
        const auto* text = sqlite3_column_text(s, 0);
        digest = text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
        source.assign(columnText(s, 1));
    }
    readDigest_.reset();
    return true;
}

// Replaces the whole list in one transaction, so that others see the old list or the new one and
// never an empty one in between. It must not be called while a snapshot is open: the BEGIN would
// fail, and the rollback below would drop that snapshot.
bool SqliteStore::keepIgnoreList(const std::vector<IgnoredName>& names) {
    bool ok = beginTransaction() && exec("DELETE FROM drift_ignore");
    for (const IgnoredName& name : names) {
        if (!ok)
            break;
        bindBytes(addIgnored_.get(), 1, name.classKey);
        bindBytes(addIgnored_.get(), 2, name.propertyKey);
        ok = stepDone(addIgnored_);
    }
    ok = ok && commitTransaction();
    // Also right when the transaction did not start, as there is then nothing to roll back and the
    // error stays.
    if (!ok)
        rollbackSnapshot();
    return ok;
}

bool SqliteStore::saveProgress(const std::map<std::string, std::string>& cursors,
                               const std::vector<PendingRecord>& pending, const std::vector<std::string>& dropped) {
    // Cursors and records go in together, so that a cursor is not stored as moved on while the
    // records kept with it are lost. Like keepIgnoreList, this opens its own transaction and must
    // not run inside a snapshot's.
    bool ok = beginTransaction();
    // After a failure the loops run on, but the test of ok keeps them from writing any more.
    for (const auto& [file, cursor] : cursors)
        ok = ok && writeCursor(file, cursor);
    for (const PendingRecord& record : pending)
        ok = ok && addPending(record.delivery, record.digest, record.entry, record.keptAt);
    // After the additions, so that a delivery named in both lists ends up dropped.
    for (const std::string& delivery : dropped)
        ok = ok && dropPending(delivery);
    ok = ok && commitTransaction();
    if (!ok)
        rollbackSnapshot();
    return ok;
}

} // namespace zv::reader::store
