#pragma once
// One run of the reader: read the source, gather the deliveries, check
// them, and list them or write their documents.

#include <string>
#include <vector>

#include "reader/Deliveries.h"

namespace zv::reader {

inline constexpr int kReadOk = 0;
inline constexpr int kReadUsage = 1;
inline constexpr int kReadSourceFailed = 2;
inline constexpr int kReadIncomplete = 3;

struct ReadOptions;

// A delivery whose records all arrived, with their pieces in order: its
// document, compressed and not yet checked.
struct KeptDelivery {
    DeliverySummary summary;
    std::vector<std::string> pieces;
};

// Reads the source that the options name and keeps every selected
// delivery, oldest first (those whose records did not all arrive without
// pieces, with their verdict). Returns kReadOk, or kReadSourceFailed and
// kReadIncomplete as list does; problems are said on standard error.
int readDeliveries(const ReadOptions& options, std::vector<KeptDelivery>& kept);

// argv[1] on, as the system's bytes; returns the exit code.
int runReader(const std::vector<std::string>& arguments);

} // namespace zv::reader
