#pragma once
// A snapshot turned into append-only history: the loader compares each
// instance with what the host's history says of it and writes only what is
// new. A value row when a value first appears or changes, a change row
// (old value, new value) when it changes, an event row when an instance
// appears or disappears; nothing is ever updated in place, so that 30
// snapshots in which nothing changed take little more room than one.
//
// The database is a template parameter, `Store`, that satisfies
// HistoryWriting (reader/store/StoreConcepts.h): no virtual calls.
// The names of the tables and columns these rows go into are those of
// reader/store/sqlite-schema.sql.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/values/InstanceIdentity.h"
#include "reader/values/SnapshotRow.h"
#include "reader/values/TypedValue.h"
#include "reader/store/PreparedInstance.h"
#include "reader/store/StoreConcepts.h"

namespace zv::reader::store {

using values::HostKey;
using values::SnapshotRow;

// instance: an instance of a host, whatever snapshots it stands in.
struct InstanceRow {
    std::u16string className;  // as written
    std::u16string classKey;   // folded
    std::u16string path;       // as written, without the server; empty for a keyless one
    std::u16string identity;   // values::InstanceIdentity::key
    bool keyless = false;
};

// value_history: a value as of the snapshot in which it first appeared so.
struct ValueRow {
    std::int64_t instanceId = 0;
    std::int64_t snapshotId = 0;
    // Lent by the caller for the call that takes the row.
    std::u16string_view property;    // as written
    std::u16string_view propertyKey; // folded
    std::u16string_view type;        // the CIM type as written, "reference" for references
    bool array = false;
    values::TypedValue value;
    std::u16string_view versionKey;  // empty where the property is no version
    const ValueTexts* utf8 = nullptr; // the texts above as UTF-8, when they were prepared
};

// value_change: the value a property had, and the one it has since.
struct ChangeRow {
    std::int64_t instanceId = 0;
    std::int64_t snapshotId = 0;    // where the new value first stands
    std::int64_t oldSnapshotId = 0; // where the old value first stood
    std::u16string property;
    std::u16string propertyKey;
    values::TypedValue oldValue;
    values::TypedValue newValue;
};

// instance_event: an instance appears in a snapshot (present) or is
// missing from it for the first time since it was there.
struct InstanceEventRow {
    std::int64_t instanceId = 0;
    std::int64_t snapshotId = 0;
    bool present = true;
};

struct StoredValue {
    std::int64_t snapshotId = 0;
    std::uint64_t seenIn = 0; // the instance() call that last met it
    std::u16string property; // as last written
    std::u16string type;
    bool array = false;
    values::TypedValue value;
};

struct InstanceState {
    std::int64_t instanceId = 0;
    bool present = false;
    bool seen = false; // in the snapshot being loaded
    std::unordered_map<std::u16string, StoredValue> values; // by folded property name
};

struct HostState {
    std::int64_t hostId = 0;
    std::int64_t newestTakenAt = std::numeric_limits<std::int64_t>::min();
    std::int64_t newestSnapshotId = 0; // 0 when the host has none in its history
    std::unordered_map<std::u16string, InstanceState> instances; // by identity key
    void clear() {
        hostId = 0;
        newestTakenAt = std::numeric_limits<std::int64_t>::min();
        newestSnapshotId = 0;
        instances.clear();
    }
};

// How a typed value is held in the value_int, value_real and value_text
// columns.
using values::columnsOf;
using values::ValueColumns;
using values::valueFromColumns;

// The sortable key of a version property's value; empty for any other.
std::u16string versionKeyFor(std::u16string_view classKey, std::u16string_view propertyKey,
                             const values::TypedValue& value);

enum class BeginResult { Loading, AlreadyLoaded, Failed };

// The form a store takes its value rows in, made beforehand.
template <typename Store>
constexpr ValueForm valueFormOf() {
    if constexpr (requires { Store::kValueForm; })
        return Store::kValueForm;
    else
        return ValueForm::Utf8Texts;
}

template <HistoryWriting Store>
class History {
public:
    explicit History(Store& store) : store_(store) {}

