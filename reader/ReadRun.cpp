/*
 * Runs the reader's commands on deliveries: it reads entries from journals or an export stream,
 * has them put together and checked, and lists them or writes their documents out. Both read loops
 * end in Run::take, which filters by sender, host and run before Deliveries gets the record;
 * Deliveries calls back finishDelivery, which inflates the pieces and keeps the document in a
 * temporary place. A later record can still change a delivery, so the choice by time and the move
 * to the final name wait until the source has ended. Exit codes are joined with std::max, the
 * higher one winning.
 */
#include "reader/ReadRun.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "delivery/EventRecord.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileMapping.h"
#include "platform/Journal.h"
#include "platform/NewFile.h"
#include "platform/ScratchFile.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/Deliveries.h"
#include "reader/DeliveryHooks.h"
#include "reader/ExportStream.h"
#include "reader/Inflater.h"
#include "reader/ReadOptions.h"
#include "reader/Report.h"
#include "reader/SnapshotCommand.h"
#include "reader/drift/DiffOptions.h"
#include "reader/drift/DiffRun.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

// 1 MiB, used both for reading standard input and for copying a scratch file out.
constexpr std::size_t kInputChunk = 1 << 20;

// Messages go out apart from standard output, which carries the listing or a document and must not
// be mixed with them.
void say(const std::string& line) {
    platform::writeConsole(fromUtf8("ZvTarnwickRead: " + line + "\n"));
}

// Hides platform::errorText within this namespace, so the call inside needs its qualifier or it
// would call itself.
std::string errorText(std::uint32_t error) {
    return platform::errorText(error) + ", error " + std::to_string(error);
}

std::u16string wide(const std::string& path) {
    return fromSystemBytes(path);
}

// "out" and "out/" give the same path. An empty folder would give a path at the root;
// parseReadOptions refuses an empty --output.
std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// time() is unsigned and the bounds are signed. Without the cap a value above INT64_MAX would turn
// negative and fall before the --since bound.
std::int64_t timeOf(const DeliverySummary& d) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(d.time(), INT64_MAX));
}

// An option that was not given selects everything, hence true for an empty list.
bool anyOf(const std::vector<std::string>& wanted, const auto& matches) {
    return wanted.empty() || std::any_of(wanted.begin(), wanted.end(), matches);
}

// The raw name, or the shown form, which may stand for several raw names.
bool hostWanted(const ReadOptions& o, const std::string& hostname) {
    return anyOf(o.hosts, [&](const std::string& h) { return h == hostname || h == safeHostName(hostname); });
}

// Ids compare exactly, parseReadOptions having put the wanted ones in lower case. The journal
// matches already narrow by run, but stream entries and those from the `earlier` hook are filtered
// by this alone.
bool runWanted(const ReadOptions& o, const std::string& runId) {
    return anyOf(o.runIds, [&](const std::string& id) { return id == runId; });
}

bool byName(const ReadOptions& o, const DeliverySummary& d) {
    return hostWanted(o, d.hostname) && runWanted(o, d.runId);
}

// Decided on the delivery's time once the whole source has been read.
bool selected(const ReadOptions& o, const DeliverySummary& d) {
    // Both bounds are inclusive; parseWhen has already moved --until to the last microsecond of
    // what was named.
    return byName(o, d) && (!o.since || timeOf(d) >= *o.since) && (!o.until || timeOf(d) <= *o.until);
}

// While the source is read a delivery's time can only become earlier: one
// before --since stays out, one after --until may still come in.
bool maySelect(const ReadOptions& o, const DeliverySummary& d) {
    return byName(o, d) && (!o.since || timeOf(d) >= *o.since);
}

// Selected whatever comes later.
bool surelySelected(const ReadOptions& o, const DeliverySummary& d) {
    // With --since nothing is sure, as the time may still move before the bound. A time at or
    // before --until can only move further inside.
    return byName(o, d) && !o.since && (!o.until || timeOf(d) <= *o.until);
}

// False also when either file cannot be opened or mapped, so a doubtful case is reported as a
// conflict and not as the same document.
bool sameContent(const std::string& a, const std::string& b) {
    platform::FileMapping one;
    platform::FileMapping other;
    if (one.open(wide(a)) != 0 || other.open(wide(b)) != 0 || one.size() != other.size())
        return false;
    // A file of no bytes cannot be mapped, and two of them are equal by their size.
    if (one.size() == 0)
        return true;
    // The order matters: the mapping object, then the view, and only then the data; && stops at
    // the first step that fails.
    return one.createMapping() == 0 && one.mapView() == 0 && other.createMapping() == 0 && other.mapView() == 0 &&
           std::memcmp(one.data(), other.data(), static_cast<std::size_t>(one.size())) == 0;
}

