#include "reader/drift/HistoryDiff.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "platform/Console.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryText.h"
#include "reader/store/SqliteStore.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader::drift {

namespace {

using store::SqliteStatement;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

struct StoredSnapshot {
    std::int64_t id = 0;
    std::int64_t hostId = 0;
    std::int64_t takenAt = 0;
    Snapshot snapshot;
    std::vector<std::u16string> failed;
};

std::string column(sqlite3_stmt* s, int i) {
    const unsigned char* text = sqlite3_column_text(s, i);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// The elements of a JSON array that load wrote: numbers, strings, true,
// false and null, each as the text a document would give.
bool jsonElements(std::string_view json, std::vector<std::u16string>& out) {
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < json.size() && (json[i] == ' ' || json[i] == '\n' || json[i] == '\t' || json[i] == '\r'))
            ++i;
    };
    skip();
    if (i >= json.size() || json[i++] != '[')
        return false;
    for (;;) {
        skip();
        if (i < json.size() && json[i] == ']')
            return true;
        if (i >= json.size())
            return false;
        std::string element;
        if (json[i] == '"') {
            ++i;
            while (i < json.size() && json[i] != '"') {
                char c = json[i++];
                if (c == '\\' && i < json.size()) {
                    c = json[i++];
                    if (c == 'n') c = '\n';
                    else if (c == 'r') c = '\r';
                    else if (c == 't') c = '\t';
                    else if (c == 'b') c = '\b';
                    else if (c == 'f') c = '\f';
                    else if (c == 'u' && i + 4 <= json.size()) {
                        unsigned code = 0;
                        std::from_chars(json.data() + i, json.data() + i + 4, code, 16);
                        i += 4;
                        std::u16string unit(1, static_cast<char16_t>(code));
                        element += toUtf8(unit);
                        continue;
                    }
                }
                element.push_back(c);
            }
            ++i;
        } else {
            while (i < json.size() && json[i] != ',' && json[i] != ']' && json[i] != ' ')
                element.push_back(json[i++]);
        }
        out.push_back(fromUtf8(element));
        skip();
        if (i < json.size() && json[i] == ',')
            ++i;
    }
}

// A stored value as the document wrote it: the columns read back into
// their typed value, and that written as its texts.
document::ParsedProperty storedValue(sqlite3_stmt* s, int first) {
    document::ParsedProperty p;
    p.name = fromUtf8(column(s, first));
    p.type = fromUtf8(column(s, first + 1));
    p.array = sqlite3_column_int(s, first + 2) != 0;
    values::ValueColumns c;
    c.hasInteger = sqlite3_column_type(s, first + 3) != SQLITE_NULL;
    c.hasReal = sqlite3_column_type(s, first + 4) != SQLITE_NULL;
    c.hasText = sqlite3_column_type(s, first + 5) != SQLITE_NULL;
    c.integer = sqlite3_column_int64(s, first + 3);
    c.real = sqlite3_column_double(s, first + 4);
    const std::u16string text = fromUtf8(column(s, first + 5));
    c.text = text;
    values::TypedValue value;
    values::valueFromColumns(c, value);
    p.null = value.kind == values::ValueKind::Null;
    values::valueTexts(p.type, p.array, value, p.values);
    return p;
}

