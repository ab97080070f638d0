/*
 * Checks how platform::TextFileReader cuts the bytes of a file into pieces of text and decodes
 * them. A table pairs file bytes with the pieces they must give: the bytes go into a fresh folder,
 * the reader opens the file, and readAll calls readPiece until it returns false. The pieces arrive
 * as UTF-16 and are compared as UTF-8. Single tests cover a character at the edge of the read
 * buffer and paths that must not open.
 */
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/TextFile.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv {
namespace {

struct PieceCase {
    const char* name;
    // A std::string because the UTF-16 cases hold zero bytes, at which a plain C string would end.
    std::string bytes;
    // Each piece keeps its line feed, so a last line without one can be told from a line that was
    // ended.
    std::vector<std::string> pieces; // UTF-8
};

// GoogleTest finds this by the argument's namespace and prints the name instead of raw bytes,
// which can be long and unprintable.
void PrintTo(const PieceCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> readAll(platform::TextFileReader& reader) {
    std::vector<std::string> pieces;
    std::u16string piece;
    // The loop relies on readPiece returning false at the end.
    while (reader.readPiece(piece))
        pieces.push_back(toUtf8(piece));
    return pieces;
}

class TextFileReaderTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(TextFileReaderTest, ReadsPiecesAsTextMode) {
    const PieceCase& c = GetParam();
    test::TempFolder folder;
    test::writeBytes(folder.file("f.txt"), c.bytes);
    platform::TextFileReader reader;
    // Zero means opened; reading makes sense only after that, hence the assertion.
    ASSERT_EQ(reader.open(folder.wide("f.txt")), 0u);
    EXPECT_EQ(readAll(reader), c.pieces);
    std::u16string piece;
    EXPECT_FALSE(reader.readPiece(piece)) << "the end stays the end";
}

// The reader's buffer holds 4096 bytes: 4095 bytes of "ab\n" lines put a
// CR LF pair across two reads.
std::string straddling() {
    std::string s;
    // 1365 times 3 bytes is 4095, so the CR lands at offset 4095, the last of the first read, and
    // the LF at 4096.
    for (int i = 0; i < 1365; ++i)
        s += "ab\n";
    return s + "\r\nz";
}

std::vector<std::string> straddlingPieces() {
    // The count must match the loop in straddling(). The CR LF follows a finished line, so it is
    // an empty line and a piece of its own.
    std::vector<std::string> p(1365, "ab\n");
    p.push_back("\n");
    p.push_back("z");
    return p;
}


// std::string(count, char) repeats a single byte only; a character such as \xC3\xA9 takes two.
std::string repeated(const std::string& unit, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += unit;
    return s;
}

// A piece ends after a line feed or at 255 characters. 300 x's and a line feed give 255, then 45
// with the line feed; 254 x's and CR LF fit in one piece because the pair counts once. Only a CR
// directly before an LF goes: a CR CR LF keeps the first. In UTF-8 each invalid byte becomes one
// U+FFFD, so E2 82 without its third byte gives two. Literals are split after \xBF where a letter
// follows that would extend the hex escape.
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
                      PieceCase{"PairAcrossTwoReads", straddling(), straddlingPieces()},
                      PieceCase{"AnsiBytesAreWindows1252", "\x80\xE9\n", {"\u20AC\u00E9\n"}},
                      PieceCase{"Utf8MarkSkipped", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nx", {"caf\u00E9\n", "x"}},
                      PieceCase{"Utf8PiecesCountCharacters", "\xEF\xBB\xBF" + repeated("\xC3\xA9", 300),
                                {repeated("\xC3\xA9", 255), repeated("\xC3\xA9", 45)}},
                      PieceCase{"Utf8InvalidBytesBecomeReplacements", "\xEF\xBB\xBF" "a\xFF\xC3(\xE2\x82\n",
                                {"a\uFFFD\uFFFD(\uFFFD\uFFFD\n"}},
                      PieceCase{"Utf8OutsideTheBasicPlane", "\xEF\xBB\xBF\xF0\x9F\x98\x80\n", {"\U0001F600\n"}},
                      PieceCase{"Utf8MarkAloneIsEmpty", "\xEF\xBB\xBF", {}},
                      PieceCase{"Utf16LeMarkSkipped", test::utf16LeWithMark(u"caf\u00E9\r\n\u20ACx"), {"caf\u00E9\n", "\u20ACx"}},
                      PieceCase{"Utf16LeLoneLastByte", test::utf16LeWithMark(u"ab") + "c", {"ab\uFFFD"}},
                      PieceCase{"Utf16LePiecesCountCharacters", test::utf16LeWithMark(std::u16string(300, u'\u00E9')),
                                {repeated("\xC3\xA9", 255), repeated("\xC3\xA9", 45)}},
                      PieceCase{"MarkInsideTheFileIsAnsi", "a\n\xEF\xBB\xBF" "b\n", {"a\n", "\u00EF\u00BB\u00BF" "b\n"}}),
    test::CaseName());

// A character torn across two reads of the buffer comes out whole.
TEST(TextFileReaderUtf8, CharacterAcrossTwoReads) {
    // The mark's 3 bytes and 4092 a's fill offsets 0 to 4094, so E2 is the last byte of a
    // 4096-byte read and 82 AC come with the next.
    const std::string text = std::string(4092, 'a') + "\xE2\x82\xAC" + "\xF0\x9F\x98\x80" + "z";
    test::TempFolder folder;
    test::writeBytes(folder.file("f.txt"), "\xEF\xBB\xBF" + text);
    platform::TextFileReader reader;
    ASSERT_EQ(reader.open(folder.wide("f.txt")), 0u);
    std::string all;
    // The text has no line feed and is cut every 255 characters; joining the pieces checks the
    // content whatever the cuts.
    for (const std::string& piece : readAll(reader))
        all += piece;
    EXPECT_EQ(all, text);
}

TEST(TextFileReaderOpen, MissingFileGivesTheSystemError) {
    test::TempFolder folder;
    platform::TextFileReader reader;
    EXPECT_NE(reader.open(folder.wide("missing")), 0u);
    std::u16string piece;
    EXPECT_FALSE(reader.readPiece(piece));
}

// Anything but a regular file is refused at once: reading a device would
// never end, opening a pipe without a writer would block.
TEST(TextFileReaderOpen, OnlyRegularFilesAreOpened) {
    test::TempFolder folder;
    // No process opens the other end, so an open that waits for a writer would hang the test here.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), folder.file("fifo"), folder.path()}) {
        SCOPED_TRACE(path);
        platform::TextFileReader reader;
        EXPECT_NE(reader.open(fromSystemBytes(path)), 0u);
        std::u16string piece;
        // A reader whose open failed behaves like one at the end of its file.
        EXPECT_FALSE(reader.readPiece(piece));
    }
}

} // namespace
} // namespace zv
