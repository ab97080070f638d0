#pragma once
// diff over a database that load wrote, in any store that reads its
// history back (HistoryReading): the snapshots of its history, and between
// two of them what its value and event rows say changed, without any
// document read again. The snapshots are chosen as from a source: each
// host's last two, every two consecutive ones within --since/--until, one
// --run-id against its host's one before it, or two run IDs. Hosts come in
// the order of their names, and each pair's changes in the order of
// ChangeOrder.h, so that every store reports alike. Two hosts are compared
// only when asked: two runs of theirs, or with two --host each one's
// newest snapshot; each side is then the whole of its snapshot.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/drift/Drift.h"
#include "reader/drift/HostPair.h"
#include "reader/drift/IgnoreList.h"
#include "reader/drift/ReportWriter.h"
#include "reader/drift/Snapshot.h"
#include "reader/source/SourceOptions.h"
#include "reader/store/StoreConcepts.h"
#include "reader/store/StoredHistory.h"
#include "text/Utf.h"

namespace zv::reader::drift {

// A stored value in the form a Change holds.
ParsedProperty changeValue(store::StoredProperty stored);

// Whether --host NAME names the host: its name or its shown form.
bool namesHost(const std::string& wanted, const values::HostKey& host);

// The hosts the selection names, in the order of their names.
std::vector<store::StoredHost> wantedHosts(std::vector<store::StoredHost> hosts, const SourceOptions& selection);

// Where a host's history begins: a step from it to a snapshot of the host
// holds every instance that stands in the snapshot, with its values.
store::StoredSnapshot beforeHistory(const store::StoredSnapshot& snapshot);

// An instance of a step as a document gives it; the step's values are
// taken.
void standingInstance(store::HistoryStep::Standing& standing, ParsedInstance& out);

// A snapshot of the history as a report names it.
Snapshot reportedSnapshot(const store::StoredSnapshot& snapshot);

// The changes of a step, reported through `drift` in their order; the
// step's values are taken.
void reportStep(store::HistoryStep& step, Drift& drift, const IgnoreList& ignore);

// The bits of the changes found, or an error code; `shown` names the
// database in messages.
template <store::HistoryReading Store>
class HistoryDiff {
public:
    HistoryDiff(Store& store, std::string shown, const SourceOptions& selection, bool acrossHosts,
                const IgnoreList& ignore, ReportWriter& out)
        : store_(store), shown_(std::move(shown)), o_(selection),
          acrossHosts_(acrossHosts || selection.hosts.size() == 2), ignore_(ignore), out_(out) {}

    int run() {
        std::vector<store::StoredHost> hosts;
        if (!store_.readHosts(hosts))
            return unreadable();
        hosts_ = wantedHosts(std::move(hosts), o_);
        if (o_.runIds.size() == 2)
            return twoRuns();
        if (o_.runIds.size() == 1)
            return oneRun();
        if (o_.hosts.size() == 2)
            return twoHosts();
        return everyHost();
    }

private:
    int unreadable() {
        say(store_.error());
        return kDiffUnreadable;
    }

    // The snapshot of a run of a host wanted: 0, or the error code after
    // saying what is wrong.
    int findRun(const std::string& id, store::StoredSnapshot& found) {
        std::vector<store::StoredSnapshot> runs;
        if (!store_.findRun(fromUtf8(id), runs))
            return unreadable();
        for (const store::StoredHost& host : hosts_)
            for (store::StoredSnapshot& s : runs)
                if (s.hostId == host.hostId) {
                    found = std::move(s);
                    return 0;
                }
        say("no snapshot of run " + id + " in the history of " + shown_);
        return kDiffMissing;
    }

    int twoRuns() {
        store::StoredSnapshot a, b;
        const int codeA = findRun(o_.runIds[0], a);
        const int codeB = findRun(o_.runIds[1], b);
        if (codeA != 0 || codeB != 0)
            return std::max(codeA, codeB);
        if (a.hostId != b.hostId) {
            if (acrossHosts_)
                return compareAcross(a, b);
            say(twoHostsRefused(reportedSnapshot(a), reportedSnapshot(b)));
            return kDiffUsage;
        }
        if (a.place() >= b.place()) {
            say("the history compares two snapshots of a host, the older first");
            return kDiffUsage;
        }
        return compare(a, b);
    }

    // Each --host's newest snapshot (within --since/--until), the first
    // given as the old one; one host named twice is that host alone.
    int twoHosts() {
        const store::StoredHost* named[2] = {};
        for (std::size_t i = 0; i < 2; ++i) {
            std::vector<std::string> machines;
            for (const store::StoredHost& host : hosts_)
                if (namesHost(o_.hosts[i], host.host)) {
                    named[i] = &host;
                    machines.push_back(toUtf8(host.host.machineId));
                }
            if (machines.size() > 1) {
                say(severalHostsNamed(o_.hosts[i], machines));
                return kDiffUsage;
            }
            if (named[i] == nullptr) {
                say("no snapshot of " + printable(o_.hosts[i]) + " in the history of " + shown_);
                return kDiffMissing;
            }
        }
        if (named[0] == named[1])
            return everyHost();
        store::StoredSnapshot newest[2];
        for (std::size_t i = 0; i < 2; ++i) {
            store::SnapshotWindow window;
            window.hostIds = {named[i]->hostId};
            window.since = o_.since;
            window.until = o_.until;
            window.newest = 1;
            std::vector<store::StoredSnapshot> list;
            if (!store_.readSnapshots(window, list))
                return unreadable();
            if (list.empty()) {
                say(printable(toUtf8(named[i]->host.name)) + ": no snapshot in the history" +
                    (o_.since || o_.until ? " between --since and --until" : ""));
                return kDiffMissing;
            }
            newest[i] = std::move(list.back());
        }
        return compareAcross(newest[0], newest[1]);
    }

