/*
 * Inflates and parses compressed deliveries on worker threads and brings the results to a sink.
 * submit waits for room and queues a job, and run takes it off on a thread. Without lanes, work
 * fills a spool that handOn replays into the sink on the caller's thread; with lanes, parseInLane
 * feeds the lane's sink directly and takeDone merely collects verdicts. One mutex guards the
 * queues, done flags and byte counts, and one condition variable announces their changes. The
 * destructor lets queued jobs finish but hands nothing on, so a caller who wants all results calls
 * drain first.
 */
#include "reader/source/SnapshotJobs.h"

#include <algorithm>
#include <utility>

#include "platform/System.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DocumentFeed.h"
#include "reader/source/Inflater.h"
#include "reader/source/InstanceSpool.h"
#include "reader/source/SnapshotLimits.h"

namespace zv::reader {

using document::DocumentLimit;
using document::DocumentParser;
using document::ParsedInstance;

// inFlight_ owns the job while the queues merely point to it, so it may be freed only after done
// is seen under the lock. From leaving its queue until then, its contents belong to one thread.
struct SnapshotJobs::Job {
    DeliverySummary* summary = nullptr; // touched on the caller's thread only
    std::string key; // of the delivery
    values::SnapshotRow row;
    std::vector<std::string> pieces;
    std::uint64_t declared = 0;
    // Size of the compressed pieces, kept because inflate empties them before run takes this
    // amount off heldBytes_.
    std::uint64_t bytes = 0;
    // What the thread made of it.
    InstanceSpool spool;
    SnapshotEnding ending;
    std::string verdict;
    std::uint32_t heldError = 0;
    bool done = false;
};

struct SnapshotJobs::Worker {
    SnapshotJobs* owner = nullptr;
    platform::Thread thread;
    Inflater inflater;
    std::string zlibProblem;
    // Set at the first attempt even if that fails, so a worker loads zlib once and zlibProblem
    // answers for its later jobs.
    bool loaded = false;
    // On a lane: its sink, and the jobs given to it, oldest first.
    SnapshotSink* sink = nullptr;
    std::deque<Job*> queue;
    std::uint64_t outstanding = 0; // declared bytes of its jobs not done
};

SnapshotJobs::SnapshotJobs(std::size_t threads, const document::DocumentLimits& limits, std::u16string zlibLibrary,
                           SnapshotSink& target)
    : limits_(limits), zlibLibrary_(std::move(zlibLibrary)), target_(target) {
    std::vector<SnapshotSink*> lanes;
    // Asking stops at the first null lane, and i == 0 keeps back() off an empty vector. If the
    // third of 4 lanes is null, lanes ends with 3 entries and the shared queue is used.
    for (std::size_t i = 0; i < threads && (i == 0 || lanes.back() != nullptr); ++i)
        lanes.push_back(target_.lane(i, threads));
    lanes_ = threads > 1 && lanes.size() == threads && lanes.back() != nullptr;
    for (std::size_t i = 0; i < threads; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->owner = this;
        worker->sink = lanes_ ? lanes[i] : nullptr;
        if (!worker->thread.start(run, worker.get())) {
            lanes_ = false;
            break;
        }
        workers_.push_back(std::move(worker));
    }
    inFlightBound_ = 2 * std::max<std::size_t>(workers_.size(), 1);
}

// A host stays on the lane of its first delivery; a new host goes to the
// lane with the least work given and not done, so that the lanes finish
// together however few hosts there are.
std::size_t SnapshotJobs::laneOf(const values::HostKey& host, std::uint64_t declared) {
    // The NUL keeps the two parts distinct: without it "ab" with "c" and "a" with "bc" would share
    // a key.
    std::u16string key = host.name;
    key.push_back(u'\0');
    key.append(host.machineId);
    const auto [at, fresh] = laneOfHost_.try_emplace(std::move(key), 0);
    const std::lock_guard<std::mutex> lock(mutex_);
    // A tie keeps the lower index: with 5, 3 and 3 bytes outstanding, a new host gets lane 1.
    if (fresh)
        for (std::size_t i = 1; i < workers_.size(); ++i)
            if (workers_[i]->outstanding < workers_[at->second]->outstanding)
                at->second = i;
    workers_[at->second]->outstanding += declared;
    return at->second;
}

SnapshotJobs::~SnapshotJobs() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or a worker that has just tested it and is about to sleep could
        // miss the notice.
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
        worker->thread.join();
}

