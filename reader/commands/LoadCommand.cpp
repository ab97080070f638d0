#include "reader/commands/LoadCommand.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/DocumentParser.h"
#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/source/ExportedEntry.h"
#include "reader/source/SnapshotFeed.h"
#include "reader/store/ClickHouseStore.h"
#include "reader/store/History.h"
#include "reader/store/InstancePipe.h"
#include "reader/store/SqliteStore.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using document::ParsedInstance;
using values::SnapshotRow;

bool openStore(store::SqliteStore& store, const ReadOptions& o, std::string& shown) {
    shown = o.sqlite;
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
    return store.open(url);
}

// Each snapshot loaded into Store with its history: parsed on the
// reader's thread, written on the pipe's.
template <class Store>
class LoadSink final : public SnapshotSink {
public:
    explicit LoadSink(const ReadOptions& o) : o_(o) {}
    LoadSink(const LoadSink&) = delete;
    LoadSink& operator=(const LoadSink&) = delete;

    bool open() {
        if (!openStore(store_, o_, shown_) || !store_.readCursors(cursors_)) {
            if (!store_.error().empty())
                say(store_.error());
            return false;
        }
        pipe_ = std::make_unique<store::InstancePipe>([this](store::LoadWork& work) { load(work); });
        return true;
    }

    // A snapshot is parsed once, into the pipe; one that turns out not
    // whole is abandoned there. Whether it was loaded shows later.
    void begin(const SnapshotRow& row, const std::string& delivery) override {
        progress(false);
        instances_ = 0;
        properties_ = 0;
        pipe_->begin(row, delivery);
    }
    void instance(const ParsedInstance& instance) override {
        ++instances_;
        properties_ += static_cast<std::int64_t>(instance.properties.size());
        pipe_->push(instance);
    }
    void end(SnapshotEnd how) override { pipe_->end(how == SnapshotEnd::Whole, instances_, properties_); }

    // Records of deliveries not complete, kept until they are.
    void record(const SourceEntry& entry, const DeliveryRecord& record) override {
        takeDone();
        if (done_.count(record.key) == 0)
            pending_[record.key].emplace_back(std::to_string(record.number) + ":" + std::to_string(record.digest),
                                              exportEntry(entry));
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
        store_.readPending([&](std::string_view bytes) { readExportedEntries(bytes, take); });
    }

    // Cursors and the records still pending, together, once every snapshot
    // is loaded.
    bool reachedPlaces(const std::map<std::string, std::string>& cursors) override {
        pipe_->drain();
        takeDone();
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

    int finish() override {
        if (pipe_)
            pipe_->drain();
        progress(true);
        // A store that sends in batches has sent nothing for sure before this.
        if constexpr (requires(Store & s) { s.flush(); }) {
            if (!store_.flush()) {
                say(store_.error());
                return kReadIncomplete;
            }
        }
        const std::size_t loaded = loaded_;
        const std::size_t already = already_;
        say(std::to_string(loaded) + (loaded == 1 ? " snapshot" : " snapshots") + " loaded into " + shown_ +
            (already > 0 ? ", " + std::to_string(already) + " there already" : ""));
        return failed_ ? kReadIncomplete : kReadOk;
    }

private:
    // On the pipe's thread: one step of a snapshot's loading.
    void load(store::LoadWork& work) {
        switch (work.kind) {
        case store::LoadWork::Kind::Begin:
            delivery_ = work.delivery;
            loadingOne_ = false;
            switch (history_.begin(work.row)) {
            case store::BeginResult::Failed:
                fail();
                return;
            case store::BeginResult::AlreadyLoaded:
                ++already_;
                done(delivery_);
                return;
            case store::BeginResult::Loading:
                loadingOne_ = true;
                return;
            }
            return;
        case store::LoadWork::Kind::Instances:
            for (const ParsedInstance& instance : work.instances)
                if (loadingOne_ && !history_.instance(instance)) {
                    loadingOne_ = false;
                    fail();
                }
            return;
        case store::LoadWork::Kind::End:
            if (!loadingOne_)
                return;
            loadingOne_ = false;
            if (!work.whole) {
                history_.abandon();
                return;
            }
            if (history_.row().instances < 0) {
                history_.row().instances = work.instanceCount;
                history_.row().properties = work.propertyCount;
            }
            if ((!delivery_.empty() && !store_.dropPending(delivery_)) || !history_.finish()) {
                history_.abandon();
                fail();
                return;
            }
            ++loaded_;
            done(delivery_);
            return;
        }
    }

    void fail() {
        say(store_.error());
        failed_ = true;
    }

    void done(const std::string& delivery) {
        if (delivery.empty())
            return;
        const std::lock_guard<std::mutex> lock(doneMutex_);
        doneSoFar_.push_back(delivery);
    }

    // A later copy of one of its records is no delivery to wait for.
    void takeDone() {
        std::vector<std::string> done;
        {
            const std::lock_guard<std::mutex> lock(doneMutex_);
            done.swap(doneSoFar_);
        }
        for (const std::string& delivery : done) {
            pending_.erase(delivery);
            done_.insert(delivery);
        }
    }

    void progress(bool last) {
        if (!platform::standardErrorIsTerminal())
            return;
        if (last) {
            if (progressShown_)
                platform::writeConsole(u"\n");
            return;
        }
        progressShown_ = true;
        platform::writeConsole(fromUtf8("\r" + std::to_string(loaded_) + " snapshots loaded"));
    }

    const ReadOptions& o_;
    Store store_;
    store::History<Store> history_{store_};
    std::string shown_;
    std::map<std::string, std::string> cursors_;
    // The pipe's thread's own.
    std::string delivery_;
    bool loadingOne_ = false;
    // Told across the threads.
    std::atomic<std::size_t> loaded_{0};
    std::atomic<std::size_t> already_{0};
    std::atomic<bool> failed_{false};
    std::mutex doneMutex_;
    std::vector<std::string> doneSoFar_;
    // The parsing thread's own.
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> pending_;
    std::unordered_set<std::string> done_;
    std::int64_t instances_ = 0; // of the snapshot being parsed
    std::int64_t properties_ = 0;
    bool progressShown_ = false;
    // Declared last: its thread ends before what it loads into goes.
    std::unique_ptr<store::InstancePipe> pipe_;
};

template <class Store>
int loadInto(const ReadOptions& options, const ReaderOutside& outside) {
    LoadSink<Store> sink(options);
    if (!sink.open())
        return kReadSourceFailed;
    return readSnapshots(options, outside, sink);
}

} // namespace

int runLoad(const ReadOptions& options, const ReaderOutside& outside) {
    if (!options.clickhouse.empty())
        return loadInto<store::ClickHouseStore>(options, outside);
    return loadInto<store::SqliteStore>(options, outside);
}

} // namespace zv::reader
