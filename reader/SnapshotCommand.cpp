/*
 * Writes snapshots as rows to standard output or loads them into SQLite, and prints version keys.
 * A snapshot comes either from a document file or from a journal delivery; both paths build a
 * SnapshotRow and a Producer that feeds a parser, and hand them to the one SnapshotTarget. The
 * target must be opened first, takes the snapshots one by one and is finished last. For deliveries
 * it also gathers records still waiting for the rest, which are saved together with the reading
 * cursors at the end.
 */
#include "reader/SnapshotCommand.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/DocumentParser.h"
#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/DeliveryHooks.h"
#include "reader/ReadRun.h"
#include "reader/Report.h"
#include "reader/load/History.h"
#include "reader/load/InstancePipe.h"
#include "reader/load/PendingEntry.h"
#include "reader/load/SqliteStore.h"
#include "reader/rows/RowsOutput.h"
#include "reader/rows/TypedValue.h"
#include "reader/rows/VersionKey.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using document::DocumentParser;
using document::ParsedInstance;
using load::SnapshotRow;

constexpr std::size_t kDocumentChunk = 1 << 20;
constexpr std::u16string_view kComputerSystem = u"ZVX_ComputerSystem";

void say(const std::string& line) {
    platform::writeConsole(fromUtf8("ZvTarnwickRead: " + line + "\n"));
}

// Feeds a parser with a snapshot's document; false when the source failed
// (it says why) or the parser stopped.
using Producer = std::function<bool(DocumentParser& parser)>;

std::u16string wideBytes(const std::string& bytes) {
    return fromUtf8(bytes);
}

// The counts come from the delivery's own figures, so loadOf need not put in those it counts
// itself.
SnapshotRow deliveryRow(const DeliverySummary& d, const std::string& source) {
    SnapshotRow row;
    row.host.name = wideBytes(d.hostname);
    row.host.machineId = wideBytes(d.sender.machineId);
    // A delivery of a tool too old to name its run is told by its sender
    // and time, which a repeated load finds the same.
    row.runId = wideBytes(d.runId.empty() ? "pid-" + d.sender.pid + "-" + std::to_string(d.time()) : d.runId);
    // Clamped because takenAt is signed: a larger time would turn negative and fall before 1970.
    row.takenAt = static_cast<std::int64_t>(std::min<std::uint64_t>(d.time(), INT64_MAX));
    row.queries = d.figures.queries;
    row.instances = d.figures.instances;
    row.properties = d.figures.properties;
    for (const std::string& c : d.figures.failedClasses)
        row.failedClasses.push_back(wideBytes(c));
    row.source = wideBytes(source);
    return row;
}

// "ZvTarnwick-yyyymmdd-hhmmss.xml", or "...-N.xml" of a run in the same
// second: the local time it names, as microseconds since 1970.
bool documentTime(const std::string& fileName, std::int64_t& microseconds) {
    const std::string_view name(fileName);
    constexpr std::string_view kPrefix = "ZvTarnwick-";
    if (!name.starts_with(kPrefix) || !name.ends_with(".xml") || name.size() < kPrefix.size() + 15 + 4)
        return false;
    // "ZvTarnwick-20240309-140509-2.xml" gives the stamp "20240309-140509" and the rest "-2". The
    // size test above keeps these lengths from wrapping below zero.
    const std::string_view stamp = name.substr(kPrefix.size(), 15);
    const std::string_view rest = name.substr(kPrefix.size() + 15, name.size() - kPrefix.size() - 15 - 4);
    if (stamp[8] != '-')
        return false;
    // A lone '-' is refused: at least one digit must follow it.
    if (!rest.empty()) {
        if (rest.size() < 2 || rest[0] != '-')
            return false;
        for (const char c : rest.substr(1))
            if (c < '0' || c > '9')
                return false;
    }
    int numbers[6] = {};
    // The offsets step over the dash at 8, so the stamp above gives 2024, 3, 9, 14, 5 and 9.
    const std::size_t at[6] = {0, 4, 6, 9, 11, 13};
    const std::size_t width[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        for (std::size_t k = at[i]; k < at[i] + width[i]; ++k) {
            if (stamp[k] < '0' || stamp[k] > '9')
                return false;
            numbers[i] = numbers[i] * 10 + (stamp[k] - '0');
        }
    platform::LocalTime t{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], 0};
    std::int64_t seconds = 0;
    // Second 60 is let through for a leap second. Day 31 of a short month passes the range tests
    // too and is left to localTimeToSeconds.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60 ||
        !platform::localTimeToSeconds(t, seconds))
        return false;
    microseconds = seconds * 1000000;
    return true;
}

