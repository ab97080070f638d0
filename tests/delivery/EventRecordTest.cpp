/*
 * Checks the arithmetic and byte layout behind event records without touching a journal. One group
 * feeds compressed sizes through the record count and the piece length, which must agree about
 * where a stream is cut. Another fills a header through its setters and compares the raw bytes.
 * The last checks the whole-number percentage of compressed to uncompressed size near the limits
 * of a signed 32-bit value.
 */
#include "delivery/EventRecord.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace zv {
namespace {

struct PieceCase {
    std::uint64_t compressedSize;
    std::vector<std::uint32_t> pieces;
};

class EventPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(EventPieces, CutIntoFullPiecesAndOneRest) {
    const PieceCase& c = GetParam();
    ASSERT_EQ(eventRecordCount(c.compressedSize), c.pieces.size());
    // Record numbers start at 1, so piece i belongs to record i + 1. Numbers 0 and count + 1 must
    // give length 0.
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
        EXPECT_EQ(eventPieceLength(c.compressedSize, i + 1), c.pieces[i]) << "record " << i + 1;
    EXPECT_EQ(eventPieceLength(c.compressedSize, c.pieces.size() + 1), 0u);
    EXPECT_EQ(eventPieceLength(c.compressedSize, 0), 0u);
}

// The sizes sit on both sides of a cut: 51200 still fills one piece, 51201 leaves a second piece
// of 1 byte, and 102400 ends without an empty third.
INSTANTIATE_TEST_SUITE_P(Sizes, EventPieces,
                         ::testing::Values(PieceCase{1, {1}}, PieceCase{51199, {51199}}, PieceCase{51200, {51200}},
                                           PieceCase{51201, {51200, 1}}, PieceCase{102400, {51200, 51200}},
                                           PieceCase{102401, {51200, 51200, 1}}));

TEST(EventRecordHeader, LittleEndianLayout) {
    EventRecordHeader header;
    header.setRecordCount(0x01020304);
    header.setRecord(0x0A0B0C0D);
    header.setPieceLength(51199);
    header.setDate("03-05-13");
    header.setTime("07:04:09");
    // Integers have their lowest byte first: 51199 is 0xC7FF and appears as FF C7 00 00 at offset
    // 12.
    const std::array<unsigned char, 40> expected = {
        0x28, 0x00, 0x57, 0x4E, 0x43, 0x46, 0x01, 0x00, 0x00, 0xC8, 0x00, 0x00, 0xFF, 0xC7,
        0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, '0',  '3',  '-',  '0',
        '5',  '-',  '1',  '3',  '0',  '7',  ':',  '0',  '4',  ':',  '0',  '9'};
    EXPECT_EQ(header.bytes(), expected);
}

TEST(EventRecordHeader, ShortDateLeavesZeroBytes) {
    EventRecordHeader header;
    header.setDate("3-5");
    EXPECT_EQ(header.bytes()[24], '3');
    EXPECT_EQ(header.bytes()[26], '5');
    for (std::size_t i = 27; i < 32; ++i)
        EXPECT_EQ(header.bytes()[i], 0) << i;
}

struct PercentCase {
    std::int32_t uncompressed;
    std::int32_t compressed;
    std::int32_t percent;
};

class CompressionPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(CompressionPercent, RoundedDownWithoutOverflow) {
    const PercentCase& c = GetParam();
    EXPECT_EQ(compressionPercent(c.uncompressed, c.compressed), c.percent);
}

// The product 2147483647 * 100 does not fit 32 bits. 999 of 1000 is 99.9 percent and must give 99;
// 21 of 10 gives 210, so growth is not capped.
INSTANTIATE_TEST_SUITE_P(Sizes, CompressionPercent,
                         ::testing::Values(PercentCase{250000, 30000, 12}, PercentCase{1000, 999, 99},
                                           PercentCase{10, 21, 210},
                                           PercentCase{2147483647, 2147483647, 100},
                                           PercentCase{2147483647, 2147483646, 99},
                                           PercentCase{2147483647, 1, 0}));

} // namespace
} // namespace zv