    // Starts loading a snapshot; AlreadyLoaded leaves nothing open.
    BeginResult begin(const SnapshotRow& row) {
        row_ = row;
        bool already = false;
        if (!store_.beginSnapshot(row_, hostId_, snapshotId_, already))
            return fail();
        if (already) {
            store_.rollbackSnapshot();
            return BeginResult::AlreadyLoaded;
        }
        // The host of the last snapshot is remembered as it stood after it,
        // unless another loader has added to its history since.
        if (state_.hostId != hostId_ || hostId_ == 0 || !stillNewest()) {
            state_.clear();
            if (!store_.readHostState(hostId_, state_))
                return fail();
            state_.hostId = hostId_;
        }
        inHistory_ = row_.takenAt >= state_.newestTakenAt;
        // A host's first snapshot has nothing to be compared with: its values
        // are written without being remembered, and the host is read from
        // the database should another snapshot of it follow.
        firstOfHost_ = state_.instances.empty();
        identities_ = values::InstanceIdentities();
        return BeginResult::Loading;
    }

    // One instance of the snapshot, as parsed.
    bool instance(const document::ParsedInstance& parsed) {
        prepareInstance(parsed, prepared_, valueFormOf<Store>());
        return instance(parsed, prepared_);
    }

    // The same, prepared (PreparedInstance.h); its values may be taken.
    bool instance(const document::ParsedInstance& parsed, PreparedInstance& prepared) {
        if (!inHistory_)
            return true;
        identities_.identify(parsed, identity_);
        auto [at, fresh] = state_.instances.try_emplace(identity_.key);
        InstanceState& known = at->second;
        if (fresh) {
            instanceRow_.className = parsed.className;
            instanceRow_.classKey = prepared.classKey;
            instanceRow_.path = parsed.path;
            instanceRow_.identity = identity_.key;
            instanceRow_.keyless = identity_.keyless;
            if (!store_.addInstance(hostId_, instanceRow_, known.instanceId))
                return failed();
        }
        // The same instance twice in one snapshot: the first one stands.
        if (known.seen)
            return true;
        if (fresh && !firstOfHost_)
            known.values.reserve(parsed.properties.size());
        const bool appears = !known.present;
        if (appears && !store_.addInstanceEvent({known.instanceId, snapshotId_, true}))
            return failed();
        known.seen = true;
        ++generation_;
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < parsed.properties.size(); ++i) {
            const document::ParsedProperty& p = parsed.properties[i];
            PreparedProperty& prep = prepared.properties[i];
            if (prep.repeated)
                continue;
            ++distinct;
            // A host's first snapshot: nothing to compare with or to keep.
            if (firstOfHost_) {
                if (!writeValue(known.instanceId, p, prep.key, prep.value, prep.versionKey, &prep.utf8))
                    return failed();
                continue;
            }
            auto [v, newValue] = known.values.try_emplace(prep.key);
            StoredValue& stored = v->second;
            stored.seenIn = generation_;
            // After a gap an instance's values appear anew.
            if (!newValue && !appears &&
                values::sameValue(stored.type, stored.array, stored.value, p.type, p.array, prep.value))
                continue;
            if (!newValue && !appears) {
                ChangeRow change{known.instanceId, snapshotId_, stored.snapshotId, p.name, prep.key, stored.value,
                                 prep.value};
                if (!store_.addChange(change))
                    return failed();
            }
            if (!writeValue(known.instanceId, p, prep.key, prep.value, prep.versionKey, &prep.utf8))
                return failed();
            stored.snapshotId = snapshotId_;
            stored.property = p.name;
            stored.type = p.type;
            stored.array = p.array;
            // The old value's storage is taken for the next one.
            std::swap(stored.value, prep.value);
        }
        // A property the instance had and no longer writes has no value now.
        if (known.values.size() > distinct) {
            for (auto& [key, stored] : known.values) {
                if (stored.seenIn == generation_ || stored.value.kind == values::ValueKind::Null)
                    continue;
                values::TypedValue none;
                if (!appears &&
                    !store_.addChange({known.instanceId, snapshotId_, stored.snapshotId, stored.property, key, stored.value,
                                       none}))
                    return failed();
                document::ParsedProperty gone;
                gone.name = stored.property;
                gone.type = stored.type;
                gone.array = stored.array;
                gone.null = true;
                if (!writeValue(known.instanceId, gone, key, none, {}, nullptr))
                    return failed();
                stored.snapshotId = snapshotId_;
                stored.value = none;
            }
        }
        known.present = true;
        return true;
    }

