#pragma once
// Inserts sent on threads of their own, so that the loader parses the next
// snapshots while ClickHouse takes in the last ones, and the server takes
// in several at once (one insert is about one of its processors). Batches
// go in the order they were handed over; an ordered one (a snapshot row,
// a cursor) only once everything before it is in, and nothing after it
// before it is in. After a failure nothing more is sent: a snapshot row
// must never arrive without the rows before it.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader/store/ClickHouseClient.h"

namespace zv::reader::store {

class ClickHouseSender {
public:
    // Bytes waiting at most, besides the batches being sent; a loader that
    // is faster waits for them.
    static constexpr std::size_t kQueuedBytes = 32u << 20;
    static constexpr std::size_t kConnections = 4;

    ClickHouseSender() = default;
    ~ClickHouseSender();
    ClickHouseSender(const ClickHouseSender&) = delete;
    ClickHouseSender& operator=(const ClickHouseSender&) = delete;

    // Loaders on several lanes share the server's connections and the
    // bytes that may wait.
    bool Open(const ClickHouseUrl& url, std::string& error, std::size_t connections = kConnections,
              std::size_t queuedBytes = kQueuedBytes);
    // Takes the rows, in RowBinary form; false when an earlier insert
    // failed (error says why).
    bool Send(const char* table, const char* columns, std::string&& rows, std::string& error, bool ordered = false);
    // Waits until everything handed over is in; false on a failure.
    bool Wait(std::string& error);

private:
    struct Batch {
        const char* table;
        const char* columns;
        std::string rows;
        bool ordered = false;
    };
    void run(ClickHouseClient& client);
    // Under the lock.
    bool mayTakeNext() const;

    std::vector<std::unique_ptr<ClickHouseClient>> clients_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t queuedBound_ = kQueuedBytes;
    std::size_t sending_ = 0;
    bool orderedSending_ = false;
    bool stopping_ = false;
    std::string failure_;
};

} // namespace zv::reader::store