class Database {
public:
    bool open(const std::string& path) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(db);
        if (rc != SQLITE_OK)
            return fail("cannot open " + path);
        sqlite3_busy_timeout(db, 5000);
        return (snapshots_.prepare(db, "SELECT s.snapshot_id, s.host_id, s.taken_at, s.taken_at_utc, s.run_id, "
                                       "s.source, s.failed_classes, h.host_name, h.machine_id FROM snapshot s "
                                       "JOIN host h ON h.host_id = s.host_id WHERE s.in_history = 1 "
                                       "ORDER BY s.host_id, s.taken_at, s.snapshot_id") &&
                eventful_.prepare(db, "SELECT DISTINCT e.instance_id FROM instance_event e JOIN instance i "
                                      "ON i.instance_id = e.instance_id WHERE i.host_id = ?1 AND e.snapshot_id > ?2 "
                                      "AND e.snapshot_id <= ?3") &&
                present_.prepare(db, "SELECT present FROM instance_event WHERE instance_id = ?1 AND "
                                     "snapshot_id <= ?2 ORDER BY snapshot_id DESC LIMIT 1") &&
                touched_.prepare(db, "SELECT DISTINCT v.instance_id, v.property_key FROM value_history v JOIN "
                                     "instance i ON i.instance_id = v.instance_id WHERE i.host_id = ?1 AND "
                                     "v.snapshot_id > ?2 AND v.snapshot_id <= ?3 ORDER BY i.class_key, "
                                     "v.instance_id") &&
                valueAt_.prepare(db, "SELECT property, type, is_array, value_int, value_real, value_text FROM "
                                     "value_history WHERE instance_id = ?1 AND property_key = ?2 AND "
                                     "snapshot_id <= ?3 ORDER BY snapshot_id DESC LIMIT 1") &&
                valuesAt_.prepare(db, "SELECT property, type, is_array, value_int, value_real, value_text FROM "
                                      "value_history v WHERE instance_id = ?1 AND snapshot_id = (SELECT "
                                      "max(w.snapshot_id) FROM value_history w WHERE w.instance_id = v.instance_id "
                                      "AND w.property_key = v.property_key AND w.snapshot_id <= ?2)") &&
                instance_.prepare(db, "SELECT class, path FROM instance WHERE instance_id = ?1")) ||
               fail(std::string("cannot read ") + path + " (" + sqlite3_errmsg(db) + ")");
    }
    const std::string& error() const { return error_; }

    bool readSnapshots(std::vector<StoredSnapshot>& all) {
        sqlite3_stmt* s = snapshots_.get();
        int rc = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            StoredSnapshot one;
            one.id = sqlite3_column_int64(s, 0);
            one.hostId = sqlite3_column_int64(s, 1);
            one.takenAt = sqlite3_column_int64(s, 2);
            one.snapshot.time = column(s, 3);
            one.snapshot.runId = column(s, 4);
            one.snapshot.source = column(s, 5);
            jsonElements(column(s, 6), one.failed);
            one.snapshot.host = column(s, 7);
            one.snapshot.machineId = column(s, 8);
            all.push_back(std::move(one));
        }
        snapshots_.reset();
        return rc == SQLITE_DONE || fail(std::string("cannot read the snapshots (") + sqlite3_errmsg(db_.get()) + ")");
    }

    // The changes from snapshot a to snapshot b of one host.
    bool compare(const StoredSnapshot& a, const StoredSnapshot& b, Drift& drift, const IgnoreList& ignore,
                 const std::function<void(Change&)>& emit) {
        std::map<std::int64_t, std::pair<bool, bool>> events; // instance: present at a, at b
        sqlite3_stmt* e = eventful_.get();
        bind(e, b.hostId, a.id, b.id);
        while (sqlite3_step(e) == SQLITE_ROW)
            events[sqlite3_column_int64(e, 0)] = {presentAt(sqlite3_column_int64(e, 0), a.id),
                                                  presentAt(sqlite3_column_int64(e, 0), b.id)};
        eventful_.reset();
        for (const auto& [id, presence] : events) {
            if (presence.first == presence.second)
                continue;
            Change c;
            c.kind = presence.second ? ChangeKind::Added : ChangeKind::Removed;
            if (!describe(id, c) || drift.skips(c.className))
                continue;
            sqlite3_stmt* v = valuesAt_.get();
            sqlite3_bind_int64(v, 1, id);
            sqlite3_bind_int64(v, 2, presence.second ? b.id : a.id);
            while (sqlite3_step(v) == SQLITE_ROW) {
                document::ParsedProperty p = storedValue(v, 0);
                if (!p.null && !isSystemProperty(p.name))
                    c.values.push_back(std::move(p));
            }
            valuesAt_.reset();
            emit(c);
        }
        sqlite3_stmt* t = touched_.get();
        bind(t, b.hostId, a.id, b.id);
        Change c;
        std::int64_t described = 0;
        while (sqlite3_step(t) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(t, 0);
            const auto ev = events.find(id);
            if (ev != events.end() && ev->second != std::pair<bool, bool>{true, true})
                continue;
            if (ev == events.end() && !presentAt(id, b.id))
                continue;
            const std::string key = column(t, 1);
            if (described != id) {
                c = Change();
                if (!describe(id, c))
                    continue;
                described = id;
            }
            if (drift.skips(c.className))
                continue;
            c.kind = ChangeKind::Changed;
            c.before = valueAt(id, key, a.id);
            c.after = valueAt(id, key, b.id);
            c.property = c.after.name.empty() ? c.before.name : c.after.name;
            if (c.before.name.empty())
                c.before.null = true;
            if (isSystemProperty(c.property) || ignore.ignoresProperty(c.className, c.property) ||
                sameValue(c.before, c.after))
                continue;
            emit(c);
        }
        touched_.reset();
        return true;
    }

