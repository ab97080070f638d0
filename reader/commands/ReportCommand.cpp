/*
 * Turns the database's hosts, change counts and packages into a static site. What the front and
 * software pages need is read before the site folder is opened; each host's details are then read
 * and written one host at a time, so only one host's details are held at once. Publishing comes
 * last, after every page is written. A failed read of the fleet ends with kReadSourceFailed, a
 * failed write of the site with kReadIncomplete.
 */
#include "reader/commands/ReportCommand.h"

#include <map>
#include <unordered_map>

#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/commands/FleetSource.h"
#include "reader/common/ProgressLine.h"
#include "reader/report/Figures.h"
#include "reader/report/Site.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using report::kDay;

// The chart's days: the last 30, today (UTC) the last.
constexpr std::int64_t kChartDays = 30;

class Progress {
public:
    explicit Progress(std::size_t total) : total_(total) {}
    void stop() { line_.clear(); }
    void done(std::size_t n) { line_.show("host pages: " + std::to_string(n) + " of " + std::to_string(total_)); }

private:
    std::size_t total_;
    ProgressLine line_;
};

template <store::FleetReading Fleet>
int writeReport(Fleet& fleet, const ReadOptions& o, const std::string& shown) {
    // The clock is read once, so all pages and the day and week limits below count from the same
    // instant.
    report::SiteFacts facts{platform::currentTimeMicroseconds(), o.staleAfter, shown};
    std::vector<store::FleetHost> read;
    if (!fleet.hosts(read)) {
        say(fleet.error());
        return kReadSourceFailed;
    }
    std::vector<report::SiteHost> hosts = report::siteHosts(std::move(read), facts);
    // Holds positions in hosts, so hosts must not be reordered or shrunk from here on.
    std::unordered_map<std::int64_t, std::size_t> hostAt;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        hostAt.emplace(hosts[i].host.hostId, i);

    // Days are whole numbers since the epoch. With today at 20000 the chart runs from 19971 to
    // 20000, and a day without changes keeps its zero entry.
    const std::int64_t today = facts.now / kDay;
    std::vector<report::DayCount> days;
    for (std::int64_t d = today - kChartDays + 1; d <= today; ++d)
        days.push_back(report::DayCount{d, 0});
    // Counts of a host not in the list are dropped, from the chart too. The list of days has no
    // gaps, so a day's distance from the first is its index: 19975 lands at 4. The range check
    // keeps that index valid, for instance when a change is dated after today.
    const auto counted = [&](const store::FleetChangeCount& c) {
        const auto at = hostAt.find(c.hostId);
        if (at == hostAt.end())
            return;
        hosts[at->second].changesDay += c.sinceDay;
        hosts[at->second].changesWeek += c.sinceWeek;
        if (c.day >= days.front().day && c.day <= today)
            days[static_cast<std::size_t>(c.day - days.front().day)].count += c.count;
    };
    std::vector<store::FleetPackage> packages;
    // The chart starts at a UTC midnight, while the day and week sums reach back 24 hours and
    // seven days from now.
    if (!fleet.changeCounts(days.front().day * kDay, facts.now - kDay, facts.now - 7 * kDay, counted) ||
        !fleet.packages([&](const store::FleetPackage& p) { packages.push_back(p); })) {
        say(fleet.error());
        return kReadSourceFailed;
    }

    report::SiteFolder site;
    if (!site.open(o.output)) {
        say(site.error());
        return kReadIncomplete;
    }
    if (!report::writeFrontPage(site, facts, hosts, days) ||
        !report::writeSoftwarePage(site, facts, hosts, packages)) {
        say(site.error());
        return kReadIncomplete;
    }
    Progress progress(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::int64_t id = hosts[i].host.hostId;
        report::HostDetails details;
        if (!fleet.hostValues(id, [&](const store::FleetValue& v) { details.values.push_back(v); }) ||
            !fleet.hostChanges(id, [&](const store::FleetChange& c) { details.changes.push_back(c); }) ||
            !fleet.freeSpace(id, [&](const store::FleetSpacePoint& p) { details.space.push_back(p); })) {
            progress.stop();
            say(fleet.error());
            return kReadSourceFailed;
        }
        if (!report::writeHostPage(site, facts, hosts[i], details)) {
            progress.stop();
            say(site.error());
            return kReadIncomplete;
        }
        progress.done(i + 1);
    }
    progress.stop();
    // Every failure above returns before this call, so a partly written site is not published.
    if (!site.publish()) {
        say(site.error());
        return kReadIncomplete;
    }
    say("the report of " + std::to_string(hosts.size()) + (hosts.size() == 1 ? " host" : " hosts") +
        " written into " + o.output + " (" + report::bytesText(static_cast<std::int64_t>(site.bytesWritten())) +
        ")");
    return kReadOk;
}

} // namespace

int runReport(const ReadOptions& options) {
    return withFleet(options, [&](auto& fleet, const std::string& shown) { return writeReport(fleet, options, shown); });
}

} // namespace zv::reader
