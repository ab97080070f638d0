/*
 * Compares snapshots two at a time and reports what changed between them. runDiff reads the
 * options, fills the list of what to ignore and then takes one of three ways: a database's
 * history, two documents, or the deliveries of a source. The last two meet in DiffRun::compare,
 * which holds one snapshot and streams the other past it. A comparison's result is one number:
 * below kDiffUsage it is a set of change bits that can be joined with |, from there on it is an
 * error code, which must not be joined that way.
 */
#include "reader/commands/DiffCommand.h"

#include <algorithm>
#include <map>

#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliverySink.h"
#include "reader/source/DeliveryReader.h"
#include "reader/source/DeliveryText.h"
#include "reader/drift/HistoryDiff.h"
#include "reader/drift/HostPair.h"
#include "reader/drift/ReportWriter.h"
#include "reader/commands/DiffOptions.h"
#include "reader/commands/VersionCommand.h"
#include "reader/drift/Drift.h"
#include "reader/drift/SnapshotReader.h"
#include "reader/store/ClickHouseStore.h"
#include "reader/store/ClickHouseUrl.h"
#include "reader/store/SqliteStore.h"
#include "text/Utf.h"

namespace zv::reader {

const std::string_view kDiffHelp =
    "usage: ZvTarnwickRead diff [OPTION...] OLD.xml NEW.xml\n"
    "       ZvTarnwickRead [SOURCE] diff [OPTION...] [--host NAME] [--run-id OLD [--run-id NEW]]\n"
    "                      [--since WHEN] [--until WHEN]\n"
    "Without --run-id: each host's last two complete snapshots, or with --since or\n"
    "--until every two consecutive ones between them; one --run-id: that snapshot\n"
    "against its host's one before it; --host A --host B: A's newest against B's.\n"
    "       ZvTarnwickRead diff (--sqlite FILE | --clickhouse URL) [OPTION...] [--host NAME]\n"
    "                      [--run-id ...] [--since/--until]\n"
    "                      (the history of a database that load wrote)\n"
    "OPTION: --json (one object a change), --all (nothing left out of the shipped\n"
    "        list), --ignore CLASS[.PROPERTY] and --ignore-file FILE (repeatable),\n"
    "        --across-hosts (two snapshots of two hosts compared, else refused)\n"
    "Exit: 0 no change, else the sum of 1 added, 2 removed, 4 changed, 8 a class\n"
    "      failed in one snapshot only; 16 usage, 17 unreadable source,\n"
    "      18 a snapshot missing or incomplete\n";

namespace {

using namespace drift;

// The pieces are kept as the deliveries complete; which two are compared
// is known only once the whole source has been read.
class KeptDeliveries final : public DeliverySink {
public:
    explicit KeptDeliveries(std::vector<KeptDelivery>& kept) : kept_(kept) {}

    void delivery(DeliverySummary& d, DeliveryDocument& document) override {
        d.verdict = std::string(kComplete); // checked when it is read
        // The mark is the place in pieces_. As that vector starts with one empty entry, the first
        // delivery gets 1, and 0 stays free for deliveries that never came here.
        d.output = pieces_.size();
        pieces_.push_back(document.pieces());
    }
    int end(std::vector<DeliverySummary>& chosen) override {
        // A chosen delivery that never passed through delivery() still has mark 0 and so gets the
        // empty pieces. It is kept all the same, so that its verdict can be shown.
        for (DeliverySummary& d : chosen)
            kept_.push_back(KeptDelivery{d, std::move(pieces_[d.output])});
        return kReadOk;
    }

private:
    std::vector<KeptDelivery>& kept_;
    std::vector<std::vector<std::string>> pieces_ = std::vector<std::vector<std::string>>(1); // mark 0 is none
};

// Each host is its name and its machine, its complete snapshots oldest
// first.
using HostLists = std::map<std::pair<std::string, std::string>, std::vector<const KeptDelivery*>>;

// Keeps references to the options, the ignore list and outside, which must outlive it, and one
// report and one Inflater for all its comparisons.
class DiffRun {
public:
    DiffRun(const DiffOptions& options, const IgnoreList& ignore, const ReaderOutside& outside)
        : o_(options), ignore_(ignore), outside_(outside), out_(options.json),
          acrossHosts_(options.acrossHosts || options.source.hosts.size() == 2) {}