// On false, `problem` holds the reason. A caller whose own sink stopped the parser must ask
// stoppedBySink, since the text is then not about the file.
bool feedFile(const std::string& path, DocumentParser& parser, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path;
        return false;
    }
    // On the heap, as a mebibyte is much for a thread's stack.
    const std::unique_ptr<char[]> buffer(new char[kDocumentChunk]);
    while (in) {
        in.read(buffer.get(), kDocumentChunk);
        // The last read usually comes up short and sets the fail bit although it brought bytes, so
        // the count decides, not the stream's state.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && !parser.feed(std::string_view(buffer.get(), got)))
            break;
    }
    // Only the bad bit means a read error; the end of the file sets the others.
    if (in.bad()) {
        problem = "cannot read " + path;
        return false;
    }
    if (!parser.error().empty() || !parser.finish()) {
        problem = path + ": " + parser.error();
        return false;
    }
    return true;
}

// The host of a document that does not come with one: its computer system
// instance, else the server its instances name.
void documentHost(const std::string& path, std::u16string& host, std::u16string& machineId) {
    std::u16string server;
    // Returning false at the computer system instance stops the parser, so the rest of a large
    // document is not read. Until then the first server name found is remembered as the fallback.
    DocumentParser parser([&](const ParsedInstance& instance) {
        if (server.empty())
            server = instance.server;
        if (!equalsIgnoringAsciiCase(instance.className, kComputerSystem))
            return true;
        // These point into the instance and hold only during this call. The two lists are paired
        // after the loop because their properties may come in either order.
        const std::vector<std::u16string>* info = nullptr;
        const std::vector<std::u16string>* descriptions = nullptr;
        for (const document::ParsedProperty& p : instance.properties) {
            if (p.null)
                continue;
            if (equalsIgnoringAsciiCase(p.name, u"Name") && !p.values.empty() && host.empty())
                host = p.values.front();
            else if (equalsIgnoringAsciiCase(p.name, u"OtherIdentifyingInfo"))
                info = &p.values;
            else if (equalsIgnoringAsciiCase(p.name, u"IdentifyingDescriptions"))
                descriptions = &p.values;
        }
        // Entries at the same index belong together: descriptions {"serial", "machine-id"} with
        // info {"A7", "c0de"} give "c0de". The shorter list sets the bound, and of several matches
        // the last one stays.
        if (info != nullptr && descriptions != nullptr && machineId.empty())
            for (std::size_t i = 0; i < descriptions->size() && i < info->size(); ++i)
                if ((*descriptions)[i] == u"machine-id")
                    machineId = (*info)[i];
        return false;
    });
    // A failure is not reported here. The caller sees an empty host, or meets the fault again when
    // it reads the file for its rows.
    std::string ignored;
    feedFile(path, parser, ignored);
    if (host.empty())
        host = server;
}

// What is done with each snapshot: its rows written, or loaded.
class SnapshotTarget {
public:
    // The options are kept by reference and must outlive the target.
    explicit SnapshotTarget(const ReadOptions& o) : o_(o) {}

    // Rows needs no database, so `pipe_` stays null for it; a load must not call snapshot before
    // this has succeeded.
    bool open() {
        if (o_.command == Command::Rows)
            return true;
        if (!o_.clickhouse.empty()) {
            say("--clickhouse: this build loads into SQLite only");
            return false;
        }
        if (!store_.open(o_.sqlite)) {
            say(store_.error());
            return false;
        }
        // The pipe hands instances to `history_` from its own thread, which is why loadOf drains
        // it before it finishes or abandons a snapshot.
        pipe_ = std::make_unique<load::InstancePipe>(
            [this](const ParsedInstance& instance) { return history_.instance(instance); });
        return true;
    }

