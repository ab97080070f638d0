/*
 * Turns a fleet database into one text of metrics and writes it to standard output or over a file.
 * withFleet opens the database and calls metrics with it, which gathers hosts, deliveries and the
 * changes of the last day, in that order. The finished text goes to writeMetrics, whose result is
 * the exit code, so a failed read leaves the old output untouched.
 */
#include "reader/commands/MetricsCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "platform/File.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/commands/FleetSource.h"
#include "reader/report/Figures.h"
#include "reader/report/FleetMetrics.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

// A hidden name beside the target that the textfile collector, which reads
// *.prom only, passes over until it is renamed.
std::string temporaryBeside(const std::string& target) {
    // For "out/fleet.prom" and process 42 this gives "out/.fleet.prom.42.tmp". Staying in the
    // target's folder keeps the later move within one directory, and the process number keeps two
    // runs apart.
    const std::filesystem::path path(target);
    return (path.parent_path() / ("." + path.filename().string() + "." + std::to_string(platform::processId()) +
                                  ".tmp"))
        .string();
}

int writeMetrics(const std::string& text, const std::string& output) {
    if (output.empty()) {
        if (const std::uint32_t error = platform::writeStandardOutput(text)) {
            say("cannot write to standard output (" + errorText(error) + ")");
            return kReadIncomplete;
        }
        return kReadOk;
    }
    const std::string temporary = temporaryBeside(output);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed by hand, since the flush may fail here and the test below must see it.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            say("cannot write " + temporary);
            return kReadIncomplete;
        }
    }
    if (const std::uint32_t error = platform::moveFileReplace(fromSystemBytes(temporary), fromSystemBytes(output))) {
        platform::deleteFile(fromSystemBytes(temporary));
        say("cannot replace " + output + " (" + errorText(error) + ")");
        return kReadIncomplete;
    }
    return kReadOk;
}

template <store::FleetReading Fleet>
int metrics(Fleet& fleet, const ReadOptions& o) {
    const std::int64_t now = platform::currentTimeMicroseconds();
    // The rows point into this vector, so it must be sorted before they are built and not change
    // afterwards.
    std::vector<store::FleetHost> hosts;
    store::FleetDeliveries deliveries;
    if (!fleet.hosts(hosts) || !fleet.deliveries(deliveries)) {
        say(fleet.error());
        return kReadSourceFailed;
    }
    std::sort(hosts.begin(), hosts.end(), [](const store::FleetHost& a, const store::FleetHost& b) {
        return a.name != b.name ? a.name < b.name : a.machineId < b.machineId;
    });
    std::vector<report::HostMetrics> rows;
    // From a host's id to its index in rows; an index stays good while rows grows.
    std::unordered_map<std::int64_t, std::size_t> at;
    for (const store::FleetHost& h : hosts) {
        at.emplace(h.hostId, rows.size());
        rows.push_back(report::HostMetrics{&h, 0});
    }
    const std::int64_t dayAgo = now - report::kDay;
    // The three bounds are the same because only sinceDay is used. Several counts for one host add
    // up, and a count for a host that is not in the list is passed over.
    if (!fleet.changeCounts(dayAgo, dayAgo, dayAgo, [&](const store::FleetChangeCount& c) {
            if (const auto found = at.find(c.hostId); found != at.end())
                rows[found->second].changesDay += c.sinceDay;
        })) {
        say(fleet.error());
        return kReadSourceFailed;
    }
    return writeMetrics(report::fleetMetrics(rows, deliveries), o.output);
}

} // namespace

int runMetrics(const ReadOptions& options) {
    return withFleet(options, [&](auto& fleet, const std::string&) { return metrics(fleet, options); });
}

} // namespace zv::reader
