#include "reader/drift/ChangeJson.h"

#include "reader/common/JsonText.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader::drift {

namespace {

std::string js(std::u16string_view text) {
    return jsonString(toUtf8(text));
}

// Decimal digits, with a sign, within what common JSON tools keep exact.
bool exactInteger(std::u16string_view text) {
    if (!text.empty() && text.front() == u'-')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 16 || (text.size() > 1 && text.front() == u'0'))
        return false;
    std::uint64_t n = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    return n <= (1ull << 53);
}

// The JSON number grammar, which the document's reals mostly follow.
bool jsonNumber(std::u16string_view t) {
    std::size_t i = 0;
    const auto digitsFrom = [&](std::size_t& at) {
        const std::size_t start = at;
        while (at < t.size() && t[at] >= u'0' && t[at] <= u'9')
            ++at;
        return at > start;
    };
    if (i < t.size() && t[i] == u'-')
        ++i;
    const std::size_t intStart = i;
    if (!digitsFrom(i) || (t[intStart] == u'0' && i - intStart > 1))
        return false;
    if (i < t.size() && t[i] == u'.' && !digitsFrom(++i))
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        if (!digitsFrom(i))
            return false;
    }
    return i == t.size();
}

std::string scalar(std::u16string_view type, std::u16string_view text) {
    const std::u16string folded = upperAscii(type);
    if ((folded.starts_with(u"SINT") || folded.starts_with(u"UINT")) && exactInteger(text))
        return toUtf8(text);
    if (folded.starts_with(u"REAL") && jsonNumber(text))
        return toUtf8(text);
    if (folded == u"BOOLEAN" && (text == u"true" || text == u"false"))
        return toUtf8(text);
    return js(text);
}

std::string snapshotFields(const char* prefix, const Snapshot& s) {
    const std::string p = prefix;
    return ",\"" + p + "run_id\":" + (s.runId.empty() ? std::string("null") : jsonString(s.runId)) + ",\"" + p +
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
    if (value.null)
        return "null";
    if (!value.array)
        return value.values.empty() ? std::string("null") : scalar(value.type, value.values.front());
    std::string out = "[";
    for (const std::u16string& v : value.values)
        out += (out.size() > 1 ? "," : "") + scalar(value.type, v);
    return out + "]";
}

std::string changeJson(const Change& c, const Snapshot& before, const Snapshot& after) {
    std::string out = std::string("{\"kind\":\"") + kindName(c.kind) + "\",\"host\":" + jsonString(after.host) +
                      ",\"machine_id\":" + (after.machineId.empty() ? std::string("null") : jsonString(after.machineId)) +
                      ",\"class\":" + js(c.className);
    switch (c.kind) {
    case ChangeKind::Changed:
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
        out += std::string(",\"failed_in\":\"") + (c.failedIn == Side::Old ? "old" : "new") + "\"";
        break;
    }
    return out + snapshotFields("old_", before) + snapshotFields("new_", after) + "}";
}

} // namespace zv::reader::drift
