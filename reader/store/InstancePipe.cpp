/*
 * Gathers parsed instances into batches and passes them, between the begin and end of their
 * snapshot, through one queue to a worker function, which takes the work in the order it was
 * handed over. Preparing threads may claim batches anywhere in the queue and finish them in any
 * order, but the writing thread takes only the front one, once it is ready. One mutex guards the
 * queue, its byte count and the flags, and one condition variable tells of their changes. The
 * batch being filled belongs to the calling thread and is touched by no other.
 */
#include "reader/store/InstancePipe.h"

#include <utility>

namespace zv::reader::store {

InstancePipe::InstancePipe(Worker worker, std::size_t preparers, ValueForm form)
    : worker_(std::move(worker)), form_(form) {
    // Started in the body, since the threads use the mutex, condition variable and queue, which
    // are declared after thread_ and exist only by now.
    threaded_ = platform::usableProcessors() > 1 && thread_.start(&InstancePipe::work, this);
    for (std::size_t i = 0; threaded_ && i < preparers; ++i) {
        auto thread = std::make_unique<platform::Thread>();
        // Fewer threads than asked for, or none, will do: handOver looks at preparers_ to decide
        // whether a batch has to wait for preparation.
        if (!thread->start(&InstancePipe::prepare, this))
            break;
        preparers_.push_back(std::move(thread));
    }
}

InstancePipe::~InstancePipe() {
    // Also sends off the batch still being filled, which no other thread knows of; after stop_
    // nothing more may be handed over.
    drain();
    if (threaded_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        for (auto& thread : preparers_)
            thread->join();
    }
}

void InstancePipe::prepare(void* self) {
    static_cast<InstancePipe*>(self)->prepareLoop();
}

// Any batch not yet claimed, the oldest first: the deque keeps each
// element where it is while others are added at its end or taken from its
// front, and the writer takes none before it is ready.
void InstancePipe::prepareLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        LoadWork* next = nullptr;
        changed_.wait(lock, [&] {
            for (LoadWork& w : queue_)
                if (!w.ready && !w.claimed) {
                    next = &w;
                    return true;
                }
            return stop_;
        });
        if (next == nullptr)
            return;
        next->claimed = true;
        // Preparation runs unlocked so that several batches proceed at once: claimed keeps other
        // preparers off this one, and ready, still false, keeps the writer from taking it.
        lock.unlock();
        // A reused batch may bring more or fewer entries than it now has instances; the two are
        // matched by index.
        next->prepared.resize(next->instances.size());
        for (std::size_t i = 0; i < next->instances.size(); ++i)
            prepareInstance(next->instances[i], next->prepared[i], form_);
        lock.lock();
        next->ready = true;
        changed_.notify_all();
    }
}

void InstancePipe::work(void* self) {
    static_cast<InstancePipe*>(self)->loop();
}

void InstancePipe::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return (stop_ && queue_.empty()) || (!queue_.empty() && queue_.front().ready); });
        if (queue_.empty())
            return;
        LoadWork work = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= work.bytes;
        // Set under the same lock as the removal, so that drain cannot see an empty queue while
        // this work is still to be done.
        busy_ = true;
        lock.unlock();
        worker_(work);
        lock.lock();
        busy_ = false;
        // A batch of large instances gives its storage back.
        if (work.kind == LoadWork::Kind::Instances && work.bytes < kBatchBytes)
            spare_.push_back(std::move(work));
        changed_.notify_all();
    }
}

void InstancePipe::handOver(LoadWork work) {
    if (!threaded_) {
        worker_(work);
        // A batch of large instances gives its storage back.
        if (work.kind == LoadWork::Kind::Instances && work.bytes < kBatchBytes)
            spare_.push_back(std::move(work));
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue takes work of any size, or a batch above kAheadBytes would wait forever. The
    // bytes are tested before the new ones are added, so 31 MiB queued still lets another batch
    // in.
    changed_.wait(lock, [&] { return queue_.empty() || (queue_.size() < kAhead && queuedBytes_ < kAheadBytes); });
    // A spare batch comes back with both flags as its last use left them. Begin and End need no
    // preparation and are ready at once.
    work.claimed = false;
    work.ready = work.kind != LoadWork::Kind::Instances || preparers_.empty();
    queuedBytes_ += work.bytes;
    queue_.push_back(std::move(work));
    changed_.notify_all();
}

void InstancePipe::flushInstances() {
    if (used_ == 0)
        return;
    filling_.kind = LoadWork::Kind::Instances;
    // Instances past used_ are left over from an earlier use of the batch and must not reach the
    // worker.
    filling_.instances.resize(used_);
    handOver(std::move(filling_));
    used_ = 0;
    // The writing thread puts batches into spare_ under this lock.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = LoadWork();
    }
    filling_.bytes = 0;
}

void InstancePipe::begin(const SnapshotRow& row, const std::string& delivery, std::vector<std::string> digests) {
    // Instances still held here belong to the snapshot before and have to go ahead of the new one.
    flushInstances();
    LoadWork work;
    work.kind = LoadWork::Kind::Begin;
    work.row = row;
    work.delivery = delivery;
    work.digests = std::move(digests);
    handOver(std::move(work));
}

void InstancePipe::push(const document::ParsedInstance& instance) {
    // Copied into an instance of the batch: its strings keep their storage.
    if (used_ < filling_.instances.size())
        filling_.instances[used_] = instance;
    else
        filling_.instances.push_back(instance);
    // An estimate in UTF-16 units: a property with name of 4, type of 6 and one value of 5 adds 4
    // + 6 + 8 + 5 + 8 = 31, so 62 bytes.
    std::size_t bytes = instance.className.size() + instance.path.size();
    for (const document::ParsedProperty& p : instance.properties) {
        bytes += p.name.size() + p.type.size() + 8;
        for (const std::u16string& v : p.values)
            bytes += v.size() + 8;
    }
    filling_.bytes += bytes * sizeof(char16_t);
    if (++used_ == kBatch || filling_.bytes >= kBatchBytes)
        flushInstances();
}

void InstancePipe::end(bool whole, std::int64_t instances, std::int64_t properties, std::string digest) {
    flushInstances();
    LoadWork work;
    work.kind = LoadWork::Kind::End;
    work.whole = whole;
    work.digest = std::move(digest);
    work.instanceCount = instances;
    work.propertyCount = properties;
    handOver(std::move(work));
}

void InstancePipe::drain() {
    flushInstances();
    if (!threaded_)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Work being done is no longer in the queue, so busy_ has to be asked as well.
    changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

} // namespace zv::reader::store
