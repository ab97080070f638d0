#pragma once
// A snapshot's instances read one at a time, from a document file or from
// a delivery of the journal as it is inflated, with what the report says
// of the snapshot.

#include <cstdint>
#include <functional>
#include <string>

#include "document/DocumentParser.h"
#include "reader/source/Deliveries.h"
#include "reader/source/Inflater.h"
#include "reader/drift/Snapshot.h"

namespace zv::reader::drift {

// A delivery whose records all arrived, with their pieces in order: its
// document, compressed and not yet checked.
struct KeptDelivery {
    DeliverySummary summary;
    std::vector<std::string> pieces;
};

using InstanceSink = std::function<void(const document::ParsedInstance&)>;

enum class ReadResult { Read, Unreadable, Incomplete };

struct SnapshotSource {
    std::string file;                    // a document file, or
    const KeptDelivery* delivery = nullptr; // a delivery
    Snapshot snapshot;                   // filled as far as known before reading, the rest while reading
    std::uint64_t size = 0;              // the document's bytes, to tell the smaller side
    std::vector<std::u16string> failedClasses;
    bool hostFromSystem = false; // the host named by the document's computer system
};

// What is known before reading. False with `problem` for a file that cannot
// be read.
bool describeDocument(const std::string& file, SnapshotSource& source, std::string& problem);
SnapshotSource describeDelivery(const KeptDelivery& delivery);

// Every instance to the sink, in document order; `problem` says what went
// wrong otherwise.
ReadResult readSnapshot(SnapshotSource& source, Inflater& inflater, std::u16string_view zlibLibrary,
                        const document::DocumentLimits& limits, const InstanceSink& sink, std::string& problem);

} // namespace zv::reader::drift