// Of each host (its name and machine), only its newest complete delivery.
std::vector<DeliverySummary> latestOfEachHost(std::vector<DeliverySummary> all) {
    std::map<std::pair<std::string, std::string>, std::size_t> newest;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Passed over before comparing, so an incomplete newer delivery does not hide an older
        // complete one.
        if (!all[i].complete())
            continue;
        const auto [at, fresh] = newest.try_emplace({all[i].hostname, all[i].sender.machineId}, i);
        // At equal times the later in the list wins: for one host with times 5, 9, 9 the index
        // goes 0, 1, 2.
        if (!fresh && all[i].time() >= all[at->second].time())
            at->second = i;
    }
    // Marks instead of walking the map, so that the result keeps the order of `all` and not that
    // of host names.
    std::vector<bool> keep(all.size(), false);
    for (const auto& [host, i] : newest)
        keep[i] = true;
    std::vector<DeliverySummary> chosen;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (keep[i])
            chosen.push_back(std::move(all[i]));
    return chosen;
}

// Names a delivery in messages. Without a run id the sender's pid has to tell it apart.
std::string who(const DeliverySummary& d) {
    return safeHostName(d.hostname) + " " + isoDate(d.figures.date) + " " + printable(d.figures.time) + " " +
           (d.runId.empty() ? "pid " + d.sender.pid : d.runId);
}

// Where a document goes while its delivery may still turn out bad: a file
// of its own beside its final name, moved there only at the end.
struct Written {
    // Empty when there is no file to move or delete; whoever moves or deletes the file clears it.
    std::string temporary;
    std::unique_ptr<platform::ScratchFile> scratch; // --stdout
    std::string refused; // why no document is written
    // Counted as chunks are handed over, for the progress line.
    std::uint64_t bytes = 0;
    // The first system error from creating, writing or closing; a later one does not replace it.
    std::uint32_t error = 0;
};

// Written holds a unique_ptr and cannot be copied, so an initializer list would not do for the
// member's first element.
std::vector<Written> one() {
    std::vector<Written> w;
    w.emplace_back();
    return w;
}

// One pass over one source. It keeps references to the options and to `outside`, which must
// outlive it, and deliveries_ calls back through `this`, so the object has to stay where it was
// built. Without hooks it serves list and extract; with them the hooks take over the documents and
// the result.
class Run {
public:
    Run(const ReadOptions& options, const ReaderOutside& outside, const DeliveryHooks* hooks = nullptr)
        : o_(options), outside_(outside), hooks_(hooks) {}
    // Clears up what extractToFolder did not get to: documents of deliveries that fell out by
    // their final time or by --complete, and those left when execute returned early. A moved
    // document has an empty name here and is not touched.
    ~Run() {
        for (const Written& w : written_)
            if (!w.temporary.empty())
                platform::deleteFile(wide(w.temporary));
    }

    int execute();

private:
    void finishDelivery(DeliverySummary& d, const std::vector<std::string>& pieces);
    std::string refusal(const DeliverySummary& d) const;
    int writeToStdout(const DeliverySummary& d);
    bool inflateTo(DeliverySummary& d, const std::vector<std::string>& pieces, const Inflater::Output& output);
    void take(const SourceEntry& entry);
    int readJournal();
    int readEntries(platform::JournalReader& journal, const std::string& name);
    // Each file on its own, from where the hooks say the last read stopped.
    std::vector<std::string> oldestFirst(const std::vector<std::string>& files);
    int readFilesOnwards(const std::vector<std::string>& files);
    std::uint32_t matchDeliveries(platform::JournalReader& journal);
    // False, with the reason on standard error, for a journal file that
    // cannot be opened.
    bool readable(const std::string& file);
    int readStream();
    int listAll(const std::vector<DeliverySummary>& chosen);
    int extractToFolder(const std::vector<DeliverySummary>& chosen);
    int extractToStdout(const std::vector<DeliverySummary>& chosen);
    void progress(bool last);

