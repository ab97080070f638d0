// The export-stream parser takes its input in pieces of any size: a
// stream cut anywhere gives the same entries as the whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/source/ExportStream.h"
#include "reader/SyntheticDelivery.h"

namespace zv {
namespace {

using reader::Field;
using reader::SourceEntry;

// Feeds the stream in pieces of pieceSize bytes, the last one shorter where the size does not
// divide evenly, and sets ended to what finish() says. pieceSize must not be 0, or the loop would
// not advance.
std::vector<SourceEntry> parse(const std::string& stream, std::size_t pieceSize, bool& ended) {
    std::vector<SourceEntry> entries;
    reader::ExportStreamParser parser([&](const SourceEntry& e) { entries.push_back(e); });
    for (std::size_t at = 0; at < stream.size(); at += pieceSize)
        parser.feed(std::string_view(stream).substr(at, pieceSize));
    ended = parser.finish();
    return entries;
}

TEST(ExportStream, PiecesOfAnySizeGiveTheSameEntries) {
    test::SyntheticRun run;
    run.document = test::noisyDocument(120000, 41);
    auto entries = test::deliveryEntries(run);
    test::JournalFields other;
    other.set("SYSLOG_IDENTIFIER", "sshd");
    other.set("MESSAGE", std::string(70000, 'x')); // longer than any kept field, and not kept
    other.set("DATA", std::string(70000, '\n'));    // kept, but cut
    // The oversized entry goes between two ordinary ones, so the checks on parsed[2] show that the
    // parser finds its place again after a value it had to cut.
    entries.insert(entries.begin() + 1, other);
    const std::string stream = test::exportStream(entries);

    // The whole at once, single bytes, and two sizes whose piece ends fall at varying places
    // within names, lengths and values.
    for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        bool ended = false;
        const auto parsed = parse(stream, piece, ended);
        EXPECT_TRUE(ended);
        ASSERT_EQ(parsed.size(), entries.size()) << piece;
        EXPECT_EQ(*parsed[0].get(Field::Data), *entries[0].find("DATA"));
        EXPECT_EQ(*parsed[0].get(reader::stringField(7)), "1");
        EXPECT_EQ(parsed[0].realtime, run.realtime);
        EXPECT_FALSE(parsed[0].cut);
        EXPECT_TRUE(parsed[1].cut);
        // The cut value is kept up to the limit and the entry flagged, not dropped.
        EXPECT_EQ(parsed[1].get(Field::Data)->size(), reader::kFieldLimit);
        EXPECT_EQ(*parsed[2].get(Field::Data), *entries[2].find("DATA"));
    }
}

TEST(ExportStream, AStreamCutInsideAnEntryDoesNotEndWell) {
    const std::string whole = test::exportStream({test::JournalFields{{{"A", "1"}, {"DATA", "\x01\x02"}}}});
    // Starts at 1, since an empty stream is not a cut entry, and stops one byte short of the
    // whole, so even a stream lacking just its last byte must not end well.
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        bool ended = true;
        // The piece size is larger than any cut stream, so each arrives in a single feed.
        const auto parsed = parse(whole.substr(0, cut), whole.size(), ended);
        EXPECT_FALSE(ended) << cut;
        EXPECT_TRUE(parsed.empty()) << cut;
    }
}

} // namespace
} // namespace zv