void SnapshotJobs::run(void* self) {
    auto& worker = *static_cast<Worker*>(self);
    SnapshotJobs& owner = *worker.owner;
    std::unique_lock<std::mutex> lock(owner.mutex_);
    std::deque<Job*>& waiting = owner.lanes_ ? worker.queue : owner.waiting_;
    for (;;) {
        owner.changed_.wait(lock, [&] { return owner.stopping_ || !waiting.empty(); });
        // An empty queue here means stopping_ is set; jobs still queued are done first, even when
        // stopping.
        if (waiting.empty())
            return;
        Job& job = *waiting.front();
        waiting.pop_front();
        lock.unlock();
        if (owner.lanes_)
            owner.parseInLane(worker, job);
        else
            owner.work(worker, job);
        lock.lock();
        job.done = true;
        owner.heldBytes_ -= job.bytes;
        worker.outstanding -= owner.lanes_ ? job.declared : 0;
        owner.changed_.notify_all();
    }
}

// As the inline feed does it: after a fault of the document the rest is
// still inflated; one past a limit is not inflated on, nor at all when its
// declared size is.
void SnapshotJobs::work(Worker& worker, Job& job) {
    DocumentParser parser(
        [&](const ParsedInstance& instance) {
            job.heldError = job.spool.add(instance);
            return job.heldError == 0;
        },
        limits_);
    if (job.declared > limits_.documentBytes) {
        parser.refuse(DocumentLimit::Document, "a document longer than " + std::to_string(limits_.documentBytes) +
                                                   " bytes (" + std::to_string(job.declared) + " declared)");
        // The verdict speaks of the pieces and the ending of the document, so a refused document
        // still has a complete delivery.
        job.verdict = std::string(kComplete);
        job.ending = {SnapshotEnd::SetAside, refusal(parser), 0};
        return;
    }
    bool parsing = true;
    const bool whole = inflate(worker, job, parser, parsing);
    // A limit is asked for first because it also stops the inflation, which would otherwise pass
    // for a delivery cut short. heldError is tested again after finish, in case finish hands the
    // callback a last instance.
    if (parser.refusedBy() != DocumentLimit::None) {
        job.ending = {SnapshotEnd::SetAside, refusal(parser), 0};
    } else if (job.heldError != 0 || !whole) {
        job.ending = {SnapshotEnd::NotWhole, {}, 0};
    } else if (!parsing || !parser.finish() || job.heldError != 0) {
        if (job.heldError == 0)
            job.verdict = "not a document: " + parser.error();
        job.ending = {job.heldError == 0 ? SnapshotEnd::NotADocument : SnapshotEnd::NotWhole, {}, 0};
    } else {
        job.ending = {SnapshotEnd::Whole, {}, 0};
    }
}

bool SnapshotJobs::inflate(Worker& worker, Job& job, DocumentParser& parser, bool& parsing) {
    if (!worker.loaded) {
        worker.loaded = true;
        std::string what;
        if (const std::uint32_t error = worker.inflater.load(zlibLibrary_, what))
            worker.zlibProblem = "cannot " + what + " (" + errorText(error) + ")";
    }
    bool whole = false;
    if (!worker.zlibProblem.empty()) {
        job.verdict = "not checked: " + worker.zlibProblem;
    } else {
        bool stopped = false;
        const std::string problem = worker.inflater.inflate(
            job.pieces, job.declared,
            [&](std::string_view chunk) {
                parsing = parsing && parser.feed(chunk);
                return parsing || parser.refusedBy() == DocumentLimit::None;
            },
            stopped);
        // Being stopped at a limit is no inconsistency, so the verdict stays complete while whole
        // is false.
        job.verdict = stopped || problem.empty() ? std::string(kComplete) : "inconsistent: " + problem;
        whole = !stopped && problem.empty();
    }
    // Freed now because a finished job may wait behind a slower, earlier one before it is handed
    // on.
    job.pieces.clear();
    job.pieces.shrink_to_fit();
    return whole;
}

// The instances go to the lane's sink as they are parsed; one found
// wanting at its end is abandoned there, as inline.
void SnapshotJobs::parseInLane(Worker& worker, Job& job) {
    DocumentFeed feed(job.row, *worker.sink, job.key);
    DocumentParser parser([&](const ParsedInstance& instance) { return feed.take(instance); }, limits_);
    if (job.declared > limits_.documentBytes) {
        parser.refuse(DocumentLimit::Document, "a document longer than " + std::to_string(limits_.documentBytes) +
                                                   " bytes (" + std::to_string(job.declared) + " declared)");
        job.verdict = std::string(kComplete);
        return feed.setAside(refusal(parser));
    }
    bool parsing = true;
    const bool whole = inflate(worker, job, parser, parsing);
    endDelivery(feed, parser, whole, parsing, job.verdict, printable(job.key));
}

