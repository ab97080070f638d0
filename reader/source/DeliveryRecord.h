#pragma once
// One event record of a delivery as read back from the journal: which
// delivery it belongs to, its number and piece, and what is wrong with it
// on its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/source/Sender.h"
#include "reader/source/SourceEntry.h"

namespace zv::reader {

// The run's figures, the same in every record of a delivery.
struct RunFigures {
    std::int64_t uncompressedSize = 0;
    std::int64_t compressedSize = 0;
    std::int64_t queries = 0;
    std::int64_t instances = 0;
    std::int64_t properties = 0;
    std::vector<std::string> failedClasses;
    std::string date; // the run's own "mm-dd-yy"
    std::string time; // "hh:mm:ss"
};

struct DeliveryRecord {
    std::string key;        // the delivery it belongs to
    std::string runId;      // empty for records without one
    std::string hostname;   // the journal's, as received
    Sender sender;
    std::uint64_t realtime = 0;
    std::uint32_t number = 0; // 0 when it cannot be told
    std::uint32_t count = 0;  // 0 when it cannot be told
    RunFigures figures;
    std::string shared;     // everything all records of a delivery agree on
    std::string piece;
    std::uint64_t digest = 0; // of the record's content, journal fields aside
    std::string fault;      // empty when the record is sound on its own
};

// Records of deliveries are the entries of the event source.
bool isDeliveryEntry(const SourceEntry& entry);
DeliveryRecord readRecord(const SourceEntry& entry);

// 32 lower-case hexadecimal digits.
bool isRunId(std::string_view text);

} // namespace zv::reader
