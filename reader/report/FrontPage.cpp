// The front page: the counts, the chart of changes per day and the hosts.

#include <algorithm>
#include <set>

#include "reader/common/Shown.h"
#include "reader/report/Csv.h"
#include "reader/report/Figures.h"
#include "reader/report/PageFrame.h"
#include "reader/report/Site.h"
#include "reader/report/SiteAssets.h"

namespace zv::reader::report {

namespace {

// The result is the one length to which siteHosts cuts the machine IDs for display.
std::size_t idDigits(const std::vector<store::FleetHost>& hosts) {
    std::vector<std::string> ids;
    for (const store::FleetHost& h : hosts)
        ids.push_back(h.machineId);
    return machineIdDigits(std::move(ids));
}

// Writes the HTML table and its CSV in the same pass, so that both show the same figures. A new
// column needs its place in kColumns and in both row writers, in the same order; the CSV ends with
// one column more, the whole machine ID.
void hostsTable(Html& h, Csv& csv, const SiteFacts& facts, const std::vector<SiteHost>& hosts) {
    static constexpr const char* kColumns[] = {"Host",        "Machine ID",          "Operating system",
                                               "Last snapshot (UTC)", "Host's time", "Age",
                                               "State",        "Changes, last day",  "Changes, last week"};
    h << "<div class=\"wide\"><table id=\"hosts\">\n<caption>Hosts, by name</caption>\n<thead><tr>";
    for (const char* c : kColumns) {
        h << "<th scope=\"col\">";
        h.text(c) << "</th>";
        csv.field(c);
    }
    csv.field("Machine ID (whole)");
    csv.endRow();
    h << "</tr></thead>\n<tbody>\n";
    for (const SiteHost& s : hosts) {
        // A negative time would turn into a huge unsigned number in the cast, so it is raised to 0
        // first.
        const std::string taken = utcTime(static_cast<std::uint64_t>(std::max<std::int64_t>(s.host.takenAt, 0)));
        const std::string local = hostTime(s.host.takenAt, s.host.zoneMinutes);
        const std::string age = ageText(facts.now - s.host.takenAt);
        // The word goes into the CSV too, where the cell's class is lost; a host that is not stale
        // has an empty field.
        const std::string state = s.stale ? "stale" : "";
        h << "<tr><th scope=\"row\">";
        h.link(s.page, s.host.name) << "</th>";
        h.cell(s.shortId).cell(s.host.os).cell(taken).cell(local).cell(age);
        h << (s.stale ? Markup("<td class=\"stale\">") : Markup("<td>"));
        h.text(state) << "</td><td class=\"number\">";
        h.number(s.changesDay) << "</td><td class=\"number\">";
        h.number(s.changesWeek) << "</td></tr>\n";
        csv.field(s.host.name).field(s.shortId).field(s.host.os).field(taken).field(local).field(age).field(state);
        csv.number(s.changesDay).number(s.changesWeek).field(s.host.machineId);
        csv.endRow();
    }
    h << "</tbody>\n</table></div>\n";
}

} // namespace

// Takes the largest unit that divides the time without a rest, so no whole second is rounded away:
// 172800 s is "2 d", 129600 s is "36 h" and 5400 s is "90 min".
std::string staleText(std::int64_t microseconds) {
    const std::int64_t seconds = microseconds / kSecond;
    if (seconds % 86400 == 0)
        return std::to_string(seconds / 86400) + " d";
    if (seconds % 3600 == 0)
        return std::to_string(seconds / 3600) + " h";
    if (seconds % 60 == 0)
        return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds) + " s";
}