    const ReadOptions& o_;
    const ReaderOutside& outside_;
    const DeliveryHooks* hooks_;
    Deliveries deliveries_{[this](DeliverySummary& d, const std::vector<std::string>& p) { finishDelivery(d, p); }};
    Inflater inflater_;
    // Kept once loading failed, so that it is not tried again and later deliveries get the same
    // reason in their verdict.
    std::string zlibProblem_;
    std::vector<Written> written_ = one(); // mark 0 is no output
    // Complete deliveries that no later record time can deselect; from two on, finishDelivery
    // stops making scratch files.
    std::size_t surelyOnStdout_ = 0;
    bool sourceProblem_ = false; // a part of the source could not be read
    // Entries turned away for their sender. execute reports the count once, with the first as the
    // example.
    std::size_t ignored_ = 0;
    std::string firstIgnored_;
    std::size_t done_ = 0;
    // Deliveries handed to finishDelivery, selected or not; done_ counts those that went through
    // extraction.
    std::size_t seen_ = 0;
    std::uint64_t doneBytes_ = 0;
    bool progressShown_ = false;
};

// Sets d.verdict on every path, and that verdict is what makes a delivery complete or not later.
// True means the whole document reached `output` and matched its declared size.
bool Run::inflateTo(DeliverySummary& d, const std::vector<std::string>& pieces, const Inflater::Output& output) {
    if (zlibProblem_.empty()) {
        std::string what;
        if (const std::uint32_t error = inflater_.load(outside_.zlibLibrary, what))
            zlibProblem_ = "cannot " + what + " (" + errorText(error) + ")";
    }
    if (!zlibProblem_.empty()) {
        // Without zlib nothing is known about the delivery, so it is called neither complete nor
        // inconsistent.
        d.verdict = "not checked: " + zlibProblem_;
        return false;
    }
    bool stopped = false;
    const std::string problem =
        inflater_.inflate(pieces, static_cast<std::uint64_t>(d.figures.uncompressedSize), output, stopped);
    // A refused chunk is the output's trouble, a full disk for example, and does not speak against
    // the delivery. The verdict stays complete, and the caller's own error tells why there is no
    // document.
    if (stopped) {
        d.verdict = std::string(kComplete);
        return false;
    }
    d.verdict = problem.empty() ? std::string(kComplete) : "inconsistent: " + problem;
    return problem.empty();
}

// A document that would fill the disk, or is larger than anyone asked
// for, is never inflated onto it.
std::string Run::refusal(const DeliverySummary& d) const {
    // Works on the size the record declares, before a byte is inflated. A document of exactly
    // --max-size bytes passes.
    const auto declared = static_cast<std::uint64_t>(d.figures.uncompressedSize);
    const std::string size = "the document has " + std::to_string(declared) + " bytes, ";
    if (declared > o_.maxSize)
        return size + "more than --max-size " + std::to_string(o_.maxSize);
    // Free space is asked where the bytes will first land: the temporary folder for --stdout, the
    // output folder otherwise.
    const std::u16string folder = o_.toStdout ? platform::tempDirectory() : wide(o_.output);
    std::uint64_t free = 0;
    // When the free space cannot be found out the document is not refused; a full disk then shows
    // as a write error. Temporary files written before have already lowered the figure.
    if (platform::freeSpace(folder, free) == 0 && declared > free)
        return size + "more than the " + std::to_string(free) + " bytes free in " + toUtf8(folder);
    return {};
}

