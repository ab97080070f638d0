/*
 * Turns values into single-line text and a list of changes into the readable report. Each stored
 * text is read into its typed form and then shown, with control characters escaped or passed
 * through printable(). render() makes one pass over the changes to sort them into classes and
 * count them, then writes the summary lines, then a section for each class that has no failed
 * query. It relies on the changes of one instance standing next to each other, because both the
 * count of changed instances and the instance headings look only at the change before.
 */
#include "reader/drift/ChangeText.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "reader/common/Shown.h"
#include "reader/drift/HostPair.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader::drift {

namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";

// A control character would break the line or move the cursor.
std::string quoted(std::u16string_view text) {
    std::string out = "\"";
    for (const char c : toUtf8(text)) {
        // Where char is signed, the bytes of a non-ASCII character are negative and would pass for
        // control characters in the test below; as unsigned they are 0x80 or more and are copied
        // as they are.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            // A backslash, an x, two hex digits and the terminator take five of the eight places;
            // byte 0x1B becomes \x1b.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Numbers as numbers, texts (a datetime's among them) quoted.
std::string shown(const values::TypedValue& value) {
    char buffer[32];
    switch (value.kind) {
    case values::ValueKind::Null:
        return "null";
    case values::ValueKind::Integer:
        return std::to_string(value.integer);
    case values::ValueKind::Boolean:
        return value.integer != 0 ? "true" : "false";
    case values::ValueKind::Real: {
        // Without a format or precision, to_chars writes the shortest text that reads back as the
        // same number. On an error the result is an empty string, not part of the buffer.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.real);
        return std::string(buffer, error == std::errc() ? end : buffer);
    }
    case values::ValueKind::Unsigned:
        // An unsigned number is shown from its text rather than from the integer field, and
        // without quotes.
        return printable(toUtf8(value.text));
    case values::ValueKind::DateTime:
    case values::ValueKind::Interval:
    case values::ValueKind::Text:
    case values::ValueKind::Array:
        break;
    }
    return quoted(value.text);
}

std::string element(std::u16string_view type, std::u16string_view text) {
    // The scratch value is kept per thread and overwritten by the next call; shown() returns a
    // string of its own, so no result refers to it.
    thread_local values::TypedValue value;
    values::readScalar(type, text, value);
    return shown(value);
}

// Equal texts need no parsing. Others are read as scalars of the type and compared typed, so a
// mere difference in spelling need not count as a change.
bool sameElement(std::u16string_view type, std::u16string_view a, std::u16string_view b) {
    if (a == b)
        return true;
    values::TypedValue x;
    values::TypedValue y;
    values::readScalar(type, a, x);
    values::readScalar(type, b, y);
    return values::sameValue(type, false, x, type, false, y);
}

std::string pathText(const std::u16string& path) {
    return path.empty() ? std::string("(no path)") : printable(toUtf8(path));
}

// What one class adds up to. A failedIn other than 0 replaces the counts in the summary line and
// suppresses the section of the class.
struct ClassSummary {
    std::string name;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t changedInstances = 0;
    std::size_t changedProperties = 0;
    int failedIn = 0; // 1 old, 2 new
};

// A missing host or time shows as "?", while a missing machine id is left out. The run id is also
// left out where it only repeats the source.
std::string snapshotLine(const char* label, const Snapshot& s, std::size_t idDigits) {
    std::string line = std::string(label) + printable(s.host.empty() ? std::string("?") : s.host);
    if (!s.machineId.empty())
        line += " (" + shortMachineId(s.machineId, idDigits) + ")";
    line += " " + printable(s.time.empty() ? std::string("?") : s.time);
    if (!s.runId.empty() && s.runId != s.source)
        line += " " + printable(s.runId);
    return line + " " + printable(s.source) + "\n";
}

std::string count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what;
}

} // namespace

// A scalar without any text reads as null, but an array without elements reads as [], so an empty
// array and a null stay apart.
std::string valueText(const ParsedProperty& value) {
    if (value.null)
        return "null";
    if (!value.array)
        return value.values.empty() ? std::string("null") : element(value.type, value.values.front());
    std::string out = "[";
    // A size of 1 means that only the bracket has been written, so no comma goes before the first
    // element.
    for (const std::u16string& v : value.values)
        out += (out.size() > 1 ? ", " : "") + element(value.type, v);
    return out + "]";
}

