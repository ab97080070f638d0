// A host's page: what it is, its free space over time, its changes newest
// first, and its current values class by class.

#include <algorithm>
#include <map>

#include "reader/common/Shown.h"
#include "reader/report/Csv.h"
#include "reader/report/Figures.h"
#include "reader/report/PageFrame.h"
#include "reader/report/Site.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader::report {

namespace {

using store::ChangeKind;
using store::FleetChange;
using store::FleetValue;

// Lets a key name from an object path match a property name that differs only in the case of ASCII
// letters.
bool sameName(std::string_view a, std::string_view b) {
    return equalsIgnoringAsciiCase(fromUtf8(a), fromUtf8(b));
}

// The key names of an object path, in its order:
// namespace:Class.Key="value",Other=3.
std::vector<std::string> keyNames(std::string_view path) {
    // Walks the path once. For root:Disk.Id="a,b",No=3 it returns Id and No; a path without "=" or
    // without a dot before it has no keys and gives an empty list.
    std::vector<std::string> keys;
    const std::size_t equals = path.find('=');
    if (equals == std::string_view::npos)
        return keys;
    // Searching back from the first "=" finds the dot between class and key, so dots in the
    // namespace or in a value do not mislead it.
    const std::size_t dot = path.rfind('.', equals);
    if (dot == std::string_view::npos)
        return keys;
    std::size_t i = dot + 1;
    while (i < path.size()) {
        const std::size_t eq = path.find('=', i);
        if (eq == std::string_view::npos)
            break;
        keys.emplace_back(path.substr(i, eq - i));
        i = eq + 1;
        if (i < path.size() && path[i] == '"') {
            // A quoted value may hold commas and equals signs. A backslash skips the character
            // after it, so an escaped quote does not end the value.
            for (++i; i < path.size() && path[i] != '"'; ++i)
                if (path[i] == '\\')
                    ++i;
            // Steps over the closing quote. With no closing quote, i is now past the end, which
            // the size tests below catch.
            ++i;
        } else {
            while (i < path.size() && path[i] != ',')
                ++i;
        }
        // A comma leads to the next key; anything else ends the list.
        if (i < path.size() && path[i] == ',')
            ++i;
        else
            break;
    }
    return keys;
}

std::string kindText(ChangeKind kind) {
    return kind == ChangeKind::Added ? "added" : kind == ChangeKind::Removed ? "removed" : "changed";
}

std::string timeText(std::int64_t microseconds) {
    return utcTime(static_cast<std::uint64_t>(std::max<std::int64_t>(microseconds, 0)));
}

void facts(Html& h, const SiteFacts& facts, const SiteHost& s) {
    h << "<dl class=\"facts\">";
    // Name and value both go through h.text, so values can be passed here as they are stored.
    const auto fact = [&](std::string_view name, std::string_view value) {
        h << "<dt>";
        h.text(name) << "</dt><dd>";
        h.text(value) << "</dd>";
    };
    fact("Host", s.host.name);
    fact("Machine ID", s.host.machineId.empty() ? std::string("-") : s.host.machineId);
    fact("Operating system", s.host.os);
    fact("Last snapshot (UTC)", timeText(s.host.takenAt));
    fact("Host's time", hostTime(s.host.takenAt, s.host.zoneMinutes));
    fact("Age", ageText(facts.now - s.host.takenAt));
    fact("Run ID", s.host.runId);
    // Written without `fact` because this dd takes a class when the host is stale.
    h << "<dt>State</dt>" << (s.stale ? Markup("<dd class=\"stale\">") : Markup("<dd>"));
    h.text(s.stale ? "stale" : "fresh") << "</dd></dl>\n";
}

void freeSpace(Html& h, SiteFolder& site, const std::string& base, const SiteHost& s, HostDetails& d, bool& ok) {
    // Brings the points of one file system together and into time order. The loop below needs the
    // first and freeSpaceChart the second.
    std::sort(d.space.begin(), d.space.end(), [](const store::FleetSpacePoint& a, const store::FleetSpacePoint& b) {
        return a.name != b.name ? a.name < b.name
                                : a.instanceId != b.instanceId ? a.instanceId < b.instanceId : a.takenAt < b.takenAt;
    });
    h << "<section aria-labelledby=\"space\">\n<h2 id=\"space\">Free space of the file systems</h2>\n";
    // Without points there is no CSV file either, so the link to it must not be written.
    if (d.space.empty()) {
        h << "<p>No file systems.</p>\n</section>\n";
        return;
    }
    csvLink(h, base + "-free-space.csv", "Free space");
    Csv csv;
    csv.field("File system").field("Time (UTC)").field("Available bytes");
    csv.endRow();
    std::size_t n = 0;
    for (std::size_t i = 0; i < d.space.size();) {
        std::size_t j = i;
        std::vector<SpacePoint> points;
        // Takes the run of points with one instance ID, so two file systems of the same name get a
        // chart each. The first test compares an item with itself, so each run has at least one
        // point and the outer loop moves on.
        for (; j < d.space.size() && d.space[j].instanceId == d.space[i].instanceId; ++j) {
            const store::FleetSpacePoint& p = d.space[j];
            csv.field(p.name).field(timeText(p.takenAt)).field(p.availableBytes ? std::to_string(*p.availableBytes) : "");
            csv.endRow();
            // A point without a figure keeps its CSV row with an empty field but is left out of
            // the chart, where the value before it stands until the next.
            if (p.availableBytes)
                points.push_back(SpacePoint{p.takenAt, *p.availableBytes});
        }
        h << "<h3>";
        h.text(d.space[i].name) << "</h3>\n";
        // The counter gives each chart on the page its own id: space-1, space-2. The line runs on
        // to the host's last snapshot.
        freeSpaceChart(h, "space-" + std::to_string(++n), d.space[i].name, points, s.host.takenAt);
        h << "\n";
        i = j;
    }
    h << "</section>\n";
    // Once a write has failed, `ok` stays false and later sections build their HTML but write no
    // more files.
    ok = ok && site.write("hosts/" + base + "-free-space.csv", csv.str());
}

void changes(Html& h, SiteFolder& site, const std::string& base, HostDetails& d, bool& ok) {
    // The fields after the time fix the order of changes from the same snapshot, as std::sort does
    // not keep the order of equal items.
    std::sort(d.changes.begin(), d.changes.end(), [](const FleetChange& a, const FleetChange& b) {
        if (a.takenAt != b.takenAt)
            return a.takenAt > b.takenAt;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.className != b.className)
            return a.className < b.className;
        return a.path != b.path ? a.path < b.path : a.property < b.property;
    });
    static constexpr const char* kColumns[] = {"Time (UTC)", "What", "Class", "Instance", "Property", "Old value",
                                               "New value"};
    h << "<section aria-labelledby=\"changes\">\n<h2 id=\"changes\">Changes, newest first</h2>\n";
    csvLink(h, base + "-changes.csv", "Changes");
    Csv csv;
    h << "<div class=\"wide\"><table id=\"changes-table\">\n<caption>Changes of values and instances</caption>\n"
         "<thead><tr>";
    for (const char* c : kColumns) {
        h << "<th scope=\"col\">";
        h.text(c) << "</th>";
        csv.field(c);
    }
    csv.endRow();
    h << "</tr></thead>\n<tbody>\n";
    for (const FleetChange& c : d.changes) {
        const std::string when = timeText(c.takenAt);
        const std::string what = kindText(c.kind);
        h << "<tr>";
        h.cell(when).cell(what).cell(c.className).cell(c.path).cell(c.property);
        // An added or removed side without a value shows as an empty cell, the same as an empty
        // text.
        h.cell(c.oldValue.value_or("")).cell(c.newValue.value_or("")) << "</tr>\n";
        csv.field(when).field(what).field(c.className).field(c.path).field(c.property);
        csv.field(c.oldValue.value_or("")).field(c.newValue.value_or(""));
        csv.endRow();
    }
    h << "</tbody>\n</table></div>\n</section>\n";
    ok = ok && site.write("hosts/" + base + "-changes.csv", csv.str());
}

