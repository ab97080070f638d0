/*
 * Sorts incoming records into deliveries by key and settles a verdict for each. add stores a
 * record's piece until the expected number is reached; close then checks the sizes and passes the
 * pieces to the finisher. A fault drops the pieces but keeps the digests, so later copies are
 * still recognised. finish comes after the last add and gives the open deliveries their verdicts.
 * heldBytes_ follows each piece stored, moved out or released.
 */
#include "reader/source/Deliveries.h"

#include <algorithm>

#include "delivery/EventRecord.h"
#include "reader/common/Say.h"

namespace zv::reader {

namespace {

constexpr std::size_t kMissingNamed = 10;

// Walks only the records held and the first numbers missing: a declared
// count costs nothing.
template <typename Record>
std::string missingRecords(const std::map<std::uint32_t, Record>& records, std::uint32_t count) {
    std::string list;
    const std::size_t missing = count > records.size() ? count - records.size() : 0;
    std::size_t named = 0;
    auto held = records.begin();
    // Steps through the numbers and the sorted map together. With records 1 and 3 held of 5, the
    // list is "2, 4, 5".
    for (std::uint32_t n = 1; n <= count && named < kMissingNamed; ++n) {
        if (held != records.end() && held->first == n) {
            ++held;
            continue;
        }
        list += (named++ == 0 ? "" : ", ") + std::to_string(n);
    }
    if (missing > kMissingNamed)
        list += ", ...";
    return (missing == 1 ? "incomplete: missing record " : "incomplete: missing records ") + list + " of " +
           std::to_string(count);
}

} // namespace

void Deliveries::add(DeliveryRecord record) {
    // The index offered is the one a new delivery will get; for a known key the stored index
    // stays.
    const auto [at, isNew] = byKey_.try_emplace(record.key, deliveries_.size());
    if (isNew) {
        Delivery fresh;
        DeliverySummary& s = fresh.summary;
        s.key = record.key;
        s.runId = record.runId;
        s.hostname = record.hostname;
        s.sender = record.sender;
        s.figures = record.figures;
        s.order = deliveries_.size();
        fresh.shared = record.shared;
        deliveries_.push_back(std::move(fresh));
    }
    Delivery& d = deliveries_[at->second];
    DeliverySummary& s = d.summary;
    // Taken before the duplicate check, because a copy may carry an earlier time.
    s.anyRecordRealtime = std::min(s.anyRecordRealtime, record.realtime);
    if (record.number == 1)
        s.firstRecordRealtime = std::min(s.firstRecordRealtime, record.realtime);

    // A first record whose count cannot be read leaves it to a later one.
    if (s.recordsExpected == 0 && record.count != 0)
        s.recordsExpected = record.count;
    if (record.count != 0 && record.count != s.recordsExpected)
        return fault(d, "records disagree on the number of records");

    Record* slot = nullptr;
    // Number 0 gets no slot, so such a record can bring a fault but never counts as found.
    if (record.number != 0) {
        const auto [it, fresh] = d.records.try_emplace(record.number);
        if (!fresh) {
            if (it->second.digest != record.digest)
                fault(d, "record " + std::to_string(record.number) + " differs from its duplicate");
            return;
        }
        // The digest is kept and the record counted before the checks below, so a faulty record is
        // not also missing, and its copy is recognised.
        it->second.digest = record.digest;
        slot = &it->second;
        ++s.recordsFound;
    }
    if (!record.fault.empty())
        return fault(d, record.fault);
    if (record.shared != d.shared)
        return fault(d, "records disagree on the run's figures");
    if (d.faulty || d.closed || slot == nullptr)
        return;
    heldBytes_ += record.piece.size();
    slot->piece = std::move(record.piece);
    // An unknown count is 0 and cannot match, since at least one record has been found here.
    if (s.recordsFound == s.recordsExpected)
        close(d);
}

void Deliveries::fault(Delivery& d, const std::string& why) {
    // The first fault gives the verdict. One that comes after closing replaces the verdict the
    // finisher set.
    if (!d.faulty) {
        d.faulty = true;
        d.summary.verdict = "inconsistent: " + why;
    }
    release(d);
}

void Deliveries::release(Delivery& d) {
    for (auto& [number, record] : d.records) {
        heldBytes_ -= record.piece.size();
        // Emptied pieces have size 0, so releasing twice subtracts nothing more.
        record.piece.clear();
        record.piece.shrink_to_fit();
    }
}

void Deliveries::close(Delivery& d) {
    const auto compressed = static_cast<std::uint64_t>(d.summary.figures.compressedSize);
    std::vector<std::string> pieces;
    pieces.reserve(d.records.size());
    std::uint64_t joined = 0;
    // Both the number of records and each piece's length must follow from the compressed size; a
    // right total alone is not enough.
    bool fits = eventRecordCount(compressed) == d.records.size();
    for (auto& [number, record] : d.records) {
        joined += record.piece.size();
        fits = fits && record.piece.size() == eventPieceLength(compressed, number);
        // Subtracted before the move, after which the size is no longer known. The empty string
        // assigned below keeps a later release from subtracting again.
        heldBytes_ -= record.piece.size();
        pieces.push_back(std::move(record.piece));
        record.piece = std::string();
    }
    if (!fits)
        return fault(d, "the pieces hold " + counted(joined, "byte", "bytes") + " in " +
                            counted(pieces.size(), "record", "records") + ", the compressed size is " +
                            counted(compressed, "byte", "bytes"));
    d.closed = true;
    finisher_(d.summary, pieces);
}

std::vector<DeliverySummary> Deliveries::finish() {
    std::vector<DeliverySummary> all;
    all.reserve(deliveries_.size());
    for (Delivery& d : deliveries_) {
        if (!d.closed && !d.faulty)
            d.summary.verdict = d.summary.recordsExpected == 0
                                    ? "incomplete: no record can be read"
                                    : missingRecords(d.records, d.summary.recordsExpected);
        release(d);
        all.push_back(d.summary);
    }
    // Stable, so deliveries with equal times stay in the order they were first seen.
    std::stable_sort(all.begin(), all.end(),
                     [](const DeliverySummary& a, const DeliverySummary& b) { return a.time() < b.time(); });
    return all;
}

} // namespace zv::reader