// Called by deliveries_ with a delivery's pieces, which are used here and not kept. The cases go
// from cheapest to dearest: not selected, handed to hooks, checked for the list, and at last
// inflated into a file.
void Run::finishDelivery(DeliverySummary& d, const std::vector<std::string>& pieces) {
    ++seen_;
    const Inflater::Output nowhere = [](std::string_view) { return true; };
    // Saves inflating what cannot be chosen. A time after --until is not enough to stop here,
    // because an earlier record may still bring it in.
    if (!maySelect(o_, d)) {
        d.verdict = "not selected";
        return;
    }
    // Takes the place of the `delivery` hook: the raw pieces are handed over, and nothing is
    // inflated here.
    if (hooks_ != nullptr && hooks_->deliveryPieces) {
        hooks_->deliveryPieces(d, pieces);
        return;
    }
    if (hooks_ != nullptr) {
        // The hook decides whether and where to inflate. The function it gets borrows d and the
        // pieces by reference, so it must be called before the hook returns.
        hooks_->delivery(d, [&](const Inflater::Output& output) { return inflateTo(d, pieces, output); });
        return;
    }
    if (o_.command == Command::List) {
        // The list shows whether a delivery is complete, which takes a full inflation, even with
        // the bytes thrown away.
        inflateTo(d, pieces, nowhere);
        return;
    }
    Written w;
    w.refused = refusal(d);
    // Two deliveries that stay selected make --stdout a usage error: no
    // more of them need a scratch file.
    const bool checkOnly = !w.refused.empty() || (o_.toStdout && surelyOnStdout_ >= 2);
    platform::NewFile folderFile;
    if (checkOnly) {
        // Checked only: nothing is written.
    } else if (o_.toStdout) {
        // Only the end tells which delivery is the one selected.
        w.scratch = std::make_unique<platform::ScratchFile>();
        if (const std::uint32_t error = w.scratch->create())
            w.error = error;
    } else {
        // In the output folder itself, so that the later move is a rename within one folder. The
        // process id keeps parallel runs apart, and the index keeps the documents of this run
        // apart.
        w.temporary = joinPath(o_.output, ".zvread-" + std::to_string(platform::processId()) + "-" +
                                              std::to_string(written_.size()) + ".part");
        if (const std::uint32_t error = folderFile.create(wide(w.temporary))) {
            w.error = error;
            // With the name cleared, nothing later moves or deletes a file that this run did not
            // create.
            w.temporary.clear();
        }
    }
    // Used only when the scratch or folder file was created; the branch below passes `nowhere`
    // otherwise. Returning false makes the inflation stop at the first write that fails.
    const Inflater::Output output = [&](std::string_view chunk) {
        const std::uint32_t error = o_.toStdout ? w.scratch->write(chunk.data(), chunk.size())
                                                : folderFile.write(chunk.data(), chunk.size());
        w.bytes += chunk.size();
        if (error != 0)
            w.error = error;
        return error == 0;
    };
    // After a failed create the delivery is still inflated to nowhere, so that its verdict is
    // known and a bad delivery is reported as such.
    if (w.error == 0 && !checkOnly)
        inflateTo(d, pieces, output);
    else
        inflateTo(d, pieces, nowhere);
    // Closing may bring up a write error that was held back, so its result counts unless an
    // earlier error is already noted.
    if (!o_.toStdout && !checkOnly)
        if (const std::uint32_t error = folderFile.close(); error != 0 && w.error == 0)
            w.error = error;
    if (o_.toStdout && d.complete() && w.refused.empty() && surelySelected(o_, d))
        ++surelyOnStdout_;
    // The index has to be taken before the push; extractToFolder and extractToStdout find the
    // document again by it. 0 stays reserved for no output.
    d.output = written_.size();
    written_.push_back(std::move(w));
    ++done_;
    doneBytes_ += written_.back().bytes;
    progress(false);
}

// Shown for extraction to a folder on a terminal; elsewhere the carriage returns would only litter
// a log. The last call ends the line, so that later messages start on a new one.
void Run::progress(bool last) {
    if (o_.command != Command::Extract || o_.toStdout || !platform::standardErrorIsTerminal())
        return;
    if (last) {
        if (progressShown_)
            platform::writeConsole(u"\n");
        return;
    }
    // A single document needs no count; the line appears from the second on.
    if (done_ < 2)
        return;
    progressShown_ = true;
    // The carriage return writes over the line before it.
    platform::writeConsole(fromUtf8("\r" + std::to_string(done_) + " of " + std::to_string(seen_) +
                                    " deliveries extracted, " + std::to_string(doneBytes_) + " bytes"));
}

// Records of other hosts and runs are never held.
void Run::take(const SourceEntry& entry) {
    if (!isDeliveryEntry(entry))
        return;
    // Anyone can write entries of the event source; they are not deliveries.
    const Sender sender = senderOf(entry);
    // Decided before the record is parsed or stored, so an entry from another account can neither
    // add to a delivery nor spoil one.
    if (!isToolSender(sender, o_.uid)) {
        if (ignored_++ == 0) {
            const auto shown = [](const std::string& n) { return n.empty() ? std::string("?") : printable(n); };
            firstIgnored_ = "uid " + shown(sender.uid) + " pid " + shown(sender.pid);
        }
        return;
    }
    DeliveryRecord record = readRecord(entry);
    if (!hostWanted(o_, record.hostname) || !runWanted(o_, record.runId))
        return;
    // The hook sees the record before it is moved away on the next line.
    if (hooks_ != nullptr && hooks_->record)
        hooks_->record(entry, record);
    deliveries_.add(std::move(record));
}

