#pragma once
// Deliveries inflated and parsed on several threads at once, each into a
// spool of its instances, and handed to the sink on the caller's thread in
// the order they were given: a host's snapshots still reach it oldest
// first. A sink with lanes (SnapshotSink::lane) has each host's
// deliveries parsed on one lane, in the order given, straight into that
// lane's sink: nothing crosses between threads but the pieces. What is in
// flight is bounded: at most two jobs per thread, and no new one while the
// pieces held pass a bound.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/DocumentParser.h"
#include "platform/Threads.h"
#include "reader/source/Deliveries.h"
#include "reader/source/SnapshotFeed.h"

namespace zv::reader {

class SnapshotJobs {
public:
    static constexpr std::uint64_t kHeldPieces = 64u << 20;

    SnapshotJobs(std::size_t threads, const document::DocumentLimits& limits, std::u16string zlibLibrary,
                 SnapshotSink& target);
    ~SnapshotJobs();
    SnapshotJobs(const SnapshotJobs&) = delete;
    SnapshotJobs& operator=(const SnapshotJobs&) = delete;

    // `summary` gets its verdict when the snapshot is handed on; it must
    // stay where it is until then.
    void submit(DeliverySummary& summary, const values::SnapshotRow& row, std::vector<std::string> pieces);
    // Every job handed on.
    void drain();

private:
    struct Job;
    struct Worker;

    static void run(void* self);
    void work(Worker& worker, Job& job);
    // On a lane: parsed into its sink as the inline feed does it.
    void parseInLane(Worker& worker, Job& job);
    // Inflated into the parser; whether all of it was there.
    bool inflate(Worker& worker, Job& job, document::DocumentParser& parser, bool& parsing);
    std::size_t laneOf(const values::HostKey& host, std::uint64_t declared);
    // Under the lock: the verdicts of the jobs the lanes are done with.
    void takeDone();
    // Under the lock: hands on the jobs done at the head, the lock let go
    // meanwhile.
    void handOnDone(std::unique_lock<std::mutex>& lock);
    void handOn(Job& job);

    const document::DocumentLimits& limits_;
    const std::u16string zlibLibrary_;
    SnapshotSink& target_;
    std::size_t inFlightBound_ = 2;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> inFlight_; // in the order given
    std::deque<Job*> waiting_;                  // not yet taken by a thread
    bool lanes_ = false;
    std::unordered_map<std::u16string, std::size_t> laneOfHost_; // the reading thread's
    std::uint64_t heldBytes_ = 0;
    bool stopping_ = false;
};

} // namespace zv::reader
