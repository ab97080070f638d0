/*
 * Tests deliveries against the host, run and time filters, and thins a list to the newest of each
 * host. The three selection tests share the name check and differ in the time bounds they apply,
 * since a delivery's time may still move earlier while records come in.
 */
#include "reader/source/Selection.h"

#include <algorithm>
#include <map>
#include <utility>

#include "reader/common/Shown.h"

namespace zv::reader {

namespace {

bool anyOf(const std::vector<std::string>& wanted, const auto& matches) {
    return wanted.empty() || std::any_of(wanted.begin(), wanted.end(), matches);
}

bool byName(const SourceOptions& o, const DeliverySummary& d) {
    return hostWanted(o, d.hostname) && runWanted(o, d.runId);
}

} // namespace

std::int64_t timeOf(const DeliverySummary& d) {
    // Clamped before the cast: a larger unsigned time would turn negative and look like the
    // earliest.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(d.time(), INT64_MAX));
}

bool hostWanted(const SourceOptions& o, const std::string& hostname) {
    return anyOf(o.hosts, [&](const std::string& h) { return h == hostname || h == safeHostName(hostname); });
}

bool runWanted(const SourceOptions& o, const std::string& runId) {
    return anyOf(o.runIds, [&](const std::string& id) { return id == runId; });
}

bool selected(const SourceOptions& o, const DeliverySummary& d) {
    return byName(o, d) && (!o.since || timeOf(d) >= *o.since) && (!o.until || timeOf(d) <= *o.until);
}

bool maySelect(const SourceOptions& o, const DeliverySummary& d) {
    return byName(o, d) && (!o.since || timeOf(d) >= *o.since);
}

bool surelySelected(const SourceOptions& o, const DeliverySummary& d) {
    // A --since bound met now may be missed later, so its mere presence rules out certainty.
    return byName(o, d) && !o.since && (!o.until || timeOf(d) <= *o.until);
}

std::vector<DeliverySummary> latestOfEachHost(std::vector<DeliverySummary> all) {
    std::map<std::pair<std::string, std::string>, std::size_t> newest;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].complete())
            continue;
        const auto [at, fresh] = newest.try_emplace({all[i].hostname, all[i].sender.machineId}, i);
        // On equal times the later entry of the list wins.
        if (!fresh && all[i].time() >= all[at->second].time())
            at->second = i;
    }
    // The map runs in host order; the flags bring back the order of the input.
    std::vector<bool> keep(all.size(), false);
    for (const auto& [host, i] : newest)
        keep[i] = true;
    std::vector<DeliverySummary> chosen;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (keep[i])
            chosen.push_back(std::move(all[i]));
    return chosen;
}

} // namespace zv::reader