// Opens the file alone, to learn whether it can be read. A failure is named at once and sets
// sourceProblem_, which lets the other files be read but still makes the exit code a failure.
bool Run::readable(const std::string& file) {
    platform::JournalReader probe;
    const std::uint32_t error = probe.openFiles({wide(file)});
    if (error == 0)
        return true;
    say("cannot read " + file + " (" + errorText(error) + ")");
    sourceProblem_ = true;
    return false;
}

std::uint32_t Run::matchDeliveries(platform::JournalReader& journal) {
    // The identifier and the run ids are different fields, so an entry must meet both. The first
    // match that fails stops the adding, and its error is returned.
    std::uint32_t error = journal.addMatch("SYSLOG_IDENTIFIER=" + toUtf8(kEventSourceName));
    // Matches of one field are a union. The host is matched below: a shown
    // name is no raw one.
    for (const std::string& id : o_.runIds)
        if (error == 0)
            error = journal.addMatch("RUN_ID=" + id);
    return error;
}

// Opens the source and leaves the reading to readEntries. With a `start` hook, a folder or a list
// of files goes through readFilesOnwards instead, file by file, since a reading position belongs
// to one file.
int Run::readJournal() {
    platform::JournalReader journal;
    std::uint32_t error = 0;
    std::string name = "the local journal";
    std::vector<std::string> onwards;
    switch (o_.source) {
    case SourceKind::Directory:
        name = o_.directory;
        error = platform::checkFolder(wide(o_.directory));
        if (error == 0) {
            // libsystemd leaves out a file it cannot read without a word.
            std::error_code ec;
            for (const auto& file : std::filesystem::directory_iterator(o_.directory, ec)) {
                const std::string path = file.path().string();
                // journald gives the ending ".journal~" to files it set aside as not closed
                // properly; they may still hold entries.
                if ((path.ends_with(".journal") || path.ends_with(".journal~")) && readable(path))
                    onwards.push_back(path);
            }
            if (hooks_ != nullptr && hooks_->start)
                return readFilesOnwards(onwards);
            error = journal.openDirectory(wide(o_.directory));
        }
        break;
    case SourceKind::Files: {
        // The files that can be read are read; each other one is named.
        std::vector<std::u16string> files;
        for (const std::string& f : o_.files)
            if (readable(f)) {
                files.push_back(wide(f));
                onwards.push_back(f);
            }
        name = o_.files.size() == 1 ? o_.files.front() : "the journal files";
        // readable has already named each file, so there is nothing more to say.
        if (files.empty())
            return kReadSourceFailed;
        if (hooks_ != nullptr && hooks_->start)
            return readFilesOnwards(onwards);
        error = journal.openFiles(files);
        break;
    }
    default:
        error = journal.openLocal();
        break;
    }
    if (error == 0)
        error = matchDeliveries(journal);
    // Only the local journal gets here with a `start` hook, the other kinds having returned above.
    // `name` is the key under which the hooks keep its position, so changing its text would lose
    // that position.
    if (error == 0 && hooks_ != nullptr && hooks_->start) {
        bool found = false;
        // An empty cursor means that nothing was read before, and reading starts at the beginning.
        if (const std::string cursor = hooks_->start(name); !cursor.empty())
            error = journal.seekAfter(cursor, found);
    }
    if (error != 0) {
        say("cannot open " + name + " (" + errorText(error) + ")");
        return kReadSourceFailed;
    }
    return readEntries(journal, name);
}

// The files in the order of the first entry each has that was not read
// yet, so that a host's deliveries reach a history oldest first whatever
// order the folder lists them in (a collector rotates a host's file, and
// writes one per connection).
std::vector<std::string> Run::oldestFirst(const std::vector<std::string>& files) {
    std::vector<std::pair<std::uint64_t, std::string>> keyed;
    for (const std::string& file : files) {
        // Files that cannot be opened, or that hold nothing new, keep the largest key and sort
        // last; readFilesOnwards reports the errors.
        std::uint64_t first = UINT64_MAX;
        platform::JournalReader journal;
        bool found = false;
        bool more = false;
        if (journal.openFiles({wide(file)}) == 0) {
            const std::string cursor = hooks_->start(file);
            // No matches are set here, so the first unread entry of whatever kind gives the key.
            // Each step runs only if the one before it worked.
            if ((cursor.empty() || journal.seekAfter(cursor, found) == 0) && journal.next(more) == 0 && more)
                first = journal.realtime();
        }
        keyed.emplace_back(first, file);
    }
    // Pairs sort by time and then by path, so files with equal times come in a fixed order.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> sorted;
    for (auto& [first, file] : keyed)
        sorted.push_back(std::move(file));
    return sorted;
}

