#include "reader/commands/LoadCommand.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/DocumentParser.h"
#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/commands/LoadLane.h"
#include "reader/commands/SnapshotLoader.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Shown.h"
#include "reader/common/ProgressLine.h"
#include "reader/common/Say.h"
#include "reader/drift/IgnoreList.h"
#include "reader/source/ExportedEntry.h"
#include "reader/source/SnapshotFeed.h"
#include "reader/source/SnapshotLimits.h"
#include "reader/store/ClickHouseStore.h"
#include "reader/store/History.h"
#include "reader/store/IgnoredName.h"
#include "reader/store/InstancePipe.h"
#include "reader/store/SqliteStore.h"
#include "reader/store/StoreConcepts.h"
#include "reader/values/TypedValue.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using document::ParsedInstance;
using values::SnapshotRow;

bool openStore(store::SqliteStore& store, const ReadOptions& o, std::string& shown) {
    shown = printable(o.sqlite);
    return store.open(o.sqlite);
}

bool openStore(store::ClickHouseStore& store, const ReadOptions& o, std::string& shown) {
    store::ClickHouseUrl url;
    const std::string problem = store::parseClickHouseUrl(o.clickhouse, url);
    if (!problem.empty()) {
        say("--clickhouse: " + problem);
        return false;
    }
    shown = url.shown();
    return store.open(url, o.cluster);
}

// Each snapshot loaded into Store with its history: parsed on the
// reader's thread, written on the pipe's.
// What is kept of deliveries still arriving: a few fleets' worth.
constexpr std::uint64_t kPendingBytes = 64u << 20;
constexpr std::size_t kPendingRecords = 20000;

struct KeptRecord {
    std::string digest; // "number:digest"
    std::string entry;  // as an export stream
    std::int64_t keptAt = 0;
};

struct PendingDelivery {
    std::int64_t keptAt = INT64_MAX; // of its first record kept
    std::uint64_t time = UINT64_MAX;  // its oldest record's, in the journal
    std::uint64_t bytes = 0;
    std::vector<KeptRecord> records;
};

// What diff leaves out by default, as the stores keep it; false when the
// list cannot be read, which leaves the stored one as it was.
bool readIgnoredNames(std::vector<store::IgnoredName>& names) {
    drift::IgnoreList list;
    const std::u16string file = drift::defaultIgnoreFile();
    if (const std::uint32_t error = list.addFile(file)) {
        say("cannot read " + toUtf8(file) + " (" + errorText(error) + "); drift_ignore is left as it was");
        return false;
    }
    list.forEach([&](std::u16string_view className, std::u16string_view property) {
        names.push_back({toUtf8(values::foldedName(className)),
                         property.empty() ? std::string() : toUtf8(values::foldedName(property))});
    });
    return true;
}

template <store::HistoryStore Store>
class LoadSink final : public SnapshotSink {
public:
    explicit LoadSink(const ReadOptions& o) : o_(o) {
        now_ = platform::currentTimeMicroseconds();
        keptAt_ = now_;
        latestAllowed_ = now_ + o.clockSkewSeconds * 1000000ll;
        oldestKept_ = now_ - o.keepPendingDays * 86400 * 1000000ll;
    }
    LoadSink(const LoadSink&) = delete;
    LoadSink& operator=(const LoadSink&) = delete;

    bool open() {
        std::vector<store::IgnoredName> ignored;
        const bool keepIgnored = readIgnoredNames(ignored);
        if (!openStore(store_, o_, shown_) || !store_.readCursors(cursors_) ||
            (keepIgnored && !store_.keepIgnoreList(ignored))) {
            if (!store_.error().empty())
                say(store_.error());
            return false;
        }
        // Prepared on as many threads as parse.
        const std::size_t jobs = o_.jobs == 0 ? platform::usableProcessors() : o_.jobs;
        pipe_ = std::make_unique<store::InstancePipe>([this](store::LoadWork& work) { load(work); },
                                                      jobs > 1 ? jobs : 0, store::valueFormOf<Store>());
        return true;
    }

