#pragma once
// A lane of the load: the hosts whose deliveries SnapshotJobs routes to it
// are parsed, prepared, compared with their history and turned into rows
// on its one thread, into a store of its own (ClickHouseStore::openLane),
// which sends them itself. A host is on one lane only, so its snapshots
// still go into its history oldest first, and its remembered state and
// the rows that wait of it are the lane's alone.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/commands/SnapshotLoader.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/SnapshotFeed.h"
#include "reader/source/SnapshotLimits.h"
#include "reader/values/SnapshotRow.h"

namespace zv::reader {

// Why a snapshot from the future is set aside, empty for one that is not:
// it would be its host's newest for good.
inline std::string fromTheFuture(const values::SnapshotRow& row, std::int64_t latestAllowed,
                                 std::int64_t clockSkewSeconds) {
    if (row.takenAt <= latestAllowed)
        return {};
    return "dated " + utcMicroseconds(row.takenAt) + ", more than " + std::to_string(clockSkewSeconds) +
           " s after the loader's clock (--clock-skew raises the limit)";
}

template <store::HistoryStore Store>
class LoadLane final : public SnapshotSink {
public:
    LoadLane(LoadTally& tally, std::int64_t latestAllowed, std::int64_t clockSkewSeconds)
        : tally_(tally), latestAllowed_(latestAllowed), clockSkewSeconds_(clockSkewSeconds) {}
    LoadLane(const LoadLane&) = delete;
    LoadLane& operator=(const LoadLane&) = delete;

    Store& store() { return store_; }

    // On the reading thread, as a delivery is routed here: the digests of
    // its records, kept until its snapshot begins.
    void expect(const std::string& delivery, std::vector<std::string> digests) {
        const std::lock_guard<std::mutex> lock(mutex_);
        expected_[delivery] = std::move(digests);
    }

    void begin(const values::SnapshotRow& row, const std::string& delivery) override {
        row_ = row;
        delivery_ = delivery;
        instances_ = 0;
        properties_ = 0;
        std::vector<std::string> digests;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (const auto at = expected_.find(delivery); at != expected_.end()) {
                digests = std::move(at->second);
                expected_.erase(at);
            }
        }
        future_ = fromTheFuture(row, latestAllowed_, clockSkewSeconds_);
        if (future_.empty())
            loader_.begin(row, delivery, std::move(digests));
    }
    void instance(const document::ParsedInstance& instance) override {
        if (!future_.empty())
            return;
        ++instances_;
        properties_ += static_cast<std::int64_t>(instance.properties.size());
        loader_.instance(instance, nullptr);
    }
    void end(const SnapshotEnding& ending) override {
        if (!future_.empty())
            return setAside(future_);
        if (ending.how == SnapshotEnd::SetAside)
            setAside(ending.why);
        loader_.end(ending.how == SnapshotEnd::Whole, instances_, properties_, {});
    }
    int finish() override { return 0; }

private:
    // The reading thread forgets its records (LoadSink::takeDone).
    void setAside(const std::string& why) {
        say(shownSnapshot(row_, true) + ": set aside: " + why);
        tally_.finished(delivery_, &LoadTally::setAside);
    }

    LoadTally& tally_;
    const std::int64_t latestAllowed_;
    const std::int64_t clockSkewSeconds_;
    Store store_;
    SnapshotLoader<Store> loader_{store_, tally_};
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> expected_;
    values::SnapshotRow row_;
    std::string delivery_;
    std::string future_;
    std::int64_t instances_ = 0;
    std::int64_t properties_ = 0;
};

} // namespace zv::reader
