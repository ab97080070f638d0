/*
 * Feeds changes read from a store's history into a Drift, so that they are sorted and reported
 * like those of a direct comparison. reportStep() takes one history step: instances that came or
 * went are reported whole, touched properties one by one. Stored typed values are first turned
 * back into texts by changeValue(). Most of this moves strings out of the step, so a step can be
 * reported only once, and before the Drift is finished.
 */
#include "reader/drift/HistoryDiff.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"
#include "reader/drift/ChangeOrder.h"
#include "text/Utf.h"

namespace zv::reader::drift {

using values::ValueKind;

// A stored value as the document wrote it: its typed value written as the
// texts of its type's form.
ParsedProperty changeValue(store::StoredProperty stored) {
    // The type and the array flag are set before valueTexts() because it takes them to choose the
    // form of the texts.
    ParsedProperty p;
    p.name = std::move(stored.property);
    p.type = std::move(stored.type);
    p.array = stored.array;
    p.null = stored.value.kind == ValueKind::Null;
    values::valueTexts(p.type, p.array, stored.value, p.values);
    return p;
}

// A host may be asked for by its name or by the form safeHostName() gives it; both must match
// exactly, case included.
bool namesHost(const std::string& wanted, const values::HostKey& host) {
    const std::string name = toUtf8(host.name);
    return wanted == name || wanted == safeHostName(name);
}

std::vector<store::StoredHost> wantedHosts(std::vector<store::StoredHost> hosts, const SourceOptions& o) {
    // An empty list of wanted hosts keeps them all.
    std::erase_if(hosts, [&](const store::StoredHost& h) {
        return !o.hosts.empty() &&
               std::none_of(o.hosts.begin(), o.hosts.end(), [&](const std::string& wanted) { return namesHost(wanted, h.host); });
    });
    // The machine id and then the host id settle the order of hosts that share a name.
    std::sort(hosts.begin(), hosts.end(), [](const store::StoredHost& a, const store::StoredHost& b) {
        return std::tie(a.host.name, a.host.machineId, a.hostId) < std::tie(b.host.name, b.host.machineId, b.hostId);
    });
    return hosts;
}

// A made-up snapshot of the same host whose id and time are the lowest 64-bit values, so no stored
// snapshot can sort before it.
store::StoredSnapshot beforeHistory(const store::StoredSnapshot& snapshot) {
    store::StoredSnapshot first;
    first.hostId = snapshot.hostId;
    first.snapshotId = std::numeric_limits<std::int64_t>::min();
    first.row.takenAt = std::numeric_limits<std::int64_t>::min();
    return first;
}

void standingInstance(store::HistoryStep::Standing& s, ParsedInstance& out) {
    out.className = std::move(s.instance.className);
    out.path = std::move(s.instance.path);
    // The output object may be reused, so whatever the last instance left in it has to be cleared.
    out.server.clear();
    out.properties.clear();
    for (store::StoredProperty& stored : s.properties)
        out.properties.push_back(changeValue(std::move(stored)));
}

Snapshot reportedSnapshot(const store::StoredSnapshot& s) {
    Snapshot out;
    out.host = toUtf8(s.row.host.name);
    out.machineId = toUtf8(s.row.host.machineId);
    out.runId = toUtf8(s.row.runId);
    out.time = utcMicroseconds(s.row.takenAt);
    out.source = toUtf8(s.row.source);
    return out;
}

namespace {

void reportStanding(store::HistoryStep::Standing& s, Drift& drift) {
    Change c;
    // An instance that stands in the newer snapshot was added; otherwise it was removed.
    c.kind = s.inNewer ? ChangeKind::Added : ChangeKind::Removed;
    c.className = s.instance.className;
    c.path = s.instance.path;
    for (store::StoredProperty& stored : s.properties)
        c.values.push_back(changeValue(std::move(stored)));
    reportedValues(c.values);
    drift.report(c);
}

void reportTouched(const store::StoredInstance& instance, store::HistoryStep::Touched& t, Drift& drift,
                   const IgnoreList& ignore) {
    Change c;
    c.kind = ChangeKind::Changed;
    c.className = instance.className;
    c.path = instance.path;
    c.after = changeValue(std::move(t.after));
    // Without an earlier value the older side becomes a null, so the property is reported as going
    // from null to its new value.
    if (t.before)
        c.before = changeValue(std::move(*t.before));
    else
        c.before.null = true;
    // The name comes from the newer value, or from the older one where the newer has none. It must
    // be settled before the ignore tests, which go by it.
    c.property = c.after.name.empty() ? c.before.name : c.after.name;
    if (isSystemProperty(c.property) || ignore.ignoresProperty(c.className, c.property) ||
        sameValue(c.before, c.after))
        return;
    drift.report(c);
}

} // namespace

void reportStep(store::HistoryStep& step, Drift& drift, const IgnoreList& ignore) {
    for (store::HistoryStep::Standing& s : step.standing)
        reportStanding(s, drift);
    // A touched entry holds only an index into the step's instances, where its class and path are
    // found.
    for (store::HistoryStep::Touched& t : step.touched)
        reportTouched(step.instances[t.instance], t, drift, ignore);
}

} // namespace zv::reader::drift
