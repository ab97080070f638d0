#include "reader/drift/HistoryDiff.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader::drift {

using values::ValueKind;

// As far as the database keeps the document's text: datetimes and
// intervals keep theirs, numbers are printed, an array's elements are
// those of its JSON.
ParsedProperty changeValue(const store::StoredProperty& stored) {
    ParsedProperty p;
    p.name = stored.property;
    p.type = stored.type;
    p.array = stored.array;
    const values::TypedValue& v = stored.value;
    switch (v.kind) {
    case ValueKind::Null:
        p.null = true;
        break;
    case ValueKind::Integer:
    case ValueKind::Boolean:
        p.values.push_back(equalsIgnoringAsciiCase(p.type, u"boolean") ? std::u16string(v.integer != 0 ? u"true" : u"false")
                                                                      : fromUtf8(std::to_string(v.integer)));
        break;
    case ValueKind::Real: {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.real).ptr;
        p.values.push_back(fromUtf8(std::string_view(buffer, static_cast<std::size_t>(end - buffer))));
        break;
    }
    case ValueKind::DateTime:
    case ValueKind::Interval:
    case ValueKind::Unsigned:
    case ValueKind::Text:
    case ValueKind::Array:
        if (!p.array || !readJsonArray(toUtf8(v.text), p.values)) {
            p.values.clear();
            p.values.push_back(v.text);
        }
        break;
    }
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

// A change with what it is ordered by.
struct Ordered {
    const store::StoredInstance* instance;
    std::u16string_view propertyKey; // empty for an instance added or removed
    Change change;
};

} // namespace

void reportStep(const store::HistoryStep& step, Drift& drift, const IgnoreList& ignore) {
    std::vector<Ordered> changes;
    for (const store::HistoryStep::Standing& s : step.standing) {
        Ordered& o = changes.emplace_back(Ordered{&s.instance, {}, {}});
        Change& c = o.change;
        c.kind = s.inNewer ? ChangeKind::Added : ChangeKind::Removed;
        c.className = s.instance.className;
        c.path = s.instance.path;
        std::vector<const store::StoredProperty*> properties;
        for (const store::StoredProperty& p : s.properties)
            properties.push_back(&p);
        std::sort(properties.begin(), properties.end(),
                  [](const auto* a, const auto* b) { return a->propertyKey < b->propertyKey; });
        for (const store::StoredProperty* stored : properties) {
            ParsedProperty p = changeValue(*stored);
            if (!p.null && !isSystemProperty(p.name))
                c.values.push_back(std::move(p));
        }
    }
    for (const store::HistoryStep::Touched& t : step.touched) {
        const store::StoredInstance& instance = step.instances[t.instance];
        Change c;
        c.kind = ChangeKind::Changed;
        c.className = instance.className;
        c.path = instance.path;
        c.after = changeValue(t.after);
        if (t.before) {
            c.before = changeValue(*t.before);
        } else {
            c.before.null = true;
        }
        c.property = c.after.name.empty() ? c.before.name : c.after.name;
        if (isSystemProperty(c.property) || ignore.ignoresProperty(c.className, c.property) ||
            sameValue(c.before, c.after))
            continue;
        changes.push_back(Ordered{&instance, t.after.propertyKey, std::move(c)});
    }
    std::sort(changes.begin(), changes.end(), [](const Ordered& a, const Ordered& b) {
        return std::tie(a.instance->classKey, a.instance->identity, a.propertyKey) <
               std::tie(b.instance->classKey, b.instance->identity, b.propertyKey);
    });
    for (Ordered& o : changes)
        drift.report(o.change);
}

} // namespace zv::reader::drift