    // One snapshot; `check` tells beforehand whether its document is whole
    // (rows writes nothing of one that is not), `produce` feeds it.
    // `delivery` names its pending records, empty for a document.
    bool snapshot(SnapshotRow& row, const std::function<bool()>& check, const Producer& produce,
                  const std::string& delivery) {
        // Rows once written to standard output cannot be taken back, so that path checks first. A
        // load can abandon what it has begun and thus reads the document only once.
        if (o_.command == Command::Rows)
            return rowsOf(row, check, produce);
        return loadOf(row, produce, delivery);
    }

    // Records of deliveries not complete, kept until they are.
    void keepPending(const std::string& delivery, const std::string& digest, std::string entry) {
        // Kept in memory only, until saveProgress writes them.
        if (o_.command == Command::Load && done_.count(delivery) == 0)
            pending_[delivery].emplace_back(digest, std::move(entry));
    }
    // A later copy of one of its records is no delivery to wait for.
    void donePending(const std::string& delivery) {
        pending_.erase(delivery);
        done_.insert(delivery);
    }

    load::SqliteStore& store() { return store_; }
    bool loading() const { return o_.command == Command::Load; }

    // Cursors and the records still pending, together.
    bool saveProgress(const std::map<std::string, std::string>& cursors) {
        if (!loading())
            return true;
        // One transaction for both: a cursor saved without its pending records would make the next
        // load start behind them and lose them for good. After the first failure the remaining
        // writes are skipped.
        bool ok = store_.beginTransaction();
        for (const auto& [file, cursor] : cursors)
            ok = ok && store_.writeCursor(file, cursor);
        for (const auto& [delivery, records] : pending_)
            for (const auto& [digest, entry] : records)
                ok = ok && store_.addPending(delivery, digest, entry);
        ok = ok && store_.commitTransaction();
        if (!ok) {
            say(store_.error());
            store_.rollbackSnapshot();
        }
        return ok;
    }

    int finish() {
        // Ends the progress line first, so that the messages below start on a line of their own.
        progress(true);
        if (o_.command == Command::Rows) {
            // Rows may still be waiting in the buffer, so a write error can show up as late as
            // this.
            if (const std::uint32_t error = rows_.flush()) {
                say("cannot write standard output (" + platform::errorText(error) + ")");
                return kReadIncomplete;
            }
            return failed_ ? kReadIncomplete : kReadOk;
        }
        say(std::to_string(loaded_) + (loaded_ == 1 ? " snapshot" : " snapshots") + " loaded into " + o_.sqlite +
            (already_ > 0 ? ", " + std::to_string(already_) + " there already" : ""));
        return failed_ ? kReadIncomplete : kReadOk;
    }

private:
    bool rowsOf(const SnapshotRow& row, const std::function<bool()>& check, const Producer& produce) {
        // A delivery that is not whole returns false without setting `failed_`: it is left out of
        // the rows but does not change the exit code.
        if (check && !check())
            return false;
        rows_.begin({row.host.name, row.host.machineId, row.runId, row.takenAt});
        DocumentParser parser([&](const ParsedInstance& instance) {
            rows_.instance(instance);
            return true;
        });
        // By now some rows may be out already, so this failure does count.
        if (!produce(parser)) {
            failed_ = true;
            return false;
        }
        return true;
    }

    bool loadOf(SnapshotRow& row, const Producer& produce, const std::string& delivery) {
        // A snapshot already there returns true, so its delivery is marked done like one loaded
        // now and its records are not kept as pending.
        switch (history_.begin(row)) {
        case load::BeginResult::Failed:
            say(store_.error());
            failed_ = true;
            return false;
        case load::BeginResult::AlreadyLoaded:
            ++already_;
            return true;
        case load::BeginResult::Loading:
            break;
        }
        std::int64_t instances = 0;
        std::int64_t properties = 0;
        pipe_->begin();
        DocumentParser parser([&](const ParsedInstance& instance) {
            ++instances;
            properties += static_cast<std::int64_t>(instance.properties.size());
            // A false from push stops the parser, which then reports that its sink stopped it.
            return pipe_->push(instance);
        });
        const bool whole = produce(parser);
        // Needed even when the document was not whole, because instances pushed before the break
        // may still be under way. A store error takes precedence over the producer's result.
        if (!pipe_->drain()) {
            say(store_.error());
            failed_ = true;
            return false;
        }
        // No `failed_` here: an incomplete delivery is only listed, and runDocuments sets its own
        // code for a document.
        if (!whole) {
            history_.abandon();
            return false;
        }
        // A negative count means that the row brought no figures, as a bare document does not;
        // those counted while parsing take their place before finish.
        if (row.instances < 0) {
            history_.row().instances = instances;
            history_.row().properties = properties;
        }
        // The pending records go before finish is called, and a failure of either step abandons
        // the snapshot. An empty key means that there are none to drop.
        if ((!delivery.empty() && !store_.dropPending(delivery)) || !history_.finish()) {
            say(store_.error());
            history_.abandon();
            failed_ = true;
            return false;
        }
        ++loaded_;
        progress(false);
        return true;
    }

