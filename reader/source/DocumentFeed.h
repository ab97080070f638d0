#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/DocumentHost.h"
#include "document/DocumentParser.h"
#include "platform/System.h"
#include "reader/source/DocumentTime.h"
#include "reader/source/InstanceSpool.h"
#include "reader/source/SnapshotFeed.h"
#include "reader/source/SourceOptions.h"
#include "reader/values/SnapshotRow.h"

namespace zv::reader {

// One document read once into the sink: its row begins once its host and
// machine are known for good (at its computer system instance, else at its
// end) and its host's clock (at its operating system instance, else at its
// end), the instances before that held until then. A document file's time
// is its name's on the host's clock; a delivery's, its records'.
class DocumentFeed {
public:
    // `delivery` names the records of a delivery, empty for a document file.
    DocumentFeed(values::SnapshotRow& row, SnapshotSink& target, std::string delivery = {})
        : row_(row), target_(target), delivery_(std::move(delivery)),
          learning_(delivery_.empty() && (row.host.name.empty() || row.host.machineId.empty())) {}

    // A document file's name's time, and the times it must lie between.
    void named(const platform::LocalTime& time, const SourceOptions& o) {
        named_ = time;
        since_ = o.since;
        until_ = o.until;
    }

    // false stops the parsing: what was read could not be held, or the
    // document lies outside the times asked for.
    bool take(const document::ParsedInstance& instance) {
        if (begun_) {
            target_.instance(instance);
            return true;
        }
        if (learning_)
            host_.learn(instance);
        zone_.learn(instance);
        if (known())
            return begin() && (target_.instance(instance), true);
        heldError_ = spool_.add(instance);
        return heldError_ == 0;
    }

    // Once the host and its clock are known, or the document has ended
    // whole.
    bool begin() {
        if (begun_)
            return true;
        learnt();
        if (row_.host.name.empty() && delivery_.empty()) {
            unnamed_ = true;
            return false;
        }
        if (!dated())
            return false;
        target_.begin(row_, delivery_);
        begun_ = true;
        heldError_ = spool_.handOut([&](const document::ParsedInstance& held) { target_.instance(held); });
        return heldError_ == 0;
    }

    // A delivery's snapshot is told to the sink however it ended.
    void end(const SnapshotEnding& ending) {
        if (!begun_ && !delivery_.empty())
            begin();
        if (begun_)
            target_.end(ending);
        spool_.clear();
    }

    // Past a limit, whether its host is known or not: the sink names it by
    // its path, and nothing held is handed on.
    void setAside(std::string why) {
        spool_.clear();
        if (!begun_) {
            learnt();
            if (!dated())
                return;
            target_.begin(row_, delivery_);
            begun_ = true;
        }
        end({SnapshotEnd::SetAside, std::move(why), 0});
    }

    bool unnamed() const { return unnamed_; }
    bool outside() const { return outside_; }
    std::uint32_t heldError() const { return heldError_; }

private:
    void learnt() {
        if (!learning_)
            return;
        if (row_.host.name.empty())
            row_.host.name = host_.host();
        if (row_.host.machineId.empty())
            row_.host.machineId = host_.machineId();
    }

    // The row's time on the host's clock; false for a document file
    // outside the times asked for. Without the host's offset, a delivery
    // keeps the one its records tell, a document file is read on this
    // machine's clock.
    bool dated() {
        if (!delivery_.empty()) {
            if (const std::optional<int> offset = zone_.minutes())
                row_.utcOffsetMinutes = *offset;
            return true;
        }
        const DocumentMoment moment = documentMoment(named_, zone_.minutes());
        row_.takenAt = moment.microseconds;
        row_.utcOffsetMinutes = moment.offsetMinutes;
        outside_ = (since_ && row_.takenAt < *since_) || (until_ && row_.takenAt > *until_);
        return !outside_;
    }

    // Nothing a later instance says can change the host, the machine or
    // the clock.
    bool known() const {
        return zone_.seen() &&
               (!learning_ || (host_.systemSeen() && (!row_.host.name.empty() || !host_.host().empty())));
    }

    values::SnapshotRow& row_;
    SnapshotSink& target_;
    const std::string delivery_;
    const bool learning_;
    document::DocumentHost host_;
    DocumentZone zone_;
    platform::LocalTime named_;
    std::optional<std::int64_t> since_;
    std::optional<std::int64_t> until_;
    InstanceSpool spool_;
    bool begun_ = false;
    bool unnamed_ = false;
    bool outside_ = false;
    std::uint32_t heldError_ = 0;
};

// A delivery's document read through `feed`, its end told to the sink:
// `whole` when inflating reached its end, `parsing` while the parser took
// every chunk. `verdict` gains the parser's reason for one that is no
// document; `name` names the snapshot when its instances could not be held.
void endDelivery(DocumentFeed& feed, document::DocumentParser& parser, bool whole, bool parsing, std::string& verdict,
                 const std::string& name);

} // namespace zv::reader