    int documents();
    int deliveries();

private:
    // The bits of the changes, or an error code.
    int compare(SnapshotSource before, SnapshotSource after);
    int pairsOfHost(const std::vector<const KeptDelivery*>& complete);
    // Each --host's newest against the other's; -1 when both name one host.
    int twoHosts(const HostLists& hosts);
    int finish(int code) { return out_.finish(code); }
    // Two hosts compared unasked: said, and the usage code.
    bool refused(const SnapshotSource& before, const SnapshotSource& after);

    const DiffOptions& o_;
    const IgnoreList& ignore_;
    const ReaderOutside& outside_;
    ReportWriter out_;
    const bool acrossHosts_; // asked, or two hosts named
    Inflater inflater_;
    int bits_ = 0;
    // The largest error code set aside while the comparisons go on; 0 for none.
    int error_ = 0;
};

// For failed reads only: every result other than Unreadable gives kDiffMissing, so Read itself
// must be handled before.
int codeOf(ReadResult r) {
    return r == ReadResult::Unreadable ? kDiffUnreadable : kDiffMissing;
}

bool DiffRun::refused(const SnapshotSource& before, const SnapshotSource& after) {
    if (acrossHosts_ || oneHost(before.snapshot, after.snapshot))
        return false;
    say(twoHostsRefused(before.snapshot, after.snapshot));
    return true;
}

int DiffRun::compare(SnapshotSource before, SnapshotSource after) {
    // A delivery's host is known before it is read, a document's once it is.
    if (before.hostFromSystem && after.hostFromSystem && refused(before, after))
        return kDiffUsage;
    out_.begin(before.snapshot, after.snapshot);
    Drift drift(ignore_, [&](const Change& c) { out_.add(c); });
    drift.setFailed(before.failedClasses, after.failedClasses);
    // The smaller document is held; the larger one streams past it.
    const Side held = before.size <= after.size ? Side::Old : Side::New;
    // first and second are the order of reading, not of time. With 3 MB before and 5 MB after,
    // held is Old and before is read first; with the sizes swapped, after is. held goes with each
    // instance to drift.hold, as the order of reading no longer tells old from new.
    SnapshotSource& first = held == Side::Old ? before : after;
    SnapshotSource& second = held == Side::Old ? after : before;
    std::string problem;
    const std::u16string_view zlib = outside_.zlibLibrary;
    // All of first is handed over before any of second; a failure here leaves second unread.
    ReadResult r = readSnapshot(first, inflater_, zlib, o_.source.limits, [&](const ParsedInstance& i) { drift.hold(held, i); }, problem);
    if (r == ReadResult::Read)
        r = readSnapshot(second, inflater_, zlib, o_.source.limits, [&](const ParsedInstance& i) { drift.compare(i); }, problem);
    if (r != ReadResult::Read) {
        say(problem);
        return codeOf(r);
    }
    // Where a document is involved its host is known only after reading, so this is the first
    // point at which such a pair can be refused.
    if (refused(before, after))
        return kDiffUsage;
    drift.finish();
    out_.end();
    return drift.bits();
}

int DiffRun::documents() {
    SnapshotSource sides[2];
    for (std::size_t i = 0; i < 2; ++i) {
        std::string problem;
        if (!describeDocument(o_.documents[i], sides[i], problem)) {
            say(problem);
            return kDiffUnreadable;
        }
    }
    return finish(compare(std::move(sides[0]), std::move(sides[1])));
}

std::string shown(const DeliverySummary& d) {
    // A delivery without a run ID is named by its process: with pid 4242 the text ends in "pid
    // 4242".
    return safeHostName(d.hostname) + " " + utcTime(d.time()) + " " + (d.runId.empty() ? "pid " + d.sender.pid : d.runId);
}

int DiffRun::pairsOfHost(const std::vector<const KeptDelivery*>& complete) {
    const bool window = o_.source.since.has_value() || o_.source.until.has_value();
    // This return also guards the code below: size() - 2 is unsigned and would wrap round. The
    // list is empty for a host whose deliveries are all incomplete, so front() is read only after
    // that test.
    if (complete.size() < 2) {
        say(safeHostName(complete.empty() ? std::string() : complete.front()->summary.hostname) +
            ": fewer than two complete snapshots" + (window ? " between --since and --until" : ""));
        return kDiffMissing;
    }
    // Five snapshots without a window give from 3 and one pair, 3 with 4; with a window from is 0
    // and four pairs follow.
    const std::size_t from = window ? 0 : complete.size() - 2;
    int code = 0;
    for (std::size_t i = from; i + 1 < complete.size(); ++i) {
        const int c = compare(describeDelivery(*complete[i]), describeDelivery(*complete[i + 1]));
        // A pair that fails does not stop the others. Its code goes to error_, as joining 17 with
        // a change bit of 4 would give 21, which is neither.
        if (c >= kDiffUsage)
            error_ = std::max(error_, c);
        else
            code |= c;
    }
    return code;
}

int DiffRun::twoHosts(const HostLists& hosts) {
    const HostLists::value_type* named[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& wanted = o_.source.hosts[i];
        std::vector<std::string> machines;
        for (const auto& host : hosts)
            if (wanted == host.first.first || wanted == safeHostName(host.first.first)) {
                // Several entries can match, such as two machines with one name. The last match
                // stays here, but more than one ends in the refusal below.
                named[i] = &host;
                machines.push_back(host.first.second);
            }
        if (machines.size() > 1) {
            say(severalHostsNamed(wanted, machines));
            return kDiffUsage;
        }
        const bool window = o_.source.since.has_value() || o_.source.until.has_value();
        if (named[i] == nullptr || named[i]->second.empty()) {
            say(printable(wanted) + ": no complete snapshot" + (window ? " between --since and --until" : ""));
            return kDiffMissing;
        }
    }
    // Both names can mean one entry, one raw and one in the shown form. -1 is neither bits nor an
    // error; deliveries then goes on as if no two hosts were named.
    if (named[0] == named[1])
        return -1;
    return compare(describeDelivery(*named[0]->second.back()), describeDelivery(*named[1]->second.back()));
}

int DiffRun::deliveries() {
    ReadOptions source = o_.source;
    // One run is compared with the one before it, which the filter would hide.
    if (source.runIds.size() == 1)
        source.runIds.clear();
    // kept must not change after the read: findRun and the host lists hold pointers into it.
    std::vector<KeptDelivery> kept;
    KeptDeliveries sink(kept);
    DeliveryReader reader(source, outside_, sink);
    const int readCode = reader.read();
    if (readCode == kReadSourceFailed && kept.empty())
        return kDiffUnreadable;
    // What was read before the failure is still compared, but error_ keeps the final code from
    // looking like a full success.
    if (readCode == kReadSourceFailed)
        error_ = kDiffUnreadable;

    // Several deliveries can carry one run ID. The last complete one is chosen; when none is
    // complete, the first, so that usable can say what is wrong with it.
    const auto findRun = [&](const std::string& id) -> const KeptDelivery* {
        const KeptDelivery* found = nullptr;
        for (const KeptDelivery& k : kept)
            if (k.summary.runId == id && (found == nullptr || k.summary.complete()))
                found = &k;
        return found;
    };
    const auto usable = [&](const KeptDelivery* k, const std::string& id) {
        if (k == nullptr)
            say("no delivery of run " + id);
        else if (!k->summary.complete())
            say(shown(k->summary) + ": " + k->summary.verdict);
        return k != nullptr && k->summary.complete();
    };

    const std::vector<std::string>& ids = o_.source.runIds;
    if (ids.size() == 2) {
        const KeptDelivery* a = findRun(ids[0]);
        const KeptDelivery* b = findRun(ids[1]);
        // & and not &&, so that both runs are looked at and each says its own problem.
        const bool ok = usable(a, ids[0]) & usable(b, ids[1]);
        if (!ok)
            return finish(std::max(error_, kDiffMissing));
        const int c = compare(describeDelivery(*a), describeDelivery(*b));
        // With change bits of 5 and no read error the code is 5; with a read error of 17 it is 17.
        // An error of the comparison itself comes before the read error.
        return finish(c >= kDiffUsage ? c : std::max(error_, c));
    }

    HostLists hosts;
    std::size_t incomplete = 0;
    for (const KeptDelivery& k : kept) {
        // The entry is made for incomplete deliveries too, so a host that has nothing else is
        // still reported by pairsOfHost.
        auto& list = hosts[{k.summary.hostname, k.summary.sender.machineId}];
        if (k.summary.complete())
            list.push_back(&k);
        else
            ++incomplete;
    }
    if (incomplete > 0)
        say(std::to_string(incomplete) + (incomplete == 1 ? " delivery that is" : " deliveries that are") +
            " not complete passed over");
    if (ids.empty() && o_.source.hosts.size() == 2)
        if (const int c = twoHosts(hosts); c >= 0)
            return finish(c >= kDiffUsage ? c : std::max(error_, c));
    if (ids.size() == 1) {
        const KeptDelivery* k = findRun(ids[0]);
        if (!usable(k, ids[0]))
            return finish(std::max(error_, kDiffMissing));
        const auto& list = hosts[{k->summary.hostname, k->summary.sender.machineId}];
        // usable has made sure that k is complete, so it is in this list and the search by address
        // finds it; at is never end().
        const auto at = std::find(list.begin(), list.end(), k);
        if (at == list.begin()) {
            say(shown(k->summary) + ": no complete snapshot of its host before it");
            return finish(std::max(error_, kDiffMissing));
        }
        const int c = compare(describeDelivery(**(at - 1)), describeDelivery(*k));
        return finish(c >= kDiffUsage ? c : std::max(error_, c));
    }
    if (hosts.empty()) {
        say("no snapshots selected");
        return finish(std::max(error_, kDiffMissing));
    }
    int bits = 0;
    for (const auto& [host, list] : hosts) {
        const int c = pairsOfHost(list);
        if (c >= kDiffUsage)
            error_ = std::max(error_, c);
        else
            bits |= c;
    }
    // One exit code cannot carry both: with bits 5 and error 18 the run ends with 18, though the
    // other hosts were still compared.
    return finish(error_ != 0 ? error_ : bits);
}

// The history of a database that load wrote, opened to read; `shown`
// names it in messages.
template <store::HistoryReading Store>
int diffFromStore(Store& store, const std::string& shown, const DiffOptions& o, const IgnoreList& ignore) {
    ReportWriter out(o.json);
    return out.finish(diffFromHistory(store, shown, o.source, o.acrossHosts, ignore, out));
}

int diffFromSqlite(const DiffOptions& o, const IgnoreList& ignore) {
    store::SqliteStore db;
    if (!db.openToRead(o.sqlite)) {
        say(db.error());
        return kDiffUnreadable;
    }
    return diffFromStore(db, o.sqlite, o, ignore);
}

int diffFromClickHouse(const DiffOptions& o, const IgnoreList& ignore) {
    store::ClickHouseUrl url;
    // A URL that cannot be parsed is a mistake in the command and gives the usage code; a database
    // that does not open gives kDiffUnreadable.
    if (const std::string problem = store::parseClickHouseUrl(o.clickhouse, url); !problem.empty()) {
        say("--clickhouse: " + problem);
        return kDiffUsage;
    }
    store::ClickHouseStore db;
    if (!db.openToRead(url)) {
        say(db.error());
        return kDiffUnreadable;
    }
    return diffFromStore(db, url.shown(), o, ignore);
}

} // namespace

int runDiff(const std::vector<std::string>& arguments, const ReaderOutside& outside) {
    DiffOptions options;
    const std::string problem = parseDiffOptions(arguments, options);
    // parseDiffOptions answers with the words "help" and "version" for these two, so they must be
    // tested before any other text is taken as a problem.
    if (problem == "help") {
        platform::writeStandardOutput(kDiffHelp);
        return 0;
    }
    if (problem == "version")
        return runVersion();
    if (!problem.empty()) {
        say(problem);
        platform::writeConsole(fromUtf8(std::string(kDiffHelp)));
        return kDiffUsage;
    }
    IgnoreList ignore;
    std::string listFile;
    // Names the file through listFile, held by reference: listFile must be set before each addFile
    // call.
    const auto passedOver = [&](std::u16string_view line) {
        say(printable(listFile) + ": \"" + printable(toUtf8(line)) +
            "\" names no CLASS or CLASS.PROPERTY; passed over");
    };
    // --all drops only the shipped list; what --ignore and --ignore-file name still counts. A
    // shipped list that cannot be read is reported and the diff goes on, while a file the user
    // named ends the run.
    if (!options.all) {
        const std::u16string shipped = defaultIgnoreFile();
        listFile = toUtf8(shipped);
        if (const std::uint32_t error = ignore.addFile(shipped, passedOver))
            say("cannot read the list of what changes on every run, " + toUtf8(shipped) + " (" +
                platform::errorText(error) + "); nothing is left out");
    }
    for (const std::string& entry : options.ignore)
        if (!ignore.add(fromUtf8(entry))) {
            say("--ignore takes CLASS or CLASS.PROPERTY, not " + printable(entry));
            return kDiffUsage;
        }
    for (const std::string& file : options.ignoreFiles) {
        listFile = file;
        if (const std::uint32_t error = ignore.addFile(fromSystemBytes(file), passedOver)) {
            say("cannot read " + printable(file) + " (" + platform::errorText(error) + ")");
            return kDiffUsage;
        }
    }
    if (!options.sqlite.empty())
        return diffFromSqlite(options, ignore);
    if (!options.clickhouse.empty())
        return diffFromClickHouse(options, ignore);
    DiffRun run(options, ignore, outside);
    return options.documents.empty() ? run.deliveries() : run.documents();
}

} // namespace zv::reader
