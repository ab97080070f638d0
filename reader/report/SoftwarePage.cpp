// The software page: every package with its versions, each version with
// the hosts that run it, and a search box that filters the rows.

#include <algorithm>
#include <unordered_map>

#include "reader/report/Csv.h"
#include "reader/report/PageFrame.h"
#include "reader/report/Site.h"

namespace zv::reader::report {

// Sorts the packages so that equal versions are neighbours, then builds the table and the CSV in
// one pass. The table has a row per version, the CSV a row per package and host.
bool writeSoftwarePage(SiteFolder& site, const SiteFacts& facts, const std::vector<SiteHost>& hosts,
                       std::vector<store::FleetPackage>& packages) {
    // Maps a host's id to its index in `hosts`, which serves both as sort rank and to find its
    // page. Packages with unknown hosts must be erased before the sort, because operator[] would
    // give them index 0 and so the first host.
    std::unordered_map<std::int64_t, std::size_t> hostAt;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        hostAt.emplace(hosts[i].host.hostId, i);
    // A package's host that has no page (none should) is left out.
    std::erase_if(packages, [&](const store::FleetPackage& p) { return hostAt.count(p.hostId) == 0; });
    // By name, the newest version first, the hosts in the order of the front page.
    std::sort(packages.begin(), packages.end(), [&](const store::FleetPackage& a, const store::FleetPackage& b) {
        if (a.name != b.name)
            return a.name < b.name;
        if (a.versionKey != b.versionKey)
            return a.versionKey > b.versionKey;
        // Different version texts can share a key. Ordering them by text keeps equal ones
        // together, as the grouping below needs.
        if (a.version != b.version)
            return a.version < b.version;
        return hostAt[a.hostId] < hostAt[b.hostId];
    });

    Html h;
    // The root is empty because software.html lies in the site's own folder; for the same reason
    // the hosts' page paths are used unchanged as links.
    beginPage(h, "Software", "", true);
    h << "<p>Every package of the hosts' latest snapshots, the newest version first, with the hosts that run "
         "it.</p>\n<form id=\"search\" role=\"search\" hidden><label for=\"filter\">Search packages</label>"
         "<input id=\"filter\" type=\"search\" autocomplete=\"off\"> <output id=\"shown\" for=\"filter\" "
         "aria-live=\"polite\"></output></form>\n";
    csvLink(h, "software.csv", "Packages and their hosts");
    h << "<div class=\"wide\"><table id=\"software\">\n<caption>Packages, versions and hosts</caption>\n<thead><tr>"
         "<th scope=\"col\">Package</th><th scope=\"col\">Version</th><th scope=\"col\">Hosts</th>"
         "<th scope=\"col\">Which</th></tr></thead>\n<tbody>\n";
    Csv csv;
    csv.field("Package").field("Version").field("Host").field("Machine ID");
    csv.endRow();
    for (std::size_t i = 0; i < packages.size();) {
        // Finds the end j of the run that starts at i. If rows 0 to 2 are one version on three
        // hosts, j becomes 3, the count cell shows 3 - 0 = 3, and the next run starts at 3.
        std::size_t j = i;
        while (j < packages.size() && packages[j].name == packages[i].name &&
               packages[j].version == packages[i].version && packages[j].versionKey == packages[i].versionKey)
            ++j;
        h << "<tr><th scope=\"row\">";
        h.text(packages[i].name) << "</th>";
        h.cell(packages[i].version) << "<td class=\"number\">";
        h.number(static_cast<std::int64_t>(j - i)) << "</td><td>";
        for (std::size_t k = i; k < j; ++k) {
            const SiteHost& s = hosts[hostAt[packages[k].hostId]];
            if (k > i)
                h << ", ";
            h.link(s.page, s.host.name);
            csv.field(packages[k].name).field(packages[k].version).field(s.host.name).field(s.host.machineId);
            csv.endRow();
        }
        h << "</td></tr>\n";
        i = j;
    }
    h << "</tbody>\n</table></div>\n";
    endPage(h, facts);
    // The CSV is not written when the page fails, so the folder's error still tells of the first
    // failure.
    return site.write("software.html", h.str()) && site.write("software.csv", csv.str());
}

} // namespace zv::reader::report