// One class's instances as a table, the keys first.
void classTable(Html& h, SiteFolder& site, const std::string& base, const std::string& className,
                const std::vector<const FleetValue*>& values, std::size_t n, bool& ok) {
    // Expects the values of one class with those of an instance side by side, as currentValues
    // sorts them. The columns are the keys in path order, then the other properties by name.
    std::vector<std::string> columns;
    const auto known = [&](std::string_view name) {
        return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return sameName(c, name); });
    };
    // Looks at every path, so a key that only some instances have still gets a column.
    for (const FleetValue* v : values)
        for (const std::string& key : keyNames(v->path))
            if (!known(key))
                columns.push_back(key);
    // Columns before this index are keys; the headers below mark them by it.
    const std::size_t keys = columns.size();
    std::vector<std::string> others;
    // A property that is also a key, in whatever case, keeps its key column and is not listed
    // again.
    for (const FleetValue* v : values)
        if (!known(v->property) &&
            std::none_of(others.begin(), others.end(), [&](const std::string& o) { return o == v->property; }))
            others.push_back(v->property);
    std::sort(others.begin(), others.end());
    columns.insert(columns.end(), others.begin(), others.end());

    // The number keeps the files of two classes apart even if safeName gives both the same text.
    const std::string csvFile = base + "-" + safeName(className, 64) + "-" + std::to_string(n) + ".csv";
    const std::string id = "class-" + std::to_string(n);
    h << "<h3 id=\"";
    h.attribute(id) << "\">";
    h.text(className) << "</h3>\n";
    csvLink(h, csvFile, className);
    h << "<div class=\"wide\"><table aria-labelledby=\"";
    h.attribute(id) << "\">\n<thead><tr>";
    Csv csv;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        h << "<th scope=\"col\">";
        h.text(columns[c]) << (c < keys ? Markup(" (key)</th>") : Markup("</th>"));
        csv.field(c < keys ? columns[c] + " (key)" : columns[c]);
    }
    csv.endRow();
    h << "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < values.size();) {
        // One row per instance. Cells start empty, so a property that the instance lacks or that
        // has no value leaves its cell blank and the columns stay aligned.
        std::vector<std::string> cells(columns.size());
        std::size_t j = i;
        for (; j < values.size() && values[j]->instanceId == values[i]->instanceId; ++j)
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (sameName(columns[c], values[j]->property))
                    cells[c] = values[j]->value.value_or("");
        h << "<tr>";
        for (const std::string& cell : cells) {
            h.cell(cell);
            csv.field(cell);
        }
        h << "</tr>\n";
        csv.endRow();
        i = j;
    }
    h << "</tbody>\n</table></div>\n";
    ok = ok && site.write("hosts/" + csvFile, csv.str());
}

