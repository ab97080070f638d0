/*
 * Passes parsed instances to a consumer in batches, on a worker thread if one could be started,
 * else by direct call. The caller fills its batch without the lock; handOver queues it, loop takes
 * the oldest, and emptied batches go back to be filled again. A snapshot runs through begin, push
 * and drain in that order.
 */
#include "reader/load/InstancePipe.h"

#include <utility>

namespace zv::reader::load {

InstancePipe::InstancePipe(Consumer consumer) : consumer_(std::move(consumer)) {
    threaded_ = platform::usableProcessors() > 1 && thread_.start(&InstancePipe::work, this);
}

InstancePipe::~InstancePipe() {
    if (threaded_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void InstancePipe::work(void* self) {
    static_cast<InstancePipe*>(self)->loop();
}

void InstancePipe::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !full_.empty(); });
        // Stopping takes effect only once the queue is empty, so batches already handed over are
        // still worked through.
        if (full_.empty())
            return;
        Batch batch = std::move(full_.front());
        full_.erase(full_.begin());
        // Set under the lock that took the batch off, or drain could see an empty queue while its
        // instances are still loading.
        busy_ = true;
        const bool refused = refused_;
        lock.unlock();
        // After a refusal batches are still taken but not consumed, so that neither handOver nor
        // drain waits forever.
        bool ok = !refused;
        for (const document::ParsedInstance& instance : batch)
            if (ok)
                ok = consumer_(instance);
        lock.lock();
        refused_ = refused_ || !ok;
        busy_ = false;
        spare_.push_back(std::move(batch));
        changed_.notify_all();
    }
}

// The pipe must be drained first: a batch still queued would count towards the new snapshot.
void InstancePipe::begin() {
    const std::lock_guard<std::mutex> lock(mutex_);
    refused_ = false;
    used_ = 0;
}

void InstancePipe::handOver(std::unique_lock<std::mutex>& lock) {
    // A reused batch may be longer than its new content: with 10 in use of 256, the other 246 are
    // old instances.
    filling_.resize(used_);
    changed_.wait(lock, [&] { return full_.size() < kBatchesAhead; });
    full_.push_back(std::move(filling_));
    used_ = 0;
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_.clear();
    }
    changed_.notify_all();
}

bool InstancePipe::push(const document::ParsedInstance& instance) {
    if (!threaded_) {
        refused_ = refused_ || !consumer_(instance);
        return !refused_;
    }
    // Copied into an instance of the batch: its strings keep their storage.
    if (used_ < filling_.size())
        filling_[used_] = instance;
    else
        filling_.push_back(instance);
    ++used_;
    if (used_ < kBatch)
        return true;
    // With the thread, a refusal is noticed only when a batch is full.
    std::unique_lock<std::mutex> lock(mutex_);
    if (refused_)
        return false;
    handOver(lock);
    return true;
}

bool InstancePipe::drain() {
    if (!threaded_)
        return !refused_;
    std::unique_lock<std::mutex> lock(mutex_);
    if (used_ > 0)
        handOver(lock);
    changed_.wait(lock, [&] { return full_.empty() && !busy_; });
    return !refused_;
}

} // namespace zv::reader::load
