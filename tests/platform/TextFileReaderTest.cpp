#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/TextFile.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

struct PieceCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> pieces;
};

void PrintTo(const PieceCase& c, std::ostream* os) {
    *os << c.name;
}

class TextFileReaderTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(TextFileReaderTest, ReadsPiecesAsTextMode) {
    const PieceCase& c = GetParam();
    test::TempFolder folder;
    test::writeBytes(folder.file("f.txt"), c.bytes);
    platform::TextFileReader reader;
    ASSERT_EQ(reader.open(folder.wide("f.txt")), 0u);
    std::vector<std::string> pieces;
    std::string piece;
    while (reader.readPiece(piece))
        pieces.push_back(piece);
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_FALSE(reader.readPiece(piece)) << "the end stays the end";
}

// The reader's buffer holds 4096 bytes: 4095 bytes of "ab\n" lines put a
// CR LF pair across two reads.
std::string straddling() {
    std::string s;
    for (int i = 0; i < 1365; ++i)
        s += "ab\n";
    return s + "\r\nz";
}

std::vector<std::string> straddlingPieces() {
    std::vector<std::string> p(1365, "ab\n");
    p.push_back("\n");
    p.push_back("z");
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextFileReaderTest,
    ::testing::Values(PieceCase{"Empty", "", {}},
                      PieceCase{"CrLfReadsAsLf", "a\r\nb\r\n", {"a\n", "b\n"}},
                      PieceCase{"LoneCrKept", "a\rb\r", {"a\rb\r"}},
                      PieceCase{"CrCrLf", "a\r\r\n", {"a\r\n"}},
                      PieceCase{"NoFinalLineFeed", "a\nb", {"a\n", "b"}},
                      PieceCase{"EmptyLines", "\n\r\n\n", {"\n", "\n", "\n"}},
                      PieceCase{"LongLineCut", std::string(300, 'x') + "\n",
                                {std::string(255, 'x'), std::string(45, 'x') + "\n"}},
                      PieceCase{"PairCountsAsOneByte", std::string(254, 'x') + "\r\ny",
                                {std::string(254, 'x') + "\n", "y"}},
                      PieceCase{"PairRightAfterAFullPiece", std::string(255, 'x') + "\r\n",
                                {std::string(255, 'x'), "\n"}},
                      PieceCase{"PairAcrossTwoReads", straddling(), straddlingPieces()}),
    test::CaseName());

TEST(TextFileReaderOpen, MissingFileGivesTheSystemError) {
    test::TempFolder folder;
    platform::TextFileReader reader;
    EXPECT_NE(reader.open(folder.wide("missing")), 0u);
    std::string piece;
    EXPECT_FALSE(reader.readPiece(piece));
}

} // namespace
} // namespace zv