int Run::readFilesOnwards(const std::vector<std::string>& files) {
    int code = kReadOk;
    for (const std::string& file : oldestFirst(files)) {
        platform::JournalReader journal;
        // A reader of its own for each file, because matches and position belong to the reader.
        std::uint32_t error = journal.openFiles({wide(file)});
        if (error == 0)
            error = matchDeliveries(journal);
        bool found = false;
        if (const std::string cursor = hooks_->start(file); error == 0 && !cursor.empty())
            error = journal.seekAfter(cursor, found);
        if (error != 0) {
            say("cannot open " + file + " (" + errorText(error) + ")");
            // The failure is remembered and the remaining files are still read.
            code = kReadSourceFailed;
            continue;
        }
        code = std::max(code, readEntries(journal, file));
    }
    return code;
}

// Steps through the journal and hands each entry on to take. `entry`, `value` and `cursor` are
// reused from one round to the next.
int Run::readEntries(platform::JournalReader& journal, const std::string& name) {
    SourceEntry entry;
    std::string value;
    std::string cursor;
    const bool track = hooks_ != nullptr && hooks_->start;
    // Reports the last position once, at the end of the source or at a read error, so that the
    // next read goes on after it. With no entry read the cursor is empty and the old position
    // stands.
    const auto reached = [&] {
        if (track && !cursor.empty())
            hooks_->reached(name, cursor);
    };
    for (;;) {
        bool more = false;
        if (const std::uint32_t e = journal.next(more)) {
            say("cannot read " + name + " (" + errorText(e) + ")");
            reached();
            return kReadSourceFailed;
        }
        if (!more) {
            reached();
            return kReadOk;
        }
        // Taken before the host filter, so that entries passed over also count as read.
        if (track)
            journal.cursor(cursor);
        entry.clear();
        // Other hosts' records are passed over before their data is read.
        bool cut = false;
        // An entry without a host name is compared as an empty name.
        if (!o_.hosts.empty() &&
            !hostWanted(o_, journal.field(fieldName(Field::Hostname), kFieldLimit, value, cut) ? value : ""))
            continue;
        const std::uint32_t e = journal.fields(kFieldLimit, [&](std::string_view n, std::string_view v, bool c) {
            const std::optional<Field> field = keptField(n);
            // The first value of a repeated field is kept. Realtime is not taken from a field; the
            // journal's own time is set below.
            if (field && *field != Field::Realtime && !entry.get(*field)) {
                entry.set(*field, v);
                // One value cut at kFieldLimit marks the whole entry.
                entry.cut = entry.cut || c;
            }
        });
        // What could be read of the entry still counts, as it did field by
        // field; a delivery it spoils says so.
        if (e != 0 && !sourceProblem_) {
            // Said once: with sourceProblem_ set the loop goes on quietly, and execute turns the
            // flag into the exit code.
            say("cannot read an entry of " + name + " whole (" + errorText(e) + ")");
            sourceProblem_ = true;
        }
        entry.realtime = journal.realtime();
        take(entry);
    }
}

int Run::readStream() {
    ExportStreamParser parser([this](const SourceEntry& entry) { take(entry); });
    const std::unique_ptr<char[]> buffer(new char[kInputChunk]);
    for (;;) {
        std::size_t got = 0;
        if (const std::uint32_t error = platform::readStandardInput(buffer.get(), kInputChunk, got)) {
            say("cannot read standard input (" + errorText(error) + ")");
            // Unlike a damaged stream below, this makes execute stop without listing or
            // extracting.
            return kReadSourceFailed;
        }
        if (got == 0)
            break;
        // False means that the parser gives up; finish below is reached this way too and brings
        // the reason.
        if (!parser.feed(std::string_view(buffer.get(), got)))
            break;
    }
    if (!parser.finish()) {
        // What came before still counts; a delivery cut off shows as incomplete.
        say("standard input: " + parser.problem());
        // Not kReadSourceFailed, so execute goes on with the deliveries that came before the
        // damage.
        return kReadIncomplete;
    }
    return kReadOk;
}

