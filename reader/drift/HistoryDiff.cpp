#include "reader/drift/HistoryDiff.h"

#include <algorithm>
#include <tuple>

#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"
#include "text/Utf.h"

namespace zv::reader::drift {

using values::ValueKind;

// A stored value as the document wrote it: its typed value written as the
// texts of its type's form.
ParsedProperty changeValue(store::StoredProperty stored) {
    ParsedProperty p;
    p.name = std::move(stored.property);
    p.type = std::move(stored.type);
    p.array = stored.array;
    p.null = stored.value.kind == ValueKind::Null;
    values::valueTexts(p.type, p.array, stored.value, p.values);
    return p;
}

std::vector<store::StoredHost> wantedHosts(std::vector<store::StoredHost> hosts, const SourceOptions& o) {
    std::erase_if(hosts, [&](const store::StoredHost& h) {
        if (o.hosts.empty())
            return false;
        const std::string name = toUtf8(h.host.name);
        return std::none_of(o.hosts.begin(), o.hosts.end(),
                            [&](const std::string& wanted) { return wanted == name || wanted == safeHostName(name); });
    });
    std::sort(hosts.begin(), hosts.end(), [](const store::StoredHost& a, const store::StoredHost& b) {
        return std::tie(a.host.name, a.host.machineId, a.hostId) < std::tie(b.host.name, b.host.machineId, b.hostId);
    });
    return hosts;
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

// A change of a step, by what it is ordered by: the instance, the property
// (none for an instance added or removed) and where the step holds it.
struct Place {
    const store::StoredInstance* instance;
    std::u16string_view propertyKey;
    store::HistoryStep::Standing* standing;
    store::HistoryStep::Touched* touched;
};

void reportStanding(store::HistoryStep::Standing& s, Drift& drift) {
    Change c;
    c.kind = s.inNewer ? ChangeKind::Added : ChangeKind::Removed;
    c.className = s.instance.className;
    c.path = s.instance.path;
    std::sort(s.properties.begin(), s.properties.end(),
              [](const auto& a, const auto& b) { return a.propertyKey < b.propertyKey; });
    for (store::StoredProperty& stored : s.properties) {
        ParsedProperty p = changeValue(std::move(stored));
        if (!p.null && !isSystemProperty(p.name))
            c.values.push_back(std::move(p));
    }
    drift.report(c);
}

void reportTouched(const store::StoredInstance& instance, store::HistoryStep::Touched& t, Drift& drift,
                   const IgnoreList& ignore) {
    Change c;
    c.kind = ChangeKind::Changed;
    c.className = instance.className;
    c.path = instance.path;
    c.after = changeValue(std::move(t.after));
    if (t.before)
        c.before = changeValue(std::move(*t.before));
    else
        c.before.null = true;
    c.property = c.after.name.empty() ? c.before.name : c.after.name;
    if (isSystemProperty(c.property) || ignore.ignoresProperty(c.className, c.property) ||
        sameValue(c.before, c.after))
        return;
    drift.report(c);
}

} // namespace

void reportStep(store::HistoryStep& step, Drift& drift, const IgnoreList& ignore) {
    std::vector<Place> places;
    places.reserve(step.standing.size() + step.touched.size());
    for (store::HistoryStep::Standing& s : step.standing)
        places.push_back({&s.instance, {}, &s, nullptr});
    for (store::HistoryStep::Touched& t : step.touched)
        places.push_back({&step.instances[t.instance], t.after.propertyKey, nullptr, &t});
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return std::tie(a.instance->classKey, a.instance->identity, a.propertyKey) <
               std::tie(b.instance->classKey, b.instance->identity, b.propertyKey);
    });
    for (const Place& p : places) {
        if (p.standing != nullptr)
            reportStanding(*p.standing, drift);
        else
            reportTouched(*p.instance, *p.touched, drift, ignore);
    }
}

} // namespace zv::reader::drift
