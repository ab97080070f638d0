#pragma once
// Instances handed from the thread that inflates and parses a document to
// one that loads them, so that parsing and the database's work overlap on
// two processors. With one processor, or no thread to be had, the
// instances are loaded as they come, on the caller's thread.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "document/DocumentParser.h"
#include "platform/Threads.h"

namespace zv::reader::load {

class InstancePipe {
public:
    // False stops the loading of the snapshot.
    using Consumer = std::function<bool(const document::ParsedInstance&)>;

    explicit InstancePipe(Consumer consumer);
    ~InstancePipe();
    InstancePipe(const InstancePipe&) = delete;
    InstancePipe& operator=(const InstancePipe&) = delete;

    // Starts a snapshot.
    void begin();
    // False once the consumer has refused one of this snapshot's instances.
    bool push(const document::ParsedInstance& instance);
    // Waits until every instance pushed is loaded; the consumer's verdict.
    bool drain();

private:
    static void work(void* self);
    void loop();
    void handOver(std::unique_lock<std::mutex>& lock);

    using Batch = std::vector<document::ParsedInstance>;
    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kBatchesAhead = 8;

    Consumer consumer_;
    platform::Thread thread_;
    bool threaded_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Batch> full_;  // handed over, oldest first
    std::vector<Batch> spare_; // emptied, their storage kept
    bool busy_ = false;        // the loader is on a batch
    bool stop_ = false;
    bool refused_ = false;

    // The caller's batch being filled, and how much of it is in use.
    Batch filling_;
    std::size_t used_ = 0;
};

} // namespace zv::reader::load
