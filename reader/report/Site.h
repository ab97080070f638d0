#pragma once
// The pages of the fleet's report and what they are made of: the front
// page (counts, changes per day, the hosts), a page per host (its current
// values, changes and free space) and the software page, each table also
// as a CSV file beside its page. Page paths are relative to the site's
// folder, with '/' between folders.

#include <cstdint>
#include <string>
#include <vector>

#include "reader/report/Charts.h"
#include "reader/report/SiteFolder.h"
#include "reader/store/FleetReading.h"

namespace zv::reader::report {

// What every page says of when and from where it was written.
struct SiteFacts {
    std::int64_t now = 0;        // microseconds since 1970
    std::int64_t staleAfter = 0; // a host without a snapshot for longer is stale
    std::string source;          // the database, as messages name it
};

struct SiteHost {
    store::FleetHost host;
    std::string page;    // "hosts/NAME.html"
    std::string shortId; // as many digits of the machine id as tell the hosts apart
    bool stale = false;
    std::int64_t changesDay = 0;
    std::int64_t changesWeek = 0;
};

// The hosts sorted by name and machine id, with their pages' names (safe
// names, unique) and short machine ids.
std::vector<SiteHost> siteHosts(std::vector<store::FleetHost> hosts, const SiteFacts& facts);

// "2 d", "36 h", "90 min": the age as --stale takes it.
std::string staleText(std::int64_t microseconds);

// index.html, hosts.csv, changes-per-day.csv; the style sheet and script.
bool writeFrontPage(SiteFolder& site, const SiteFacts& facts, const std::vector<SiteHost>& hosts,
                    const std::vector<DayCount>& days);

// What a host's page shows.
struct HostDetails {
    std::vector<store::FleetValue> values;
    std::vector<store::FleetChange> changes;
    std::vector<store::FleetSpacePoint> space;
};

// The host's page and its CSV files; sorts `details`.
bool writeHostPage(SiteFolder& site, const SiteFacts& facts, const SiteHost& host, HostDetails& details);

// software.html and software.csv; sorts `packages`.
bool writeSoftwarePage(SiteFolder& site, const SiteFacts& facts, const std::vector<SiteHost>& hosts,
                       std::vector<store::FleetPackage>& packages);

} // namespace zv::reader::report