private:
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }
    static void bind(sqlite3_stmt* s, std::int64_t host, std::int64_t from, std::int64_t to) {
        sqlite3_bind_int64(s, 1, host);
        sqlite3_bind_int64(s, 2, from);
        sqlite3_bind_int64(s, 3, to);
    }
    bool presentAt(std::int64_t instance, std::int64_t snapshot) {
        sqlite3_stmt* s = present_.get();
        sqlite3_bind_int64(s, 1, instance);
        sqlite3_bind_int64(s, 2, snapshot);
        const bool present = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) != 0;
        present_.reset();
        return present;
    }
    bool describe(std::int64_t instance, Change& c) {
        sqlite3_stmt* s = instance_.get();
        sqlite3_bind_int64(s, 1, instance);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        if (found) {
            c.className = fromUtf8(column(s, 0));
            c.path = fromUtf8(column(s, 1));
        }
        instance_.reset();
        return found;
    }
    document::ParsedProperty valueAt(std::int64_t instance, const std::string& key, std::int64_t snapshot) {
        sqlite3_stmt* s = valueAt_.get();
        sqlite3_bind_int64(s, 1, instance);
        sqlite3_bind_text(s, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, snapshot);
        document::ParsedProperty p;
        if (sqlite3_step(s) == SQLITE_ROW)
            p = storedValue(s, 0);
        valueAt_.reset();
        return p;
    }

    std::unique_ptr<sqlite3, CloseDatabase> db_;
    std::string error_;
    SqliteStatement snapshots_, eventful_, present_, touched_, valueAt_, valuesAt_, instance_;
};

bool hostWanted(const SourceOptions& o, const Snapshot& s) {
    const auto& hosts = o.hosts;
    return hosts.empty() || std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) {
               return h == s.host || h == safeHostName(s.host);
           });
}

} // namespace

int diffFromDatabase(const std::string& path, const SourceOptions& o, const IgnoreList& ignore, ReportWriter& out) {
    Database db;
    std::vector<StoredSnapshot> all;
    if (!db.open(path) || !db.readSnapshots(all)) {
        say(db.error());
        return kDiffUnreadable;
    }
    // Each host's snapshots of its history, oldest first.
    std::map<std::int64_t, std::vector<const StoredSnapshot*>> hosts;
    for (const StoredSnapshot& s : all)
        if (hostWanted(o, s.snapshot))
            hosts[s.hostId].push_back(&s);

    int bits = 0;
    int error = 0;
    const auto comparePair = [&](const StoredSnapshot& a, const StoredSnapshot& b) {
        out.begin(a.snapshot, b.snapshot);
        Drift drift(ignore, [&](const Change& c) { out.add(c); });
        drift.setFailed(a.failed, b.failed);
        if (!db.compare(a, b, drift, ignore, [&](Change& c) { drift.report(c); })) {
            say(db.error());
            error = std::max(error, kDiffUnreadable);
            return;
        }
        drift.finish();
        out.end();
        bits |= drift.bits();
    };
    const auto findRun = [&](const std::string& id) -> const StoredSnapshot* {
        for (const StoredSnapshot& s : all)
            if (s.snapshot.runId == id && hostWanted(o, s.snapshot))
                return &s;
        say("no snapshot of run " + id + " in the history of " + path);
        return nullptr;
    };
    const std::vector<std::string>& ids = o.runIds;
    if (ids.size() == 2) {
        const StoredSnapshot* a = findRun(ids[0]);
        const StoredSnapshot* b = findRun(ids[1]);
        if (a == nullptr || b == nullptr)
            return kDiffMissing;
        if (a->hostId != b->hostId || a->id >= b->id) {
            say("the history compares two snapshots of one host, the older first");
            return kDiffUsage;
        }
        comparePair(*a, *b);
        return error != 0 ? error : bits;
    }
    if (ids.size() == 1) {
        const StoredSnapshot* b = findRun(ids[0]);
        if (b == nullptr)
            return kDiffMissing;
        const auto& list = hosts[b->hostId];
        const auto at = std::find(list.begin(), list.end(), b);
        if (at == list.begin() || at == list.end()) {
            say(printable(b->snapshot.host) + " " + b->snapshot.runId + ": no snapshot of its host before it");
            return kDiffMissing;
        }
        comparePair(**(at - 1), *b);
        return error != 0 ? error : bits;
    }
    const bool window = o.since.has_value() || o.until.has_value();
    if (hosts.empty()) {
        say("no snapshots selected in " + path);
        return kDiffMissing;
    }
    for (auto& [host, list] : hosts) {
        if (window)
            std::erase_if(list, [&](const StoredSnapshot* s) {
                return (o.since && s->takenAt < *o.since) ||
                       (o.until && s->takenAt > *o.until);
            });
        if (list.size() < 2) {
            say((list.empty() ? std::string("a host") : printable(list.front()->snapshot.host)) +
                ": fewer than two snapshots in the history" + (window ? " between --since and --until" : ""));
            error = std::max(error, kDiffMissing);
            continue;
        }
        for (std::size_t i = window ? 0 : list.size() - 2; i + 1 < list.size(); ++i)
            comparePair(*list[i], *list[i + 1]);
    }
    return error != 0 ? error : bits;
}

} // namespace zv::reader::drift
