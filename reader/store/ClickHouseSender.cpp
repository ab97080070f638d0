#include "reader/store/ClickHouseSender.h"

namespace zv::reader::store {

ClickHouseSender::~ClickHouseSender() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ClickHouseSender::Open(const ClickHouseUrl& url, std::string& error) {
    if (!client_.Open(url, {}, error)) {
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

bool ClickHouseSender::Send(const char* table, const char* columns, std::string&& rows, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return queue_.empty() || queuedBytes_ + rows.size() <= kQueuedBytes || !failure_.empty();
    });
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    queuedBytes_ += rows.size();
    queue_.push_back({table, columns, std::move(rows)});
    changed_.notify_all();
    return true;
}

bool ClickHouseSender::Wait(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || !failure_.empty(); });
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    return true;
}

void ClickHouseSender::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) {
            return;
        }
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= batch.rows.size();
        busy_ = true;
        lock.unlock();
        std::string why;
        const bool sent = client_.Insert(batch.table, batch.columns, batch.rows, why, "RowBinary");
        lock.lock();
        busy_ = false;
        if (!sent) {
            failure_ = "cannot write the rows of " + std::string(batch.table) + ": " + why;
            queue_.clear();
            queuedBytes_ = 0;
        }
        changed_.notify_all();
    }
}

} // namespace zv::reader::store
