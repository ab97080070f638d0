#pragma once
// The records read back, gathered into deliveries. A delivery's pieces are
// held only until its last record arrives; then it is handed on in record
// order and only a digest per record stays, to tell a duplicate that comes
// later (a journal forwarded twice) from a record that differs. What a
// delivery holds grows with the records that arrived, never with the
// count that a record declares.

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/source/DeliveryRecord.h"

namespace zv::reader {

inline constexpr std::string_view kComplete = "complete";
inline constexpr std::uint64_t kNoTime = std::numeric_limits<std::uint64_t>::max();

struct DeliverySummary {
    std::string key; // what its records have in common (DeliveryRecord::key)
    std::string runId;
    std::string hostname;
    Sender sender;
    // The earliest journal time among the copies of record 1, and among
    // all records; a later copy can only make either earlier.
    std::uint64_t firstRecordRealtime = kNoTime;
    std::uint64_t anyRecordRealtime = kNoTime;
    std::uint32_t recordsFound = 0;
    std::uint32_t recordsExpected = 0;
    RunFigures figures;
    std::string verdict; // kComplete or what is wrong
    std::size_t order = 0; // when it was first seen
    std::size_t output = 0; // the caller's own mark, 0 for none

    bool complete() const { return verdict == kComplete; }
    // The delivery's time: the earliest journal time of its record 1, of
    // any of its records when record 1 is missing. Settled only once the
    // whole source has been read.
    std::uint64_t time() const {
        return firstRecordRealtime != kNoTime ? firstRecordRealtime : anyRecordRealtime;
    }
};

class Deliveries {
public:
    // A delivery whose records are all there, each once and consistent; the
    // pieces are in record order. It sets the verdict (kComplete once the
    // document has been checked) and may set the output mark.
    using Finisher = std::function<void(DeliverySummary&, const std::vector<std::string>& pieces)>;

    explicit Deliveries(Finisher finisher) : finisher_(std::move(finisher)) {}

    void add(DeliveryRecord record);
    // The verdicts of the deliveries still open; then all, oldest first by
    // their time.
    std::vector<DeliverySummary> finish();

    // Pieces held for deliveries still open, in bytes.
    std::uint64_t heldBytes() const { return heldBytes_; }

private:
    struct Record {
        std::uint64_t digest = 0;
        std::string piece;
    };
    struct Delivery {
        DeliverySummary summary;
        std::string shared;
        std::map<std::uint32_t, Record> records; // by number
        bool closed = false;
        bool faulty = false;
    };

    void fault(Delivery& d, const std::string& why);
    void release(Delivery& d);
    void close(Delivery& d);

    Finisher finisher_;
    // Where each stays: a sink may set a verdict after later records came.
    std::deque<Delivery> deliveries_;
    std::unordered_map<std::string, std::size_t> byKey_;
    std::uint64_t heldBytes_ = 0;
};

} // namespace zv::reader
