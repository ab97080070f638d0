#pragma once
// Inserts sent on a thread of their own, in the order they were handed
// over, so that the loader parses the next snapshots while ClickHouse takes
// in the last ones. After a failure nothing more is sent: a snapshot row
// must never arrive without the rows before it.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "reader/store/ClickHouseClient.h"

namespace zv::reader::store {

class ClickHouseSender {
public:
    // Bytes waiting at most; a loader that is faster waits for them.
    static constexpr std::size_t kQueuedBytes = 32u << 20;

    ClickHouseSender() = default;
    ~ClickHouseSender();
    ClickHouseSender(const ClickHouseSender&) = delete;
    ClickHouseSender& operator=(const ClickHouseSender&) = delete;

    bool Open(const ClickHouseUrl& url, std::string& error);
    // Takes the rows, in RowBinary form; false when an earlier insert
    // failed (error says why).
    bool Send(const char* table, const char* columns, std::string&& rows, std::string& error);
    // Waits until everything handed over is in; false on a failure.
    bool Wait(std::string& error);

private:
    struct Batch {
        const char* table;
        const char* columns;
        std::string rows;
    };
    void run();

    ClickHouseClient client_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    std::size_t queuedBytes_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::string failure_;
};

} // namespace zv::reader::store
