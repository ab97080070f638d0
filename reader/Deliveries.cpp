#include "reader/Deliveries.h"

#include <algorithm>

#include "delivery/EventRecord.h"

namespace zv::reader {

namespace {

constexpr std::size_t kMissingNamed = 10;

std::string missingRecords(const std::vector<bool>& seen) {
    std::string list;
    std::size_t missing = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i])
            continue;
        if (++missing <= kMissingNamed)
            list += (missing == 1 ? "" : ", ") + std::to_string(i + 1);
    }
    if (missing > kMissingNamed)
        list += ", ...";
    return (missing == 1 ? "incomplete: missing record " : "incomplete: missing records ") + list + " of " +
           std::to_string(seen.size());
}

} // namespace

void Deliveries::add(DeliveryRecord record) {
    const auto [at, isNew] = byKey_.try_emplace(record.key, deliveries_.size());
    if (isNew) {
        Delivery fresh;
        DeliverySummary& s = fresh.summary;
        s.runId = record.runId;
        s.hostname = record.hostname;
        s.machineId = record.machineId;
        s.pid = record.pid;
        s.firstRealtime = record.realtime;
        s.figures = record.figures;
        s.order = deliveries_.size();
        fresh.shared = record.shared;
        deliveries_.push_back(std::move(fresh));
    }
    Delivery& d = deliveries_[at->second];
    d.summary.firstRealtime = std::min(d.summary.firstRealtime, record.realtime);

    // A first record whose count cannot be read leaves it to a later one.
    if (d.summary.recordsExpected == 0 && record.count != 0) {
        d.summary.recordsExpected = record.count;
        d.seen.resize(record.count);
        d.digests.resize(record.count);
        if (!d.faulty)
            d.pieces.resize(record.count);
    }
    if (record.count != 0 && record.count != d.summary.recordsExpected)
        return fault(d, "records disagree on the number of records");

    if (record.number != 0) {
        const std::size_t i = record.number - 1;
        if (d.seen[i]) {
            if (d.digests[i] != record.digest)
                fault(d, "record " + std::to_string(record.number) + " differs from its duplicate");
            return;
        }
        d.seen[i] = true;
        d.digests[i] = record.digest;
        ++d.summary.recordsFound;
    }
    if (!record.fault.empty())
        return fault(d, record.fault);
    if (record.shared != d.shared)
        return fault(d, "records disagree on the run's figures");
    if (d.faulty || d.closed)
        return;
    heldBytes_ += record.piece.size();
    d.pieces[record.number - 1] = std::move(record.piece);
    if (d.summary.recordsFound == d.summary.recordsExpected)
        close(d);
}

void Deliveries::fault(Delivery& d, const std::string& why) {
    // The first reason stays. A fault found after close() still replaces the finisher's verdict.
    if (!d.faulty) {
        d.faulty = true;
        d.summary.verdict = "inconsistent: " + why;
    }
    release(d);
}

void Deliveries::release(Delivery& d) {
    for (const std::string& piece : d.pieces)
        heldBytes_ -= piece.size();
    d.pieces.clear();
    d.pieces.shrink_to_fit();
}

void Deliveries::close(Delivery& d) {
    const auto compressed = static_cast<std::uint64_t>(d.summary.figures.compressedSize);
    std::uint64_t joined = 0;
    bool fits = eventRecordCount(compressed) == d.pieces.size();
    for (std::size_t i = 0; i < d.pieces.size(); ++i) {
        joined += d.pieces[i].size();
        fits = fits && d.pieces[i].size() == eventPieceLength(compressed, i + 1);
    }
    if (!fits)
        return fault(d, "the pieces hold " + std::to_string(joined) + " bytes in " + std::to_string(d.pieces.size()) +
                            " records, the compressed size is " + std::to_string(compressed) + " bytes");
    d.closed = true;
    finisher_(d.summary, d.pieces);
    release(d);
}

std::vector<DeliverySummary> Deliveries::finish() {
    std::vector<DeliverySummary> all;
    all.reserve(deliveries_.size());
    for (Delivery& d : deliveries_) {
        if (!d.closed && !d.faulty)
            d.summary.verdict = d.summary.recordsExpected == 0 ? "incomplete: no record can be read"
                                                               : missingRecords(d.seen);
        release(d);
        all.push_back(d.summary);
    }
    std::stable_sort(all.begin(), all.end(), [](const DeliverySummary& a, const DeliverySummary& b) {
        return a.firstRealtime < b.firstRealtime;
    });
    return all;
}

} // namespace zv::reader