std::vector<SiteHost> siteHosts(std::vector<store::FleetHost> hosts, const SiteFacts& facts) {
    // The machine ID settles the order of hosts with the same name, so their order does not hang
    // on the order they came in.
    std::sort(hosts.begin(), hosts.end(), [](const store::FleetHost& a, const store::FleetHost& b) {
        return a.name != b.name ? a.name < b.name : a.machineId < b.machineId;
    });
    // Worked out over all hosts before the loop, which moves them out one by one.
    const std::size_t digits = idDigits(hosts);
    std::vector<SiteHost> out;
    std::set<std::string> pages;
    for (store::FleetHost& h : hosts) {
        SiteHost s;
        s.shortId = h.machineId.empty() ? std::string("-") : safeName(h.machineId.substr(0, digits), digits);
        // A host exactly staleAfter old is not stale yet.
        s.stale = facts.now - h.takenAt > facts.staleAfter;
        const std::string base = "hosts/" + safeHostName(h.name) + "-" + shortMachineId(h.machineId);
        s.page = base + ".html";
        // The insert fails while the name is taken, so a second host with the same base gets
        // base-2.html and a third base-3.html; no two hosts share a page.
        for (int n = 2; !pages.insert(s.page).second; ++n)
            s.page = base + "-" + std::to_string(n) + ".html";
        // Moved last, since the name, ID and time are read from h above.
        s.host = std::move(h);
        out.push_back(std::move(s));
    }
    return out;
}

// Builds the page and both CSV texts in memory and writes files only at the end. The totals are
// sums over the hosts, while the chart takes its own counts from `days`.
bool writeFrontPage(SiteFolder& site, const SiteFacts& facts, const std::vector<SiteHost>& hosts,
                    const std::vector<DayCount>& days) {
    std::int64_t stale = 0;
    std::int64_t day = 0;
    std::int64_t week = 0;
    for (const SiteHost& s : hosts) {
        stale += s.stale ? 1 : 0;
        day += s.changesDay;
        week += s.changesWeek;
    }
    Html h;
    beginPage(h, "Fleet", "");
    h << "<section aria-labelledby=\"summary\">\n<h2 id=\"summary\">Summary</h2>\n<dl class=\"facts\" id=\"counts\">";
    h << "<dt>Hosts</dt><dd id=\"count-hosts\">";
    h.number(static_cast<std::int64_t>(hosts.size())) << "</dd><dt>Stale hosts (no snapshot for more than ";
    h.text(staleText(facts.staleAfter)) << ")</dt><dd id=\"count-stale\">";
    h.number(stale) << "</dd><dt>Changes in the last day</dt><dd id=\"count-day\">";
    h.number(day) << "</dd><dt>Changes in the last week</dt><dd id=\"count-week\">";
    h.number(week) << "</dd></dl>\n<p>A change is a value that changed, or an instance that appeared or was "
                      "removed, between two snapshots of a host.</p>\n</section>\n";

    h << "<section aria-labelledby=\"per-day\">\n<h2 id=\"per-day\">Changes per day (UTC)</h2>\n";
    // The chart draws the days in the order given and names the first and last as its range, so
    // they must come oldest first.
    changesChart(h, "changes-chart", days);
    h << "\n";
    csvLink(h, "changes-per-day.csv", "Changes per day");
    Csv daysCsv;
    daysCsv.field("Day (UTC)").field("Changes");
    daysCsv.endRow();
    for (const DayCount& d : days) {
        daysCsv.field(dayText(d.day)).number(d.count);
        daysCsv.endRow();
    }
    h << "</section>\n";

    h << "<section aria-labelledby=\"hosts-heading\">\n<h2 id=\"hosts-heading\">Hosts</h2>\n";
    csvLink(h, "hosts.csv", "Hosts");
    Csv hostsCsv;
    // Fills the CSV as it writes the table; the link above already names the file that is written
    // at the end.
    hostsTable(h, hostsCsv, facts, hosts);
    h << "</section>\n";
    endPage(h, facts);
    // The chain stops at the first write that fails, so the files after it are not written and the
    // caller gets false.
    return site.write("index.html", h.str()) && site.write("hosts.csv", hostsCsv.str()) &&
           site.write("changes-per-day.csv", daysCsv.str()) && site.write("style.css", kSiteStyle) &&
           site.write("search.js", kSiteSearch);
}

} // namespace zv::reader::report
