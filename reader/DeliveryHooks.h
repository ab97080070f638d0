#pragma once
// What the commands that turn deliveries into rows do with the reader's
// run: each delivery as soon as its records are all there, the records on
// their way, journal files each read on from where the last run stopped,
// and the selection at the end.

#include <functional>
#include <string>
#include <vector>

#include "reader/Deliveries.h"
#include "reader/DeliveryRecord.h"
#include "reader/Inflater.h"
#include "reader/ReadOptions.h"
#include "reader/ReadRun.h"
#include "reader/SourceEntry.h"

namespace zv::reader {

struct DeliveryHooks {
    // Inflates the delivery's document into the output and sets its
    // verdict; false when it is not whole or the output stopped.
    using Inflate = std::function<bool(const Inflater::Output&)>;
    // A delivery whose records are all there and that the filters may select.
    std::function<void(DeliverySummary&, const Inflate&)> delivery;
    // In its place, for a command that inflates deliveries only once it has
    // chosen among them: the delivery with its pieces, in record order.
    std::function<void(DeliverySummary&, const std::vector<std::string>& pieces)> deliveryPieces;
    // Each of the tool's records, before it joins its delivery.
    std::function<void(const SourceEntry&, const DeliveryRecord&)> record;
    // Entries kept from an earlier run, taken before the source.
    std::function<void(const std::function<void(const SourceEntry&)>& take)> earlier;
    // When set, each journal file (the local journal as one) is read on
    // from the entry after `start` gives (empty: from its beginning);
    // `reached` is told the cursor of the last entry read.
    std::function<std::string(const std::string& file)> start;
    std::function<void(const std::string& file, const std::string& cursor)> reached;
    // The deliveries selected, once the source has been read; the exit code.
    std::function<int(const std::vector<DeliverySummary>&)> end;
};

// Reads the source of `options` as list and extract do, handing deliveries
// to the hooks; the exit code.
int readDeliveries(const ReadOptions& options, const ReaderOutside& outside, const DeliveryHooks& hooks);

} // namespace zv::reader
