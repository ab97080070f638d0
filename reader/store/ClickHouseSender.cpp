/*
 * Send puts batches into a queue bounded by bytes, and worker threads, one to a connection, take
 * them out and insert them without holding the lock. The queue, counters and first failure are
 * shared under mutex_, and changed_ wakes senders, Wait and workers alike, so each checks its own
 * condition again. Open has to succeed before anything is sent, and a failure stays for all later
 * calls.
 */
#include "reader/store/ClickHouseSender.h"

namespace zv::reader::store {

// Batches still queued are sent before the threads end, but a failure then reaches nobody; call
// Wait first to learn of it.
ClickHouseSender::~ClickHouseSender() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool ClickHouseSender::Open(const ClickHouseUrl& url, std::string& error, std::size_t connections,
                            std::size_t queuedBytes) {
    queuedBound_ = queuedBytes;
    for (std::size_t i = 0; i < connections; ++i) {
        auto client = std::make_unique<ClickHouseClient>();
        if (!client->Open(url, {}, error)) {
            return false;
        }
        clients_.push_back(std::move(client));
    }
    // Threads start only when all clients are open, so a failed Open leaves none running.
    for (auto& client : clients_) {
        ClickHouseClient* own = client.get();
        threads_.emplace_back([this, own] { run(*own); });
    }
    return true;
}

bool ClickHouseSender::Send(const char* table, const char* columns, std::string&& rows, std::string& error,
                            bool ordered) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue takes a batch of any size, or one larger than the bound would wait forever.
    changed_.wait(lock, [&] {
        return queue_.empty() || queuedBytes_ + rows.size() <= queuedBound_ || !failure_.empty();
    });
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    queuedBytes_ += rows.size();
    queue_.push_back({table, columns, std::move(rows), ordered});
    changed_.notify_all();
    return true;
}

bool ClickHouseSender::Wait(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && sending_ == 0) || !failure_.empty(); });
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    return true;
}

bool ClickHouseSender::mayTakeNext() const {
    return !queue_.empty() && !orderedSending_ && (!queue_.front().ordered || sending_ == 0);
}

void ClickHouseSender::run(ClickHouseClient& client) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return mayTakeNext() || (stopping_ && queue_.empty()); });
        // Awake with nothing to take means stopping with an empty queue.
        if (!mayTakeNext()) {
            return;
        }
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= batch.rows.size();
        ++sending_;
        orderedSending_ = batch.ordered;
        lock.unlock();
        std::string why;
        const bool sent = client.Insert(batch.table, batch.columns, batch.rows, why, "RowBinary");
        lock.lock();
        --sending_;
        orderedSending_ = false;
        if (!sent && failure_.empty()) {
            failure_ = "cannot write the rows of " + std::string(batch.table) + ": " + why;
        }
        if (!failure_.empty()) {
            queue_.clear();
            queuedBytes_ = 0;
        }
        changed_.notify_all();
    }
}

} // namespace zv::reader::store
