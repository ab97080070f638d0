/*
 * Writes one change between two snapshots as a single JSON object. The kind, the new snapshot's
 * host and machine ID and the class come first, then the fields that the kind calls for, then the
 * run, time and source of both snapshots. Each later piece brings its own leading comma, so pieces
 * can be left out without breaking the object.
 */
#include "reader/drift/ChangeJson.h"

#include "reader/common/JsonText.h"
#include "reader/drift/HostPair.h"
#include "text/Utf.h"

namespace zv::reader::drift {

namespace {

std::string js(std::u16string_view text) {
    return jsonString(toUtf8(text));
}

std::string machineJson(const Snapshot& s) {
    // A missing machine ID is written as null, which a consumer can tell from an empty text.
    return s.machineId.empty() ? std::string("null") : jsonString(s.machineId);
}

// Across hosts the old snapshot names its own; "host" is the new one's.
std::string snapshotFields(const char* prefix, const Snapshot& s, bool withHost) {
    const std::string p = prefix;
    // The prefix goes into each field name: "old_" gives old_host and old_machine_id.
    const std::string host =
        withHost ? ",\"" + p + "host\":" + jsonString(s.host) + ",\"" + p + "machine_id\":" + machineJson(s) : "";
    return host + ",\"" + p + "run_id\":" + (s.runId.empty() ? std::string("null") : jsonString(s.runId)) + ",\"" + p +
           "time\":" + jsonString(s.time) + ",\"" + p + "source\":" + jsonString(s.source);
}

const char* kindName(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Added:
        return "added";
    case ChangeKind::Removed:
        return "removed";
    case ChangeKind::Changed:
        return "changed";
    case ChangeKind::Failed:
        return "failed";
    }
    return "";
}

} // namespace

std::string jsonValue(const ParsedProperty& value) {
    // One per thread, reused from call to call, so threads do not share it. It is filled anew
    // before it is written out.
    thread_local values::TypedValue typed;
    values::readTypedValue(value, typed);
    std::string out;
    values::appendJsonValue(out, typed);
    return out;
}

std::string changeJson(const Change& c, const Snapshot& before, const Snapshot& after) {
    std::string out = std::string("{\"kind\":\"") + kindName(c.kind) + "\",\"host\":" + jsonString(after.host) +
                      ",\"machine_id\":" + machineJson(after) +
                      ",\"class\":" + js(c.className);
    switch (c.kind) {
    case ChangeKind::Changed:
        // When the new value is null, the type shown is that of the old one.
        out += ",\"path\":" + js(c.path) + ",\"property\":" + js(c.property) +
               ",\"type\":" + js(c.after.null ? c.before.type : c.after.type) + ",\"old\":" + jsonValue(c.before) +
               ",\"new\":" + jsonValue(c.after);
        break;
    case ChangeKind::Added:
    case ChangeKind::Removed: {
        out += ",\"path\":" + js(c.path) + ",\"values\":{";
        bool first = true;
        for (const ParsedProperty& p : c.values) {
            out += (first ? "" : ",") + js(p.name) + ":" + jsonValue(p);
            first = false;
        }
        out += "}";
        break;
    }
    case ChangeKind::Failed:
        // For a failed class only the side is told; neither path nor values are written.
        out += std::string(",\"failed_in\":\"") + (c.failedIn == Side::Old ? "old" : "new") + "\"";
        break;
    }
    // The new snapshot never repeats its host here, as "host" and "machine_id" at the head are
    // already its own.
    const bool twoHosts = !oneHost(before, after);
    return out + snapshotFields("old_", before, twoHosts) + snapshotFields("new_", after, false) + "}";
}

} // namespace zv::reader::drift
