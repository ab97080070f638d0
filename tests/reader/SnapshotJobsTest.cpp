// Deliveries inflated and parsed on several threads reach the sink in the
// order they were given, each whole, with the ending and verdict one
// thread would give them, whatever order the threads finish in.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/DynamicLibrary.h"
#include "reader/SnapshotDocuments.h"
#include "reader/source/SnapshotJobs.h"

namespace zv {
namespace {

using reader::SnapshotEnd;

// Gives the text as one zlib stream. compressBound is the upper limit for the buffer; compress2
// then sets `length` to the bytes really written, and the resize drops the rest.
std::string deflated(const std::string& text) {
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    out.resize(length);
    return out;
}

// What reached a sink for one snapshot: its key, how many instances came, and the ending it was
// given.
struct Seen {
    std::string delivery;
    std::size_t instances = 0;
    SnapshotEnd how = SnapshotEnd::Whole;
};

// Keeps one entry for each begin, in the order of the calls. instance and end change the last
// entry, so they need a begin before them, and the calls for two snapshots must not interleave.
// There is no lock: calls from several threads at once would damage the list.
class RecordingSink final : public reader::SnapshotSink {
public:
    void begin(const reader::values::SnapshotRow&, const std::string& delivery) override { seen.push_back({delivery, 0, {}}); }
    void instance(const document::ParsedInstance&) override { ++seen.back().instances; }
    void end(const reader::SnapshotEnding& ending) override { seen.back().how = ending.how; }
    int finish() override { return 0; }

    std::vector<Seen> seen;
};

// Delivery i of a table of them: large ones among small ones, so that
// threads finish out of order, and one of each fault.
std::vector<std::string> delivery(std::size_t i, reader::DeliverySummary& d) {
    // The number in the key is the delivery's index; the test with lanes reads it back to find the
    // host.
    d.key = "d" + std::to_string(i);
    // Every seventh document has 400 instances, the others 1 to 5: 14 gives 400, 15 gives 1 and 16
    // gives 2.
    std::string document = test::noisyCimDocument(i % 7 == 0 ? 400 : 1 + i % 5, 20, static_cast<unsigned>(i));
    std::string compressed = deflated(document);
    if (i == 10)
        compressed = deflated("<CIM><broken");
    // Half a zlib stream still begins well but stops before its end, so the document cannot be
    // whole.
    if (i == 20)
        compressed.resize(compressed.size() / 2);
    // The broken document has 12 bytes, so its stated size is right and only its content is at
    // fault.
    d.figures.uncompressedSize = i == 10 ? 12 : static_cast<std::int64_t>(document.size());
    // 2 << 20 is 2097152 bytes, twice the documentBytes that limits() allows. Only the stated size
    // is large; the data itself stays small.
    if (i == 30)
        d.figures.uncompressedSize = 2 << 20;
    // Set before submit: the document is intact and must still arrive whole, and this verdict must
    // survive the work.
    if (i == 40)
        d.verdict = "inconsistent: a record that came later";
    // Two pieces, cut without regard to content, so the reading side has to join them to inflate
    // the stream.
    return {compressed.substr(0, compressed.size() / 2), compressed.substr(compressed.size() / 2)};
}

// What one thread would make of delivery i.
void expectAsOneThread(std::size_t i, const Seen& seen, const reader::DeliverySummary& d) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen.delivery, "d" + std::to_string(i));
    const SnapshotEnd how = i == 10   ? SnapshotEnd::NotADocument
                            : i == 20 ? SnapshotEnd::NotWhole
                            : i == 30 ? SnapshotEnd::SetAside
                                      : SnapshotEnd::Whole;
    EXPECT_EQ(seen.how, how);
    if (how == SnapshotEnd::Whole) {
        EXPECT_EQ(seen.instances, i % 7 == 0 ? 400u : 1 + i % 5);
    }
    // Delivery 30 is expected to stay complete although it was set aside: its size is no fault of
    // the records. Only the start is compared, since the text after the colon may vary.
    const std::string verdict = i == 10   ? "not a document: "
                                : i == 20 ? "inconsistent: "
                                : i == 40 ? "inconsistent: a record that came later"
                                          : "complete";
    EXPECT_TRUE(d.verdict.starts_with(verdict)) << d.verdict;
}