void SnapshotJobs::takeDone() {
    // Lanes finish independently, so done jobs are taken from anywhere: of A, B and C with only B
    // done, B goes and the others stay. Order no longer matters, as the lane's sink already has
    // the instances.
    for (auto at = inFlight_.begin(); at != inFlight_.end();) {
        if (!(*at)->done) {
            ++at;
            continue;
        }
        // A record that came later may have found the delivery inconsistent.
        if ((*at)->summary->verdict.empty())
            (*at)->summary->verdict = (*at)->verdict;
        at = inFlight_.erase(at);
    }
}

void SnapshotJobs::handOn(Job& job) {
    // A record that came later may have found the delivery inconsistent.
    if (job.summary->verdict.empty())
        job.summary->verdict = job.verdict;
    // Through the feed, as inline, so the host's clock is learnt from the
    // document before the row begins.
    DocumentFeed feed(job.row, target_, job.summary->key);
    if (job.ending.how == SnapshotEnd::SetAside) {
        job.spool.clear();
        return feed.setAside(job.ending.why);
    }
    // An error from filling the spool bars the replay and is kept as the one reported.
    if (job.heldError == 0)
        job.heldError = job.spool.handOut([&](const ParsedInstance& instance) { feed.take(instance); });
    job.spool.clear();
    if (job.heldError == 0)
        job.heldError = feed.heldError();
    if (job.heldError != 0 || (job.ending.how == SnapshotEnd::Whole && !feed.begin())) {
        say(printable(job.summary->key) + ": cannot hold its instances in a scratch file (" +
            platform::errorText(job.heldError) + ")");
        if (job.ending.how == SnapshotEnd::Whole)
            job.ending = {SnapshotEnd::NotWhole, {}, 0};
    }
    feed.end(job.ending);
}

void SnapshotJobs::handOnDone(std::unique_lock<std::mutex>& lock) {
    if (lanes_)
        return takeDone();
    // Only the head may go: while A is being parsed, a finished B behind it waits, which keeps the
    // order of submission.
    while (!inFlight_.empty() && inFlight_.front()->done) {
        std::unique_ptr<Job> job = std::move(inFlight_.front());
        inFlight_.pop_front();
        lock.unlock();
        handOn(*job);
        // Destroyed before the lock is taken again, so that freeing its memory does not hold up
        // the workers.
        job.reset();
        lock.lock();
    }
}

void SnapshotJobs::submit(DeliverySummary& summary, const values::SnapshotRow& row, std::vector<std::string> pieces) {
    auto job = std::make_unique<Job>();
    job->summary = &summary;
    job->key = summary.key;
    job->row = row;
    job->declared = static_cast<std::uint64_t>(summary.figures.uncompressedSize);
    for (const std::string& piece : pieces)
        job->bytes += piece.size();
    job->pieces = std::move(pieces);
    // Without any thread the job is done and handed on before submit returns, with a temporary
    // worker that loads zlib for this job alone.
    if (workers_.empty()) {
        Worker self;
        work(self, *job);
        return handOn(*job);
    }
    Worker* lane = nullptr;
    if (lanes_) {
        // laneOf locks the mutex itself, so it must come before the lock below; the sink hears of
        // the routing before the lane can start the job.
        const std::size_t index = laneOf(row.host, job->declared);
        target_.routed(summary.key, index);
        lane = workers_[index].get();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        handOnDone(lock);
        // run pops a job before parsing it, so on a lane this bounds the jobs waiting, not the one
        // in work.
        const bool room = lane != nullptr ? lane->queue.size() < 2 : inFlight_.size() < inFlightBound_;
        const bool idle = lane != nullptr ? heldBytes_ == 0 : inFlight_.empty();
        // With 40 MiB held, a job of 30 MiB waits, since 70 is over the 64 of kHeldPieces. One of
        // 100 MiB is let in once idle holds; without that exception it would wait forever.
        if (room && (idle || heldBytes_ + job->bytes <= kHeldPieces))
            break;
        changed_.wait(lock);
    }
    heldBytes_ += job->bytes;
    (lane != nullptr ? lane->queue : waiting_).push_back(job.get());
    inFlight_.push_back(std::move(job));
    // Workers of different lanes and the caller share this condition variable, so notify_one could
    // wake one that has nothing to do.
    changed_.notify_all();
}

void SnapshotJobs::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        handOnDone(lock);
        if (inFlight_.empty())
            return;
        changed_.wait(lock);
    }
}

} // namespace zv::reader