    // A snapshot is parsed once, into the pipe; one that turns out not
    // whole is abandoned there. Whether it was loaded shows later.
    void begin(const SnapshotRow& row, const std::string& delivery) override {
        ++begun_;
        progress();
        row_ = row;
        rowDelivery_ = delivery;
        instances_ = 0;
        properties_ = 0;
        future_ = fromTheFuture(row, latestAllowed_, o_.clockSkewSeconds);
        if (!future_.empty())
            return;
        std::vector<std::string> digests;
        if (const auto at = pending_.find(delivery); at != pending_.end())
            for (const KeptRecord& r : at->second.records)
                digests.push_back(r.digest);
        pipe_->begin(row, delivery, std::move(digests));
    }
    void instance(const ParsedInstance& instance) override {
        if (!future_.empty())
            return;
        ++instances_;
        properties_ += static_cast<std::int64_t>(instance.properties.size());
        pipe_->push(instance);
    }
    void end(const SnapshotEnding& ending) override {
        if (!future_.empty())
            return setAside(row_, rowDelivery_, future_);
        if (ending.how == SnapshotEnd::SetAside)
            setAside(row_, rowDelivery_, ending.why);
        // A document file is told by its bytes from another of its name.
        pipe_->end(ending.how == SnapshotEnd::Whole, instances_, properties_,
                   rowDelivery_.empty() ? std::to_string(ending.digest) : std::string());
    }
    bool wantsDigest() const override { return true; }

    // Records of deliveries not complete, kept until they are: none of a
    // delivery that cannot complete or is older than --keep-pending, and
    // the oldest deliveries' dropped past the bound.
    void record(const SourceEntry& entry, const DeliveryRecord& record) override {
        takeDone();
        const std::string& key = record.key;
        if (done_.count(key) != 0)
            return;
        if (const auto at = dropped_.find(key); at != dropped_.end()) {
            ++droppedRecords_[at->second];
            return;
        }
        if (!record.fault.empty())
            return drop(key, Dropped::Inconsistent, 1);
        if (keptAt_ < oldestKept_)
            return drop(key, Dropped::Expired, 1);
        PendingDelivery& p = pending_[key];
        if (keptAt_ < p.keptAt || record.realtime < p.time) {
            byAge_.erase({p.keptAt, p.time, key});
            p.keptAt = std::min(p.keptAt, keptAt_);
            p.time = std::min(p.time, record.realtime);
        }
        byAge_.insert({p.keptAt, p.time, key});
        p.records.push_back(
            {std::to_string(record.number) + ":" + std::to_string(record.digest), exportEntry(entry), keptAt_});
        p.bytes += p.records.back().entry.size();
        pendingBytes_ += p.records.back().entry.size();
        ++pendingRecords_;
        while (pendingBytes_ > kPendingBytes || pendingRecords_ > kPendingRecords) {
            const std::string oldest = std::get<2>(*byAge_.begin()); // dropping it ends its entry
            drop(oldest, Dropped::PastBound, 0);
        }
    }

    // One loaded before whose records came again is neither kept nor
    // listed; an inconsistent one is not kept.
    bool unfinished(const std::string& delivery, bool inconsistent) override {
        pipe_->drain();
        flushLanes();
        takeDone();
        if (inconsistent) {
            drop(delivery, Dropped::Inconsistent, 0);
            return true;
        }
        // Said once, in the count of those expired.
        if (const auto at = dropped_.find(delivery); at != dropped_.end() && at->second == Dropped::Expired)
            return false;
        const auto at = pending_.find(delivery);
        std::vector<std::string> loaded;
        if (at == pending_.end() || !store_.readLoaded(delivery, loaded) || loaded.empty()) {
            if (!store_.error().empty())
                say(store_.error());
            return true;
        }
        for (const KeptRecord& r : at->second.records)
            if (std::find(loaded.begin(), loaded.end(), r.digest) == loaded.end()) {
                drop(delivery, Dropped::Inconsistent, 0);
                return true;
            }
        forget(at);
        dropped_.emplace(delivery, Dropped::SentAgain);
        return false;
    }

    // A database that answered what was not asked for.
    bool answeredWrongly() const {
        if constexpr (requires(const Store& s) { s.answeredWrongly(); })
            return store_.answeredWrongly();
        return false;
    }

    bool keepsPlaces() const override { return true; }
    // Where the last load stopped in each journal file, read before any
    // snapshot is loaded.
    std::string place(const std::string& file) override {
        const auto at = cursors_.find(file);
        return at == cursors_.end() ? std::string() : at->second;
    }
    // The records kept by an earlier load, taken before the source.
    void earlier(const std::function<void(const SourceEntry&)>& take) override {
        store_.readPending([&](std::string_view bytes, std::int64_t keptAt) {
            keptAt_ = keptAt;
            readExportedEntries(bytes, take);
        });
        keptAt_ = now_;
    }