const document::DocumentLimits& limits() {
    static const document::DocumentLimits limits = [] {
        document::DocumentLimits l;
        l.documentBytes = 1 << 20;
        return l;
    }();
    return limits;
}

// The summaries get their full size before the first submit and never grow, because the verdicts
// are read from these same elements after drain.
TEST(SnapshotJobs, SnapshotsReachTheSinkInTheOrderGivenWithTheirEndings) {
    RecordingSink sink;
    std::vector<reader::DeliverySummary> summaries(60);
    {
        reader::SnapshotJobs jobs(4, limits(), std::u16string(platform::zlibLibraryName()), sink);
        for (std::size_t i = 0; i < summaries.size(); ++i)
            jobs.submit(summaries[i], {}, delivery(i, summaries[i]));
        // All endings must have arrived before the sink is read; the block then destroys `jobs`
        // while `sink` still exists.
        jobs.drain();
    }
    ASSERT_EQ(sink.seen.size(), summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i)
        expectAsOneThread(i, sink.seen[i], summaries[i]);
}

// A sink with lanes: each lane records what reaches it, on its thread.
class LanesSink final : public reader::SnapshotSink {
public:
    // With lanes offered, no snapshot may come to the outer sink itself, so a begin here fails the
    // test.
    void begin(const reader::values::SnapshotRow&, const std::string&) override { ADD_FAILURE(); }
    void instance(const document::ParsedInstance&) override {}
    void end(const reader::SnapshotEnding&) override {}
    int finish() override { return 0; }
    reader::SnapshotSink* lane(std::size_t index, std::size_t count) override {
        // Callers keep pointers into this vector. Repeating the same count leaves them valid; a
        // larger count later could move the lanes.
        lanes.resize(count);
        return &lanes[index];
    }
    void routed(const std::string& delivery, std::size_t lane) override { laneOf[delivery] = lane; }

    std::vector<RecordingSink> lanes;
    std::map<std::string, std::size_t> laneOf;
};

// Delivery i belongs to host i % 7, so 60 deliveries give hosts 0 to 3 nine snapshots each and
// hosts 4 to 6 eight. All share one machine id, so only the name tells them apart.
TEST(SnapshotJobs, EachHostOnOneLaneItsSnapshotsInTheOrderGiven) {
    LanesSink sink;
    constexpr std::size_t kHosts = 7;
    std::vector<reader::DeliverySummary> summaries(60);
    {
        reader::SnapshotJobs jobs(4, limits(), std::u16string(platform::zlibLibraryName()), sink);
        for (std::size_t i = 0; i < summaries.size(); ++i) {
            reader::values::SnapshotRow row;
            row.host.name = u"host" + std::u16string(1, static_cast<char16_t>(u'0' + i % kHosts));
            row.host.machineId = std::u16string(32, u'a');
            jobs.submit(summaries[i], row, delivery(i, summaries[i]));
        }
        jobs.drain();
    }
    ASSERT_EQ(sink.lanes.size(), 4u);
    ASSERT_EQ(sink.laneOf.size(), summaries.size());
    for (std::size_t h = 0; h < kHosts; ++h) {
        SCOPED_TRACE(h);
        // Delivery h is the first one of host h, and its lane is the one that all later ones must
        // share.
        const std::size_t lane = sink.laneOf["d" + std::to_string(h)];
        std::vector<Seen> ofHost;
        // Seven hosts on four lanes means that some lane may hold several, so the host's own
        // snapshots are picked out by number: d15 is host 1, as 15 % 7 is 1.
        for (const Seen& seen : sink.lanes[lane].seen)
            if (std::stoul(seen.delivery.substr(1)) % kHosts == h)
                ofHost.push_back(seen);
        std::size_t next = 0;
        for (std::size_t i = h; i < summaries.size(); i += kHosts) {
            EXPECT_EQ(sink.laneOf["d" + std::to_string(i)], lane);
            ASSERT_LT(next, ofHost.size());
            expectAsOneThread(i, ofHost[next++], summaries[i]);
        }
        // Nothing may be left over, which would be a snapshot delivered twice.
        EXPECT_EQ(next, ofHost.size());
    }
}

} // namespace
} // namespace zv