    // The instances not seen have disappeared; then the snapshot is
    // committed whole.
    bool finish() {
        if (inHistory_) {
            for (auto& [key, known] : state_.instances) {
                if (known.present && !known.seen) {
                    if (!store_.addInstanceEvent({known.instanceId, snapshotId_, false}))
                        return failed();
                    known.present = false;
                }
                known.seen = false;
            }
        }
        if (!store_.commitSnapshot(row_, hostId_, snapshotId_, inHistory_))
            return failed();
        if (inHistory_) {
            state_.newestTakenAt = row_.takenAt;
            state_.newestSnapshotId = snapshotId_;
        }
        if (firstOfHost_)
            state_.clear();
        return true;
    }

    // Nothing of the snapshot stays, and the host is read anew next time.
    void abandon() {
        store_.rollbackSnapshot();
        state_.clear();
    }

    // The snapshot row being loaded, for what is known only at its end.
    SnapshotRow& row() { return row_; }
    std::int64_t snapshotId() const { return snapshotId_; }

    // False when the snapshot is older than the host's newest: it is kept as
    // a snapshot row only, since its values would rewrite history.
    bool inHistory() const { return inHistory_; }

private:
    // A store that can say its host's newest snapshot lets the remembered
    // host be checked; for one that cannot, one loader at a time is assumed.
    bool stillNewest() {
        if constexpr (KnowsNewestSnapshot<Store>) {
            std::int64_t newest = 0;
            return store_.newestSnapshotId(hostId_, newest) && newest == state_.newestSnapshotId;
        } else {
            return true;
        }
    }
    BeginResult fail() {
        store_.rollbackSnapshot();
        state_.clear();
        return BeginResult::Failed;
    }
    bool failed() {
        abandon();
        return false;
    }
    // `value` is lent to the row and comes back unchanged.
    bool writeValue(std::int64_t instanceId, const document::ParsedProperty& p, const std::u16string& key,
                    values::TypedValue& value, const std::u16string& versionKey, const ValueTexts* utf8) {
        valueRow_.instanceId = instanceId;
        valueRow_.snapshotId = snapshotId_;
        valueRow_.property = p.name;
        valueRow_.propertyKey = key;
        valueRow_.type = p.type;
        valueRow_.array = p.array;
        valueRow_.versionKey = versionKey;
        valueRow_.utf8 = utf8;
        std::swap(valueRow_.value, value);
        const bool ok = store_.addValue(valueRow_);
        std::swap(valueRow_.value, value);
        return ok;
    }

    Store& store_;
    SnapshotRow row_;
    std::int64_t hostId_ = 0;
    std::int64_t snapshotId_ = 0;
    bool inHistory_ = true;
    HostState state_;
    values::InstanceIdentities identities_;
    values::InstanceIdentity identity_;
    InstanceRow instanceRow_;
    ValueRow valueRow_;
    PreparedInstance prepared_;
    bool firstOfHost_ = false;
    std::uint64_t generation_ = 0; // of instance() calls
};

} // namespace zv::reader::store
