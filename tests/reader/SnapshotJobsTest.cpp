// Deliveries inflated and parsed on several threads reach the sink in the
// order they were given, each whole, with the ending and verdict one
// thread would give them, whatever order the threads finish in.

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

std::string deflated(const std::string& text) {
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    out.resize(length);
    return out;
}

struct Seen {
    std::string delivery;
    std::size_t instances = 0;
    SnapshotEnd how = SnapshotEnd::Whole;
};

class RecordingSink final : public reader::SnapshotSink {
public:
    void begin(const reader::values::SnapshotRow&, const std::string& delivery) override { seen.push_back({delivery, 0, {}}); }
    void instance(const document::ParsedInstance&) override { ++seen.back().instances; }
    void end(const reader::SnapshotEnding& ending) override { seen.back().how = ending.how; }
    int finish() override { return 0; }

    std::vector<Seen> seen;
};

TEST(SnapshotJobs, SnapshotsReachTheSinkInTheOrderGivenWithTheirEndings) {
    document::DocumentLimits limits;
    limits.documentBytes = 1 << 20;
    RecordingSink sink;
    std::vector<reader::DeliverySummary> summaries(60);
    {
        reader::SnapshotJobs jobs(4, limits, std::u16string(platform::zlibLibraryName()), sink);
        for (std::size_t i = 0; i < summaries.size(); ++i) {
            reader::DeliverySummary& d = summaries[i];
            d.key = "d" + std::to_string(i);
            // Large ones among small ones, so that threads finish out of order.
            std::string document = test::noisyCimDocument(i % 7 == 0 ? 400 : 1 + i % 5, 20, static_cast<unsigned>(i));
            std::string compressed = deflated(document);
            if (i == 10)
                compressed = deflated("<CIM><broken");
            if (i == 20)
                compressed.resize(compressed.size() / 2);
            d.figures.uncompressedSize = i == 10 ? 12 : static_cast<std::int64_t>(document.size());
            if (i == 30)
                d.figures.uncompressedSize = 2 << 20;
            if (i == 40)
                d.verdict = "inconsistent: a record that came later";
            jobs.submit(d, {}, {compressed.substr(0, compressed.size() / 2), compressed.substr(compressed.size() / 2)});
        }
        jobs.drain();
    }
    ASSERT_EQ(sink.seen.size(), summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.seen[i].delivery, "d" + std::to_string(i));
        const SnapshotEnd how = i == 10   ? SnapshotEnd::NotADocument
                                : i == 20 ? SnapshotEnd::NotWhole
                                : i == 30 ? SnapshotEnd::SetAside
                                          : SnapshotEnd::Whole;
        EXPECT_EQ(sink.seen[i].how, how);
        if (how == SnapshotEnd::Whole) {
            EXPECT_EQ(sink.seen[i].instances, i % 7 == 0 ? 400u : 1 + i % 5);
        }
        const std::string verdict = i == 10   ? "not a document: "
                                    : i == 20 ? "inconsistent: "
                                    : i == 40 ? "inconsistent: a record that came later"
                                              : "complete";
        EXPECT_TRUE(summaries[i].verdict.starts_with(verdict)) << summaries[i].verdict;
    }
}

} // namespace
} // namespace zv