    // Cursors and the records still pending, together, once every snapshot
    // is loaded.
    bool reachedPlaces(const std::map<std::string, std::string>& cursors) override {
        pipe_->drain();
        flushLanes();
        takeDone();
        std::vector<store::PendingRecord> pending;
        for (const auto& [delivery, p] : pending_)
            for (const KeptRecord& r : p.records)
                pending.push_back({delivery, r.digest, r.entry, r.keptAt});
        std::vector<std::string> dropped(setAsideDeliveries_.begin(), setAsideDeliveries_.end());
        for (const auto& [delivery, why] : dropped_)
            dropped.push_back(delivery);
        const bool ok = store_.saveProgress(cursors, pending, dropped);
        if (!ok)
            say(store_.error());
        const std::string why[] = {"of deliveries that cannot complete (inconsistent)",
                                   "older than " + counted(static_cast<std::uint64_t>(o_.keepPendingDays), "day", "days") +
                                       " (--keep-pending)",
                                   "past the " + std::to_string(kPendingBytes >> 20) + " MiB or " +
                                       std::to_string(kPendingRecords) +
                                       " records kept of deliveries still arriving, the oldest first"};
        for (std::size_t i = 0; i < 3; ++i)
            if (droppedRecords_[i] > 0)
                say(counted(droppedRecords_[i], "record", "records") + " " + why[i] + " not kept");
        return ok;
    }

    int finish() override {
        if (pipe_)
            pipe_->drain();
        flushLanes();
        takeDone();
        progress_.clear();
        // A store that sends in batches has sent nothing for sure before this.
        if (!store_.flush()) {
            say(store_.error());
            return kReadIncomplete;
        }
        const std::size_t loaded = tally_.loaded;
        const std::size_t already = tally_.already;
        say(counted(loaded, "snapshot", "snapshots") + " loaded into " + shown_ +
            (already > 0 ? ", " + std::to_string(already) + " there already" : "") +
            (setAside_ > 0 ? ", " + std::to_string(setAside_) + " set aside" : ""));
        return tally_.failed || setAside_ > 0 ? kReadIncomplete : kReadOk;
    }

    // ClickHouse: each host's deliveries loaded on a lane of their own,
    // each lane sending through a share of the server's connections. The
    // rows of different hosts may reach it in another order, since their
    // ids are derived from what they are; SQLite numbers its snapshots in
    // the order they come, so it takes them in the source's order.
    SnapshotSink* lane(std::size_t index, std::size_t count) override {
        if constexpr (requires(Store& s) { s.openLane(s, std::size_t(), std::size_t()); }) {
            if (index == 0 && lanes_.empty()) {
                const std::size_t connections =
                    std::max<std::size_t>(2, (store::ClickHouseSender::kConnections + count - 1) / count);
                const std::size_t queued =
                    std::max<std::size_t>(store::ClickHouseSender::kQueuedBytes / count, Store::kBatchBytes);
                for (std::size_t i = 0; i < count; ++i) {
                    auto lane = std::make_unique<LoadLane<Store>>(tally_, latestAllowed_, o_.clockSkewSeconds);
                    if (!lane->store().openLane(store_, connections, queued)) {
                        say(lane->store().error());
                        lanes_.clear();
                        lanesFailed_ = true;
                        return nullptr;
                    }
                    lanes_.push_back(std::move(lane));
                }
            }
            return lanesFailed_ || index >= lanes_.size() ? nullptr : lanes_[index].get();
        } else {
            (void)index;
            (void)count;
            return nullptr;
        }
    }

    void routed(const std::string& delivery, std::size_t lane) override {
        ++begun_;
        progress();
        takeDone();
        std::vector<std::string> digests;
        if (const auto at = pending_.find(delivery); at != pending_.end())
            for (const KeptRecord& r : at->second.records)
                digests.push_back(r.digest);
        lanes_[lane]->expect(delivery, std::move(digests));
    }

private:
    // Named, kept out of the history, and its records no longer pending:
    // the next load does not meet it again.
    void setAside(const SnapshotRow& row, const std::string& delivery, const std::string& why) {
        say(shownSnapshot(row, !delivery.empty()) + ": set aside: " + why);
        ++setAside_;
        if (delivery.empty())
            return;
        if (const auto at = pending_.find(delivery); at != pending_.end())
            forget(at);
        done_.insert(delivery);
        setAsideDeliveries_.push_back(delivery);
    }

    // On the pipe's thread: one step of a snapshot's loading.
    void load(store::LoadWork& work) {
        switch (work.kind) {
        case store::LoadWork::Kind::Begin:
            return loader_.begin(work.row, work.delivery, std::move(work.digests));
        case store::LoadWork::Kind::Instances:
            for (std::size_t i = 0; i < work.instances.size(); ++i)
                loader_.instance(work.instances[i],
                                 work.prepared.size() == work.instances.size() ? &work.prepared[i] : nullptr);
            return;
        case store::LoadWork::Kind::End:
            return loader_.end(work.whole, work.instanceCount, work.propertyCount, work.digest);
        }
    }