    // Shown only for a load with a terminal on standard error, so that logs and pipes get no
    // carriage returns.
    void progress(bool last) {
        if (!loading() || !platform::standardErrorIsTerminal())
            return;
        if (last) {
            if (progressShown_)
                platform::writeConsole(u"\n");
            return;
        }
        progressShown_ = true;
        // The carriage return rewrites the same line. The count never falls, so no end of a longer
        // text is left over.
        platform::writeConsole(fromUtf8("\r" + std::to_string(loaded_) + " snapshots loaded"));
    }

    const ReadOptions& o_;
    rows::RowsOutput rows_;
    load::SqliteStore store_;
    load::History<load::SqliteStore> history_{store_};
    // Declared after what it loads into: its thread ends first.
    std::unique_ptr<load::InstancePipe> pipe_;
    // By delivery key, pairs of a record's digest text and its exported entry.
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> pending_;
    // Keys of finished deliveries; keepPending turns away later copies of their records.
    std::unordered_set<std::string> done_;
    std::size_t loaded_ = 0;
    std::size_t already_ = 0;
    // Set by faults of the store or of output already begun, and turns the exit code into
    // kReadIncomplete.
    bool failed_ = false;
    bool progressShown_ = false;
};

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A document that cannot be used is reported and passed over; the others are still read, and the
// code remembers the failure.
int runDocuments(const ReadOptions& o, SnapshotTarget& target) {
    int code = kReadOk;
    for (const std::string& path : o.documents) {
        SnapshotRow row;
        const std::string name = baseName(path);
        if (!documentTime(name, row.takenAt)) {
            say(path + ": the name does not tell the time (ZvTarnwick-yyyymmdd-hhmmss.xml); not read");
            code = kReadIncomplete;
            continue;
        }
        // Both bounds are inclusive, and a document outside them is no failure.
        if ((o.since && row.takenAt < *o.since) || (o.until && row.takenAt > *o.until))
            continue;
        row.host.name = o.hosts.empty() ? u"" : fromSystemBytes(o.hosts.front());
        row.host.machineId = fromSystemBytes(o.machineId);
        // What the options name wins. The document is read ahead only when one of the two is
        // missing, at the cost of a second pass.
        if (row.host.name.empty() || row.host.machineId.empty()) {
            std::u16string host;
            std::u16string machineId;
            documentHost(path, host, machineId);
            if (row.host.name.empty())
                row.host.name = host;
            if (row.host.machineId.empty())
                row.host.machineId = machineId;
        }
        if (row.host.name.empty()) {
            say(path + ": the document does not name its host; name it with --host");
            code = kReadIncomplete;
            continue;
        }
        // The bare file name serves as the run ID, so it stays the same when the document is moved
        // to another directory.
        row.runId = fromSystemBytes(name);
        row.source = fromSystemBytes(path);
        std::string problem;
        const Producer produce = [&](DocumentParser& parser) {
            if (feedFile(path, parser, problem))
                return true;
            // When the sink stopped the parser the fault lies with the store, and loadOf says it.
            if (!parser.stoppedBySink())
                say(problem);
            return false;
        };
        // An empty check, as a file has no record count to test beforehand, and an empty key, as
        // it has no pending records.
        if (!target.snapshot(row, {}, produce, {}))
            code = kReadIncomplete;
    }
    // The higher code wins, so kReadIncomplete from the loop outlasts a kReadOk from finish.
    return std::max(code, target.finish());
}