int Run::listAll(const std::vector<DeliverySummary>& chosen) {
    int code = kReadOk;
    std::string out;
    for (const DeliverySummary& d : chosen) {
        // Gathered in one string and written by one call. Incomplete deliveries are listed like
        // the others but raise the exit code.
        out += (o_.json ? jsonLine(d) : listLine(d)) + "\n";
        if (!d.complete())
            code = kReadIncomplete;
    }
    if (const std::uint32_t error = platform::writeStandardOutput(out)) {
        say("cannot write standard output (" + errorText(error) + ")");
        code = kReadIncomplete;
    }
    return code;
}

// Gives each chosen delivery its final name. The tests go from the delivery to the disk: its
// verdict, a refusal by size, an error while writing, and then the move. A failure is reported and
// the next delivery is still handled.
int Run::extractToFolder(const std::vector<DeliverySummary>& chosen) {
    int code = kReadOk;
    std::size_t count = 0;
    std::size_t already = 0;
    for (const DeliverySummary& d : chosen) {
        Written& w = written_[d.output];
        const std::string target = joinPath(o_.output, documentName(d));
        if (!d.complete()) {
            say(who(d) + ": " + d.verdict + "; no document written");
            code = kReadIncomplete;
        } else if (!w.refused.empty()) {
            say(who(d) + ": " + w.refused + "; no document written");
            code = kReadIncomplete;
        } else if (w.error != 0) {
            say("cannot write " + target + " (" + errorText(w.error) + ")");
            code = kReadIncomplete;
        } else if (const std::uint32_t error = platform::moveFileNoReplace(wide(w.temporary), wide(target))) {
            // An archive run again finds what it has already.
            if (platform::alreadyExists(error) && sameContent(w.temporary, target)) {
                // The same document under the same name is no failure and leaves the exit code
                // alone; the temporary copy is deleted below.
                ++already;
                if (o_.verbose)
                    say(target + " exists with the same document");
            } else {
                say(platform::alreadyExists(error) ? target + " exists; not overwritten"
                                                   : "cannot write " + target + " (" + errorText(error) + ")");
                code = kReadIncomplete;
            }
        } else {
            // After the move the temporary name is gone; clearing it keeps the delete below and
            // the destructor away from it.
            w.temporary.clear();
            ++count;
        }
        // Reached on the paths without a move, so a bad or repeated document leaves no part file
        // behind.
        if (!w.temporary.empty())
            platform::deleteFile(wide(w.temporary));
        w.temporary.clear();
    }
    if (count > 0)
        say(std::to_string(count) + (count == 1 ? " document" : " documents") + " written to " + o_.output);
    if (already > 0 && o_.verbose)
        say(std::to_string(already) + (already == 1 ? " document was" : " documents were") + " there already");
    return code;
}

// Only a complete delivery's own bytes: the others are named and make the
// exit code, but do not stand in the way of the one that can be written.
int Run::extractToStdout(const std::vector<DeliverySummary>& chosen) {
    const DeliverySummary* one = nullptr;
    std::size_t complete = 0;
    for (const DeliverySummary& d : chosen)
        if (d.complete() && written_[d.output].refused.empty()) {
            one = &d;
            ++complete;
        }
    // Tested before a byte is written, so that two documents never run together on standard
    // output.
    if (complete > 1) {
        say("--stdout writes one delivery; " + std::to_string(complete) +
            " are selected (choose one with --run-id, --host, --since or --until)");
        return kReadUsage;
    }
    int code = kReadOk;
    for (const DeliverySummary& d : chosen) {
        if (&d == one)
            continue;
        const Written& w = written_[d.output];
        // A complete delivery is here because it was refused by size; for an incomplete one the
        // verdict tells the reason.
        say(who(d) + ": " + (d.complete() ? w.refused : d.verdict) + "; no document written");
        code = kReadIncomplete;
    }
    // The document goes out even if others were reported; std::max keeps their code.
    return one == nullptr ? code : std::max(code, writeToStdout(*one));
}

int Run::writeToStdout(const DeliverySummary& d) {
    Written& w = written_[d.output];
    if (!w.scratch) {
        // Two others seemed selected for good when it was read; a later
        // record spoiled them.
        say(who(d) + ": not kept while the source was read; no document written (select it alone)");
        return kReadIncomplete;
    }
    // An error from reading the source counts first. The scratch file stands at its end after
    // writing, so it must be rewound before it can be read.
    std::uint32_t error = w.error != 0 ? w.error : w.scratch->rewind();
    const std::unique_ptr<char[]> buffer(new char[kInputChunk]);
    while (error == 0) {
        std::size_t got = 0;
        error = w.scratch->read(buffer.get(), kInputChunk, got);
        // A read of nothing is the end of the document.
        if (error != 0 || got == 0)
            break;
        error = platform::writeStandardOutput(std::string_view(buffer.get(), got));
    }
    if (error != 0) {
        // Part of the document may have gone out by then, so the exit code has to tell.
        say("cannot write the document to standard output (" + errorText(error) + ")");
        return kReadIncomplete;
    }
    return kReadOk;
}