    int oneRun() {
        store::StoredSnapshot b;
        if (const int code = findRun(o_.runIds[0], b); code != 0)
            return code;
        store::SnapshotWindow window;
        window.hostIds = {b.hostId};
        window.upTo = b.place();
        window.newest = 2;
        std::vector<store::StoredSnapshot> list;
        if (!store_.readSnapshots(window, list))
            return unreadable();
        if (list.size() < 2) {
            say(printable(toUtf8(b.row.host.name)) + " " + toUtf8(b.row.runId) + ": no snapshot of its host before it");
            return kDiffMissing;
        }
        return compare(list[0], list[1]);
    }

    int everyHost() {
        if (hosts_.empty()) {
            say("no snapshots selected in " + shown_);
            return kDiffMissing;
        }
        const bool window = o_.since.has_value() || o_.until.has_value();
        store::SnapshotWindow wanted;
        for (const store::StoredHost& host : hosts_)
            wanted.hostIds.push_back(host.hostId);
        wanted.since = o_.since;
        wanted.until = o_.until;
        wanted.newest = window ? 0 : 2;
        std::vector<store::StoredSnapshot> all;
        if (!store_.readSnapshots(wanted, all))
            return unreadable();
        std::unordered_map<std::int64_t, std::vector<const store::StoredSnapshot*>> byHost;
        for (const store::StoredSnapshot& s : all)
            byHost[s.hostId].push_back(&s);
        int bits = 0;
        int error = 0;
        for (const store::StoredHost& host : hosts_) {
            const std::vector<const store::StoredSnapshot*>& list = byHost[host.hostId];
            if (list.size() < 2) {
                say(printable(toUtf8(host.host.name)) + ": fewer than two snapshots in the history" +
                    (window ? " between --since and --until" : ""));
                error = std::max(error, kDiffMissing);
                continue;
            }
            for (std::size_t i = 0; i + 1 < list.size(); ++i) {
                const int code = compare(*list[i], *list[i + 1]);
                if (code >= kDiffUsage)
                    error = std::max(error, code);
                else
                    bits |= code;
            }
        }
        return error != 0 ? error : bits;
    }

    // The bits of one pair's changes, or an error code.
    int compare(const store::StoredSnapshot& a, const store::StoredSnapshot& b) {
        const Snapshot before = reportedSnapshot(a);
        const Snapshot after = reportedSnapshot(b);
        out_.begin(before, after);
        Drift drift(ignore_, [&](const Change& c) { out_.add(c); });
        drift.setFailed(a.row.failedClasses, b.row.failedClasses);
        if (!store_.readStep(a, b, [&](std::u16string_view className) { return drift.skips(className); }, step_))
            return unreadable();
        reportStep(step_, drift, ignore_);
        drift.finish();
        out_.end();
        return drift.bits();
    }

    // Snapshots of two hosts: the whole of each, the older one held.
    int compareAcross(const store::StoredSnapshot& a, const store::StoredSnapshot& b) {
        const Snapshot before = reportedSnapshot(a);
        const Snapshot after = reportedSnapshot(b);
        out_.begin(before, after);
        Drift drift(ignore_, [&](const Change& c) { out_.add(c); });
        drift.setFailed(a.row.failedClasses, b.row.failedClasses);
        const auto skips = [&](std::u16string_view className) { return drift.skips(className); };
        if (!store_.readStep(beforeHistory(a), a, skips, step_))
            return unreadable();
        for (store::HistoryStep::Standing& s : step_.standing) {
            standingInstance(s, instance_);
            drift.hold(Side::Old, instance_);
        }
        if (!store_.readStep(beforeHistory(b), b, skips, step_))
            return unreadable();
        for (store::HistoryStep::Standing& s : step_.standing) {
            standingInstance(s, instance_);
            drift.compare(instance_);
        }
        drift.finish();
        out_.end();
        return drift.bits();
    }

    Store& store_;
    const std::string shown_;
    const SourceOptions& o_;
    const bool acrossHosts_; // asked, or two hosts named
    const IgnoreList& ignore_;
    ReportWriter& out_;
    std::vector<store::StoredHost> hosts_;
    store::HistoryStep step_;
    ParsedInstance instance_;
};

template <store::HistoryReading Store>
int diffFromHistory(Store& store, const std::string& shown, const SourceOptions& selection, bool acrossHosts,
                    const IgnoreList& ignore, ReportWriter& out) {
    return HistoryDiff<Store>(store, shown, selection, acrossHosts, ignore, out).run();
}

} // namespace zv::reader::drift