// Builds the whole-value line first and returns it unless both values are arrays and the list of
// differing elements is shorter.
std::vector<std::string> changeLines(const std::u16string& property, const ParsedProperty& before,
                                     const ParsedProperty& after) {
    const std::string name = printable(toUtf8(property));
    std::vector<std::string> whole{name + ": " + valueText(before) + std::string(kArrow) + valueText(after)};
    if (before.null || after.null || !before.array || !after.array)
        return whole;
    std::vector<std::string> each;
    std::size_t eachLength = 0;
    const std::size_t n = std::max(before.values.size(), after.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool inBefore = i < before.values.size();
        const bool inAfter = i < after.values.size();
        // Elements are paired by index alone, so one inserted at the front shifts all that follow.
        // When the types differ, each index is listed, even where the texts agree.
        if (inBefore && inAfter && before.type == after.type &&
            sameElement(after.type, before.values[i], after.values[i]))
            continue;
        each.push_back(name + "[" + std::to_string(i) + "]: " +
                       (inBefore ? element(before.type, before.values[i]) : std::string("(none)")) +
                       std::string(kArrow) + (inAfter ? element(after.type, after.values[i]) : std::string("(none)")));
        // Lengths are in bytes, names and indexes included. For integers in a property P, [1, 2,
        // 3] to [1, 2, 4] takes 26 bytes whole but only 13 as the single line for P[2], so the
        // element form is chosen.
        eachLength += each.back().size();
    }
    // With no differing element there would be nothing to print, so the whole line stands; it also
    // wins a tie in length.
    return !each.empty() && eachLength < whole.front().size() ? each : whole;
}

std::string TextReport::render(const Snapshot& before, const Snapshot& after) const {
    // Both ids are passed together so that the two header lines shorten them to the same number of
    // digits.
    const std::size_t digits = machineIdDigits({before.machineId, after.machineId});
    std::string out = snapshotLine("old: ", before, digits) + snapshotLine("new: ", after, digits);
    if (!oneHost(before, after))
        out += "across hosts: " + hostNamed(before) + std::string(kArrow) + hostNamed(after) + "\n";
    if (changes_.empty())
        return out + "no change\n";

    // Classes in the order they first show, each instance's changes together.
    std::vector<ClassSummary> classes;
    // Maps the upper-cased class name to one index that serves both classes and byClass, which
    // must therefore grow together. The spelling met first is the one shown.
    std::map<std::u16string, std::size_t> classAt;
    std::vector<std::vector<const Change*>> byClass;
    for (const Change& c : changes_) {
        const auto [at, fresh] = classAt.try_emplace(upperAscii(c.className), classes.size());
        if (fresh) {
            classes.push_back(ClassSummary{printable(toUtf8(c.className))});
            byClass.emplace_back();
        }
        // These references are taken only after the push above, since growing the vectors may move
        // their elements.
        ClassSummary& s = classes[at->second];
        std::vector<const Change*>& list = byClass[at->second];
        switch (c.kind) {
        case ChangeKind::Added:
            ++s.added;
            break;
        case ChangeKind::Removed:
            ++s.removed;
            break;
        case ChangeKind::Changed:
            ++s.changedProperties;
            // Counts an instance once for a run of changes with the same path: paths A, A, B make
            // two changed instances and three changed properties.
            if (list.empty() || list.back()->kind != ChangeKind::Changed || list.back()->path != c.path)
                ++s.changedInstances;
            break;
        case ChangeKind::Failed:
            s.failedIn = c.failedIn == Side::Old ? 1 : 2;
            break;
        }
        // The pointer refers into changes_, which this const method does not alter, so it stays
        // good until the report is built.
        list.push_back(&c);
    }
    for (const ClassSummary& s : classes) {
        out += s.name + ":";
        if (s.failedIn != 0)
            out += std::string(" query failed in the ") + (s.failedIn == 1 ? "old" : "new") + " snapshot only";
        else
            out += " " + count(s.added, "added") + ", " + count(s.removed, "removed") + ", " +
                   count(s.changedInstances, "changed") + " (" +
                   count(s.changedProperties, s.changedProperties == 1 ? "property" : "properties") + ")";
        out += "\n";
    }
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (classes[i].failedIn != 0)
            continue;
        out += "\n" + classes[i].name + "\n";
        const Change* previous = nullptr;
        for (const Change* c : byClass[i]) {
            if (c->kind == ChangeKind::Failed)
                continue;
            // An added or removed instance gets a heading each time, even if its path equals the
            // one before, as with instances without a path. Changed properties share the heading
            // of their run.
            if (c->kind != ChangeKind::Changed || previous == nullptr || previous->kind != ChangeKind::Changed ||
                previous->path != c->path) {
                const char mark = c->kind == ChangeKind::Added ? '+' : c->kind == ChangeKind::Removed ? '-' : '~';
                out += std::string("  ") + mark + " " + pathText(c->path) + "\n";
            }
            previous = c;
            if (c->kind == ChangeKind::Changed) {
                for (const std::string& line : changeLines(c->property, c->before, c->after))
                    out += "      " + line + "\n";
                continue;
            }
            for (const ParsedProperty& p : c->values)
                out += "      " + printable(toUtf8(p.name)) + " = " + valueText(p) + "\n";
        }
    }
    return out;
}

} // namespace zv::reader::drift