int Run::execute() {
    // Entries from the hook go through the same filters as those of the source, and before them.
    if (hooks_ != nullptr && hooks_->earlier)
        hooks_->earlier([this](const SourceEntry& entry) { take(entry); });
    if (o_.command == Command::Extract && !o_.toStdout) {
        // Looked at before the source is read, so that a wrong folder costs no long read.
        if (const std::uint32_t error = platform::checkFolder(wide(o_.output))) {
            say("cannot open the output folder " + o_.output + " (" + errorText(error) + ")");
            return kReadSourceFailed;
        }
    }
    int readCode = o_.source == SourceKind::Stream ? readStream() : readJournal();
    // The source was read in part: what was found is still worked on, but the exit code tells.
    if (sourceProblem_ && readCode == kReadOk)
        readCode = kReadSourceFailed;
    // With sourceProblem_ unset the failure was not confined to a part that could be skipped, so
    // nothing is listed, moved or handed to the `end` hook. Temporary files go with the
    // destructor.
    const bool sourceFailed = readCode == kReadSourceFailed && !sourceProblem_;
    if (sourceFailed)
        return readCode;
    progress(true);
    if (ignored_ > 0)
        say(std::to_string(ignored_) + " entries from other senders ignored, the first from " + firstIgnored_);

    std::vector<DeliverySummary> chosen;
    std::size_t leftOut = 0;
    for (DeliverySummary& d : deliveries_.finish()) {
        // maySelect let in deliveries that were still too late for --until; with the final times
        // known they drop out here without a message.
        if (!selected(o_, d))
            continue;
        if (o_.completeOnly && !d.complete())
            ++leftOut;
        else
            chosen.push_back(std::move(d));
    }
    if (leftOut > 0)
        say(std::to_string(leftOut) + (leftOut == 1 ? " delivery that is" : " deliveries that are") +
            " not complete left out");
    // The hook gets the chosen deliveries even when there are none. --latest is not applied to
    // them.
    if (hooks_ != nullptr)
        return std::max(hooks_->end(chosen), readCode);
    if (o_.latest)
        chosen = latestOfEachHost(std::move(chosen));
    if (chosen.empty()) {
        platform::writeConsole(u"No deliveries selected.\n");
        // An empty selection is no failure in itself; the code is that of the reading.
        return readCode;
    }
    int code = kReadOk;
    // toStdout can be set only with extract, as parseReadOptions checks, so the last branch is
    // extract --output.
    if (o_.command == Command::List)
        code = listAll(chosen);
    else if (o_.toStdout)
        code = extractToStdout(chosen);
    else
        code = extractToFolder(chosen);
    return std::max(code, readCode);
}

} // namespace

// The same pass for other commands. `end` must be set, `delivery` too unless `deliveryPieces` is,
// and `reached` whenever `start` is, because Run calls them without a test.
int readDeliveries(const ReadOptions& options, const ReaderOutside& outside, const DeliveryHooks& hooks) {
    Run run(options, outside, &hooks);
    return run.execute();
}

int runReader(const std::vector<std::string>& arguments, const ReaderOutside& outside) {
    // Comes first because diff has options of its own, which parseReadOptions would refuse.
    if (drift::isDiffCommand(arguments))
        return drift::runDiff(arguments, outside);
    ReadOptions options;
    const std::string problem = parseReadOptions(arguments, options);
    if (!problem.empty()) {
        say(problem);
        platform::writeConsole(fromUtf8(std::string(kReaderUsage)));
        return kReadUsage;
    }
    if (options.command == Command::Help) {
        // Help that was asked for is the command's result and goes to standard output; after a
        // mistake the same text goes out with the messages.
        platform::writeStandardOutput(kReaderUsage);
        return kReadOk;
    }
    // These commands do not build a Run here; runSnapshotCommand takes the options as parsed.
    if (options.command == Command::Rows || options.command == Command::Load ||
        options.command == Command::VersionKey)
        return runSnapshotCommand(options, outside);
    Run run(options, outside);
    return run.execute();
}

} // namespace zv::reader
