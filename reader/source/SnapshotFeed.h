#pragma once
// The snapshots of a source for the commands that read their documents
// through (rows, load): each delivery's or document file's row and its
// document, fed to a parser on request.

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

// Feeds a parser with a snapshot's document; false when the source failed
// (it says why) or the parser stopped.
using Producer = std::function<bool(document::DocumentParser& parser)>;
// Reads the document through beforehand; true when it is whole.
using WholeCheck = std::function<bool()>;

class SnapshotSink {
public:
    virtual ~SnapshotSink() = default;

    // One snapshot. `delivery` names the records of a delivery, empty for
    // a document file. False when the document is not whole.
    virtual bool snapshot(values::SnapshotRow& row, const WholeCheck& check, const Producer& produce,
                          const std::string& delivery) = 0;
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
};

// Reads the source of `options` into the sink; the exit code.
int readSnapshots(const SourceOptions& options, const ReaderOutside& outside, SnapshotSink& sink);

} // namespace zv::reader