    // Every lane's rows in, before what follows them (the records loaded,
    // the cursors) is read or written.
    void flushLanes() {
        for (auto& lane : lanes_)
            if (!lane->store().flush()) {
                say(lane->store().error());
                tally_.failed = true;
            }
        lanes_.clear();
    }

    enum Dropped : std::size_t { Inconsistent, Expired, PastBound, SentAgain };

    void forget(std::unordered_map<std::string, PendingDelivery>::iterator at) {
        byAge_.erase({at->second.keptAt, at->second.time, at->first});
        pendingBytes_ -= at->second.bytes;
        pendingRecords_ -= at->second.records.size();
        pending_.erase(at);
    }

    // The delivery's records, those kept and `more`, are not kept, nor
    // any of it that follows.
    void drop(const std::string& delivery, Dropped why, std::size_t more) {
        if (const auto at = pending_.find(delivery); at != pending_.end()) {
            more += at->second.records.size();
            forget(at);
        }
        const Dropped reason = dropped_.emplace(delivery, why).first->second;
        droppedRecords_[reason] += more;
    }

    // A later copy of one of its records is no delivery to wait for; nor
    // of one a lane set aside.
    void takeDone() {
        std::vector<std::string> done;
        std::vector<std::string> setAside;
        {
            const std::lock_guard<std::mutex> lock(tally_.mutex);
            done.swap(tally_.done);
            setAside.swap(tally_.setAside);
        }
        for (const std::string& delivery : done) {
            if (const auto at = pending_.find(delivery); at != pending_.end())
                forget(at);
            done_.insert(delivery);
        }
        for (const std::string& delivery : setAside) {
            ++setAside_;
            if (const auto at = pending_.find(delivery); at != pending_.end())
                forget(at);
            done_.insert(delivery);
            setAsideDeliveries_.push_back(delivery);
        }
    }

    // Documents are counted ahead; a journal's deliveries only as their
    // records are found, so its total is what was found so far.
    void progress() {
        if (o_.source == SourceKind::Documents)
            progress_.show("loaded " + std::to_string(tally_.loaded) + " of " +
                           counted(o_.documents.size(), "document", "documents"));
        else
            progress_.show("loaded " + std::to_string(tally_.loaded) + " of " + counted(begun_, "snapshot", "snapshots") +
                           " found so far");
    }

    const ReadOptions& o_;
    Store store_;
    std::string shown_;
    std::map<std::string, std::string> cursors_;
    // Told across the threads.
    LoadTally tally_;
    // The pipe's thread's own.
    SnapshotLoader<Store> loader_{store_, tally_};
    // Their threads (SnapshotJobs) end before the lanes are flushed.
    std::vector<std::unique_ptr<LoadLane<Store>>> lanes_;
    bool lanesFailed_ = false;
    // The parsing thread's own.
    std::unordered_map<std::string, PendingDelivery> pending_;
    // Each pending delivery, oldest first: kept earliest, then sent earliest.
    std::set<std::tuple<std::int64_t, std::uint64_t, std::string>> byAge_;
    std::uint64_t pendingBytes_ = 0;
    std::size_t pendingRecords_ = 0;
    std::int64_t now_ = 0;
    std::int64_t latestAllowed_ = 0; // of a snapshot's time
    std::int64_t keptAt_ = 0;      // of the record being taken
    std::int64_t oldestKept_ = 0;  // older ones have expired
    std::unordered_map<std::string, Dropped> dropped_;
    std::size_t droppedRecords_[4] = {};
    std::unordered_set<std::string> done_;
    std::vector<std::string> setAsideDeliveries_;
    std::size_t setAside_ = 0;
    // The snapshot being parsed.
    SnapshotRow row_;
    std::string rowDelivery_;
    std::string future_; // why it is set aside before it is read, empty when it is not
    std::int64_t instances_ = 0;
    std::int64_t properties_ = 0;
    std::size_t begun_ = 0;
    ProgressLine progress_;
    // Declared last: its thread ends before what it loads into goes.
    std::unique_ptr<store::InstancePipe> pipe_;
};

template <store::HistoryStore Store>
int loadInto(const ReadOptions& options, const ReaderOutside& outside) {
    LoadSink<Store> sink(options);
    if (!sink.open())
        return sink.answeredWrongly() ? kReadIncomplete : kReadSourceFailed;
    return readSnapshots(options, outside, sink);
}

} // namespace

int runLoad(const ReadOptions& options, const ReaderOutside& outside) {
    if (!options.clickhouse.empty())
        return loadInto<store::ClickHouseStore>(options, outside);
    return loadInto<store::SqliteStore>(options, outside);
}

} // namespace zv::reader
