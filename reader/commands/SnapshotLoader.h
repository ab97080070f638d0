#pragma once
// The loading of one snapshot at a time into a store with its history, in
// the steps the parsing hands on (begin, instances, end), on whichever
// thread loads: the pipe's writing thread, or a lane of hosts of its own
// (LoadLane.h). What the reading thread must learn goes into a LoadTally.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/store/History.h"
#include "reader/store/PreparedInstance.h"
#include "reader/store/StoreConcepts.h"
#include "reader/values/SnapshotRow.h"
#include "text/Utf.h"

namespace zv::reader {

// Told by the loading threads to the reading thread.
struct LoadTally {
    std::atomic<std::size_t> loaded{0};
    std::atomic<std::size_t> already{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::vector<std::string> done;     // deliveries loaded, or there already
    std::vector<std::string> setAside; // deliveries a lane set aside

    void finished(const std::string& delivery, std::vector<std::string> LoadTally::*list = &LoadTally::done) {
        if (delivery.empty())
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        (this->*list).push_back(delivery);
    }
};

template <store::HistoryStore Store>
class SnapshotLoader {
public:
    SnapshotLoader(Store& store, LoadTally& tally) : store_(store), tally_(tally) {}

    // `delivery` names its pending records, empty for a document;
    // `digests` are those of its records.
    void begin(const values::SnapshotRow& row, const std::string& delivery, std::vector<std::string> digests) {
        delivery_ = delivery;
        digests_ = std::move(digests);
        loadingOne_ = false;
        switch (history_.begin(row)) {
        case store::BeginResult::Failed:
            fail();
            return;
        case store::BeginResult::AlreadyLoaded:
            // A document file is known to be the same one at its end.
            tally_.already += delivery_.empty() ? 0 : 1;
            alreadyRow_ = delivery_.empty() ? std::optional<values::SnapshotRow>(row) : std::nullopt;
            tally_.finished(delivery_);
            return;
        case store::BeginResult::Loading:
            loadingOne_ = true;
            return;
        }
    }

    // `prepared` may be null: the history prepares the instance itself.
    void instance(const document::ParsedInstance& parsed, store::PreparedInstance* prepared) {
        if (loadingOne_ && !(prepared != nullptr ? history_.instance(parsed, *prepared) : history_.instance(parsed))) {
            loadingOne_ = false;
            fail();
        }
    }

    // `digest` of a document file's bytes, empty for a delivery.
    void end(bool whole, std::int64_t instances, std::int64_t properties, const std::string& digest) {
        if (alreadyRow_) {
            if (whole)
                sameDocument(*alreadyRow_, digest);
            alreadyRow_.reset();
        }
        if (!loadingOne_)
            return;
        loadingOne_ = false;
        if (!whole) {
            history_.abandon();
            return;
        }
        if (history_.row().instances < 0) {
            history_.row().instances = instances;
            history_.row().properties = properties;
        }
        if ((!delivery_.empty() && !store_.dropPending(delivery_)) || !addLoaded() ||
            (!digest.empty() && !store_.addDigest(history_.snapshotId(), digest)) || !history_.finish()) {
            history_.abandon();
            fail();
            return;
        }
        ++tally_.loaded;
        tally_.finished(delivery_);
    }

private:
    void fail() {
        say(store_.error());
        tally_.failed = true;
    }

    // A document file under the name of one loaded: there already when it
    // is the same, an error when it is another.
    void sameDocument(const values::SnapshotRow& row, const std::string& digest) {
        std::string loaded;
        std::u16string source;
        if (!store_.readDigest(row, loaded, source))
            return fail();
        if (loaded.empty() || loaded == digest) {
            ++tally_.already;
            return;
        }
        say(printable(toUtf8(row.source)) + ": another document than the one loaded under its name from " +
            printable(toUtf8(source)) + "; not loaded");
        tally_.failed = true;
    }

    // With its snapshot: the records a later copy of one is told by.
    bool addLoaded() {
        for (const std::string& digest : digests_)
            if (!store_.addLoaded(delivery_, digest))
                return false;
        return true;
    }

    Store& store_;
    store::History<Store> history_{store_};
    LoadTally& tally_;
    std::string delivery_;
    std::vector<std::string> digests_;
    std::optional<values::SnapshotRow> alreadyRow_; // a document file loaded before, until its end
    bool loadingOne_ = false;
};

} // namespace zv::reader
