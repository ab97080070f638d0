#pragma once
// What a command does with the deliveries that the reader finds: it
// implements this and hands it to DeliveryReader, which calls it as the
// source is read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reader/source/Deliveries.h"
#include "reader/source/DeliveryRecord.h"
#include "reader/source/Inflater.h"
#include "reader/source/SourceEntry.h"

namespace zv::reader {

// A delivery whose records are all there: its pieces in record order, and
// its document, inflated on request.
class DeliveryDocument {
public:
    virtual const std::vector<std::string>& pieces() const = 0;
    // Inflates the document into `output` and sets the delivery's verdict;
    // false when it is not whole or the output stopped.
    virtual bool inflate(const Inflater::Output& output) = 0;
    // Deliveries whose records were all there so far, this one included.
    virtual std::size_t completed() const = 0;

protected:
    ~DeliveryDocument() = default;
};

class DeliverySink {
public:
    virtual ~DeliverySink() = default;

    // A delivery that the filters may select, as soon as its records are
    // all there.
    virtual void delivery(DeliverySummary& delivery, DeliveryDocument& document) = 0;
    // Each of the tool's records, before it joins its delivery.
    virtual void record(const SourceEntry&, const DeliveryRecord&) {}
    // True to have each journal file (the local journal as one) read on
    // from the entry after the cursor `place` gives (empty: its beginning);
    // `reached` is told the cursor of the last entry read.
    virtual bool readsOnwards() const { return false; }
    virtual std::string place(const std::string& /*file*/) { return {}; }
    virtual void reached(const std::string& /*file*/, const std::string& /*cursor*/) {}
    // The whole source has been read; the reader's remarks on it follow.
    virtual void sourceRead() {}
    // The deliveries selected, once the whole source has been read,
    // oldest first; the exit code.
    virtual int end(std::vector<DeliverySummary>& chosen) = 0;
};

} // namespace zv::reader
