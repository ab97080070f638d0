#pragma once
// The loading of snapshots handed from the thread that inflates and parses
// their documents to one that writes them into the database, in order, so
// that parsing and the database's work overlap on two processors, also
// from one snapshot to the next. Threads of their own may prepare each
// batch of instances first (PreparedInstance.h), several batches at once,
// the writing thread taking them in order. With one processor, or no
// thread to be had, each piece of work is done as it comes, on the
// caller's thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/DocumentParser.h"
#include "platform/Threads.h"
#include "reader/store/History.h"
#include "reader/store/PreparedInstance.h"

namespace zv::reader::store {

struct LoadWork {
    enum class Kind : std::uint8_t { Begin, Instances, End };
    Kind kind = Kind::Instances;
    SnapshotRow row;      // Begin
    std::string delivery; // Begin: names its pending records; empty for a document
    std::vector<std::string> digests; // Begin: of the delivery's records
    std::vector<document::ParsedInstance> instances; // Instances
    std::vector<PreparedInstance> prepared; // of each of the instances, or empty
    bool whole = false;   // End: the document was whole
    std::int64_t instanceCount = 0; // End
    std::int64_t propertyCount = 0;
    std::string digest; // End: of a document file, empty for a delivery
    std::size_t bytes = 0; // Instances: about what their texts hold
    bool ready = true;     // Instances: prepared, when they are to be
    bool claimed = false;  // by a thread that prepares
};

class InstancePipe {
public:
    using Worker = std::function<void(LoadWork& work)>;

    // `preparers`: threads that prepare the instances, in the store's
    // form; with none the worker gets them unprepared.
    explicit InstancePipe(Worker worker, std::size_t preparers = 0, ValueForm form = ValueForm::Utf8Texts);
    ~InstancePipe(); // does what is handed over, then ends
    InstancePipe(const InstancePipe&) = delete;
    InstancePipe& operator=(const InstancePipe&) = delete;

    void begin(const SnapshotRow& row, const std::string& delivery, std::vector<std::string> digests = {});
    void push(const document::ParsedInstance& instance);
    void end(bool whole, std::int64_t instances, std::int64_t properties, std::string digest = {});
    // Waits until everything handed over is done.
    void drain();

private:
    static void work(void* self);
    static void prepare(void* self);
    void loop();
    void prepareLoop();
    void handOver(LoadWork work);
    void flushInstances();

    static constexpr std::size_t kBatch = 128;
    static constexpr std::size_t kAhead = 16;
    // Large instances go on alone, and no more than this waits: memory
    // does not grow with what one instance may hold.
    static constexpr std::size_t kBatchBytes = 1u << 20;
    static constexpr std::size_t kAheadBytes = 32u << 20;

    Worker worker_;
    ValueForm form_ = ValueForm::Utf8Texts;
    platform::Thread thread_;
    bool threaded_ = false;
    std::vector<std::unique_ptr<platform::Thread>> preparers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<LoadWork> queue_;
    std::size_t queuedBytes_ = 0;
    std::vector<LoadWork> spare_; // instance batches done with, their storage kept
    bool busy_ = false;
    bool stop_ = false;

    // The batch being filled, and how much of it is in use.
    LoadWork filling_;
    std::size_t used_ = 0;
};

} // namespace zv::reader::store
