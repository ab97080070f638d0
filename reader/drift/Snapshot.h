#pragma once
// What a drift report says of each of the two snapshots it compares.

#include <string>

namespace zv::reader::drift {

struct Snapshot {
    std::string host;      // UTF-8
    std::string machineId; // empty when the source does not say
    std::string runId;     // empty for a document file
    std::string time;      // "yyyy-mm-ddThh:mm:ssZ", or a file's local "yyyy-mm-dd hh:mm:ss"
    std::string source;    // the file, or the delivery
};

} // namespace zv::reader::drift