int runDeliveries(const ReadOptions& o, SnapshotTarget& target) {
    const std::string source = o.source == SourceKind::Directory ? o.directory
                               : o.source == SourceKind::Files   ? (o.files.size() == 1 ? o.files.front() : "files")
                               : o.source == SourceKind::Stream  ? "-"
                                                                 : "journal";
    // Cursors keep a load from reading again what it has read; a filtered
    // load reads only some of it, so it neither takes nor leaves them.
    const bool onwards = target.loading() && o.hosts.empty() && o.runIds.empty() && !o.since && !o.until;
    // The last cursor reached in each file, held here until the end: a run that breaks off leaves
    // the stored ones as they were and its entries are read again.
    std::map<std::string, std::string> cursors;
    DeliveryHooks hooks;
    hooks.delivery = [&](DeliverySummary& d, const DeliveryHooks::Inflate& inflate) {
        SnapshotRow row = deliveryRow(d, source);
        const Inflater::Output nowhere = [](std::string_view) { return true; };
        // Inflates once into nothing, then asks for completeness; rows thus inflates a delivery
        // twice.
        const std::function<bool()> check = [&] { return inflate(nowhere) && d.complete(); };
        const Producer produce = [&](DocumentParser& parser) {
            const bool whole = inflate([&](std::string_view chunk) { return parser.feed(chunk); });
            // Tested before `whole`, because a parser error also ends the inflating and would
            // otherwise hide its reason. A stop by the sink is left out: it is no fault of the
            // document.
            if (!parser.error().empty() && !parser.stoppedBySink()) {
                d.verdict = "not a document: " + parser.error();
                return false;
            }
            // The verdict is left as it stands, since the delivery itself is at fault and not its
            // document.
            if (!whole || !d.complete())
                return false;
            if (!parser.finish()) {
                d.verdict = "not a document: " + parser.error();
                return false;
            }
            return true;
        };
        // On failure the key is not marked done, so its records can still be kept for a later
        // load.
        if (target.snapshot(row, check, produce, d.key))
            target.donePending(d.key);
    };
    hooks.record = [&](const SourceEntry& entry, const DeliveryRecord& record) {
        // Number and digest together, so that two records with the same number but different
        // contents are both kept.
        target.keepPending(record.key, std::to_string(record.number) + ":" + std::to_string(record.digest),
                           load::exportEntry(entry));
    };
    // Otherwise these hooks stay unset, and stored cursors and pending records play no part.
    if (onwards) {
        hooks.earlier = [&](const std::function<void(const SourceEntry&)>& take) {
            // Records saved by earlier loads are turned back into entries, so they can complete a
            // delivery whose remaining records arrive now.
            target.store().readPending([&](std::string_view bytes) { load::readExportedEntries(bytes, take); });
        };
        hooks.start = [&](const std::string& file) {
            std::string cursor;
            target.store().readCursor(file, cursor);
            return cursor;
        };
        hooks.reached = [&](const std::string& file, const std::string& cursor) { cursors[file] = cursor; };
    }
    hooks.end = [&](const std::vector<DeliverySummary>& chosen) {
        // What is not loaded now is said as list says it; an hourly load must
        // not fail for ever on a delivery still arriving.
        for (const DeliverySummary& d : chosen)
            if (!d.complete())
                platform::writeConsole(fromUtf8(listLine(d) + "\n"));
        // Saved only now, when it is settled which deliveries are still waiting. If it fails, the
        // closing count is not shown.
        if (onwards && !target.saveProgress(cursors))
            return kReadIncomplete;
        return target.finish();
    };
    // The hooks refer to locals of this function and must not be kept beyond this call.
    return readDeliveries(o, hooks);
}

} // namespace

int runSnapshotCommand(const ReadOptions& options) {
    // Handled before a target exists, so no database is opened; the keys come one to a line in the
    // order given.
    if (options.command == Command::VersionKey) {
        std::string out;
        for (const std::string& version : options.versions)
            out += versionKey(fromSystemBytes(version)) + "\n";
        return platform::writeStandardOutput(out) == 0 ? kReadOk : kReadIncomplete;
    }
    SnapshotTarget target(options);
    // Nothing has been read yet, so a store that cannot be opened leaves no partial result.
    if (!target.open())
        return kReadSourceFailed;
    if (options.source == SourceKind::Documents)
        return runDocuments(options, target);
    return runDeliveries(options, target);
}

} // namespace zv::reader
