#pragma once
// The snapshots of a source for the commands that read their documents
// through (rows, load): each delivery's or document file's row and its
// instances, each document read once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "document/DocumentParser.h"
#include "reader/common/ReaderOutside.h"
#include "reader/source/DeliveryRecord.h"
#include "reader/source/SourceEntry.h"
#include "reader/source/SourceOptions.h"
#include "reader/values/SnapshotRow.h"

namespace zv::reader {

// How a snapshot's document ended.
enum class SnapshotEnd {
    Whole,
    NotWhole,     // the source failed or was cut: a delivery inconsistent, a file unreadable
    NotADocument, // the bytes were all there but are not a whole document
    SetAside,     // past a limit of what one snapshot may cost
};

struct SnapshotEnding {
    SnapshotEnd how = SnapshotEnd::Whole;
    std::string why;          // of one set aside: the limit, and the option that raises it
    std::uint64_t digest = 0; // of a document file's bytes, for a sink that wants them told apart
};

// The feed reads each snapshot's document once and hands on what it
// holds: its row, once its host is known, its instances, and how it ended.
class SnapshotSink {
public:
    virtual ~SnapshotSink() = default;

    // `delivery` names the records of a delivery, empty for a document
    // file.
    virtual void begin(const values::SnapshotRow& row, const std::string& delivery) = 0;
    virtual void instance(const document::ParsedInstance& instance) = 0;
    // Nothing of a snapshot that did not end whole may count; one set
    // aside is the sink's to name.
    virtual void end(const SnapshotEnding& ending) = 0;
    // True to have each document file's bytes digested as they are read.
    virtual bool wantsDigest() const { return false; }
    // Each of the tool's records, before it joins its delivery.
    virtual void record(const SourceEntry&, const DeliveryRecord&) {}
    // True to have journal files read on from where the last read stopped
    // (only a source without filters is).
    virtual bool keepsPlaces() const { return false; }
    // The cursor after which a journal file is read on, empty for none.
    virtual std::string place(const std::string& /*file*/) { return {}; }
    // A delivery not complete once the source is read; false when it is
    // not to be listed (a record sent again of one loaded before).
    virtual bool unfinished(const std::string& /*delivery*/, bool /*inconsistent*/) { return true; }
    // Entries kept from an earlier read, handed to `take` before the source.
    virtual void earlier(const std::function<void(const SourceEntry&)>& /*take*/) {}
    // Where the reading of each journal file ended, once the source is
    // read; false when that cannot be kept.
    virtual bool reachedPlaces(const std::map<std::string, std::string>& /*cursors*/) { return true; }
    // Everything read; the exit code of what the sink did.
    virtual int finish() = 0;
    // A sink that takes deliveries on several threads at once: the one of
    // lane `index` of `count`, to which each delivery of a host goes, in
    // order, on that lane's thread; nullptr to have every snapshot handed
    // to this sink in the source's order. Asked on the reading thread
    // before any delivery, for every lane.
    virtual SnapshotSink* lane(std::size_t /*index*/, std::size_t /*count*/) { return nullptr; }
    // On the reading thread, as a delivery is given to a lane.
    virtual void routed(const std::string& /*delivery*/, std::size_t /*lane*/) {}
};

// Reads the source of `options` into the sink; the exit code.
int readSnapshots(const SourceOptions& options, const ReaderOutside& outside, SnapshotSink& sink);

} // namespace zv::reader