void currentValues(Html& h, SiteFolder& site, const std::string& base, HostDetails& d, bool& ok) {
    // Class comes first because each class becomes one table. The instance ID after the path keeps
    // two instances with equal paths from mixing their properties, which would split their rows.
    std::sort(d.values.begin(), d.values.end(), [](const FleetValue& a, const FleetValue& b) {
        if (a.className != b.className)
            return a.className < b.className;
        if (a.path != b.path)
            return a.path < b.path;
        if (a.instanceId != b.instanceId)
            return a.instanceId < b.instanceId;
        return a.property < b.property;
    });
    h << "<section aria-labelledby=\"values\">\n<h2 id=\"values\">Current values, class by class</h2>\n";
    std::size_t n = 0;
    for (std::size_t i = 0; i < d.values.size();) {
        // Points into d.values, which must not grow or be sorted again while the table is made.
        std::vector<const FleetValue*> ofClass;
        std::size_t j = i;
        for (; j < d.values.size() && d.values[j].className == d.values[i].className; ++j)
            ofClass.push_back(&d.values[j]);
        // Counts from 1, giving the heading ids class-1, class-2 and so on; still 0 below means
        // there were no values.
        classTable(h, site, base, d.values[i].className, ofClass, ++n, ok);
        i = j;
    }
    if (n == 0)
        h << "<p>No values.</p>\n";
    h << "</section>\n";
}

} // namespace

// Sorts the lists in `d` in place, so the caller gets them back in another order. The sections are
// written in the order they have on the page and share `ok`.
bool writeHostPage(SiteFolder& site, const SiteFacts& siteFacts, const SiteHost& s, HostDetails& d) {
    // "hosts/NAME.html": its files are "hosts/NAME-....csv", linked from it as "NAME-....csv".
    const std::string stem = s.page.substr(0, s.page.size() - 5);
    // For hosts/web-1a2b.html the five characters of ".html" go first and then the folder, leaving
    // web-1a2b. The page name must therefore end in ".html".
    const std::string base = stem.substr(stem.rfind('/') + 1);
    Html h;
    beginPage(h, "Host " + s.host.name, "../");
    facts(h, siteFacts, s);
    bool ok = true;
    freeSpace(h, site, base, s, d, ok);
    changes(h, site, base, d, ok);
    currentValues(h, site, base, d, ok);
    endPage(h, siteFacts);
    // The page is written last and only if all its CSV files were, so it does not link to one
    // whose write failed.
    return ok && site.write(s.page, h.str());
}

} // namespace zv::reader::report
