#pragma once
// The records read back, gathered into deliveries. A delivery's pieces are
// held only until its last record arrives; then it is handed on in record
// order and only a digest per record stays, to tell a duplicate that comes
// later (a journal forwarded twice) from a record that differs.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/DeliveryRecord.h"

namespace zv::reader {

inline constexpr std::string_view kComplete = "complete";

struct DeliverySummary {
    std::string runId;
    std::string hostname;
    std::string machineId;
    std::string pid;
    std::uint64_t firstRealtime = 0;
    std::uint32_t recordsFound = 0;
    std::uint32_t recordsExpected = 0;
    RunFigures figures;
    std::string verdict; // kComplete or what is wrong
    std::size_t order = 0; // when it was first seen
    std::size_t output = 0; // the caller's own mark, 0 for none

    bool complete() const { return verdict == kComplete; }
};

class Deliveries {
public:
    // A delivery whose records are all there, each once and consistent; the
    // pieces are in record order. It sets the verdict (kComplete once the
    // document has been checked) and may set the output mark.
    using Finisher = std::function<void(DeliverySummary&, const std::vector<std::string>& pieces)>;

    explicit Deliveries(Finisher finisher) : finisher_(std::move(finisher)) {}

    void add(DeliveryRecord record);
    // The verdicts of the deliveries still open; then all, oldest first.
    std::vector<DeliverySummary> finish();

    // Pieces held for deliveries still open, in bytes.
    std::uint64_t heldBytes() const { return heldBytes_; }

private:
    struct Delivery {
        DeliverySummary summary;
        std::string shared;
        std::vector<bool> seen;
        std::vector<std::uint64_t> digests;
        std::vector<std::string> pieces;
        bool closed = false;
        bool faulty = false;
    };

    void fault(Delivery& d, const std::string& why);
    void release(Delivery& d);
    void close(Delivery& d);

    Finisher finisher_;
    std::vector<Delivery> deliveries_;
    std::unordered_map<std::string, std::size_t> byKey_;
    std::uint64_t heldBytes_ = 0;
};

} // namespace zv::reader
