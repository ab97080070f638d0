/*
 * Checks how DumpConfig::GetList turns the bytes of a class list file into names. Each table case
 * writes its bytes to a temporary folder, reads them through ConfigFileName, and compares the
 * result, the names, the error text and the complete log. The remaining tests cover paths that
 * cannot be read as a file, where the error text and the log must carry the same kind of message.
 * An empty list and a failed open both return false, and only ErrorText tells them apart.
 */
#include <ostream>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/DumpConfig.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/ScopedTestLog.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::ScopedTestLog;

struct ClassListCase {
    const char* name;
    // A string with a length, so a case can hold zero bytes; such literals pass their size
    // explicitly, as in 7 for X, a zero, junk and a line feed.
    std::string bytes;
    // Empty also means that GetList must return false.
    std::vector<std::u16string> classes;
};

// GoogleTest finds this by the argument's namespace and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ClassListCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::u16string> recordsWithoutStamp(const ScopedTestLog& log) {
    std::vector<std::u16string> records;
    for (const test::LogRecord& r : test::parseLogRecords(log.text()))
        records.push_back(r.withoutStamp());
    return records;
}

class ClassListTest : public ::testing::TestWithParam<ClassListCase> {};

TEST_P(ClassListTest, ReadsTheNamesInFileOrder) {
    const ClassListCase& c = GetParam();
    // Verbose, because the expected log has one Verbose record for each name.
    ScopedTestLog log(LOG_LEVEL_VERBOSE);
    test::TempFolder folder;
    test::writeBytes(folder.file("list.cfg"), c.bytes);

    DumpConfig settings;
    settings.ConfigFileName = folder.wide("list.cfg");
    EXPECT_EQ(settings.GetList(), !c.classes.empty());
    EXPECT_EQ(settings.ClassList, c.classes);
    EXPECT_EQ(settings.ErrorText, u"") << "a file that merely holds no name leaves no message";

    std::vector<std::u16string> expected;
    // One record per name in file order, then the count, which is written even when it is 0.
    for (const std::u16string& name : c.classes)
        expected.push_back(u"[Verbose] ZvTarnwick.exe!DumpConfig::GetList| Config Entry, class=" + name + u".");
    expected.push_back(u"[Information] ZvTarnwick.exe!DumpConfig::GetList| Parsed Config file, count=" +
                       fromUtf8(std::to_string(c.classes.size())) + u".");
    EXPECT_EQ(recordsWithoutStamp(log), expected);
}

// Longer than the 255 characters of one piece: it splits into 255 and 45.
const std::string k300(300, 'a');

std::string repeated(const std::string& unit, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += unit;
    return s;
}


INSTANTIATE_TEST_SUITE_P(
    Files, ClassListTest,
    ::testing::Values(
        ClassListCase{"ExampleFile", "# classes\n  Win32_BIOS  \n\nWin32_OperatingSystem\n",
                      {u"Win32_BIOS", u"Win32_OperatingSystem"}},
        ClassListCase{"CommentOnlyOnTheFirstByte", "#Win32_BIOS\n #Win32_BIOS\nA #not a comment\n",
                      {u"#Win32_BIOS", u"A #not a comment"}},
        ClassListCase{"TabAndCarriageReturnTrimmed", "Win32_BIOS\t\r\n", {u"Win32_BIOS"}},
        ClassListCase{"AllWhiteSpaceTrimmedInnerBlanksKept", " \t\v\fWin32 Disk  Drive\f\v\t \r\n",
                      {u"Win32 Disk  Drive"}},
        ClassListCase{"CrLfLines", "A\r\nB\r\n\r\nC", {u"A", u"B", u"C"}},
        ClassListCase{"LoneCarriageReturnStaysInside", "A\rB\n", {u"A\rB"}},
        ClassListCase{"LastLineWithoutLineFeed", "Win32_A\nWin32_B", {u"Win32_A", u"Win32_B"}},
        ClassListCase{"LongLineGivesTwoNames", k300 + "\n",
                      {fromUtf8(k300.substr(0, 255)), fromUtf8(k300.substr(255))}},
        ClassListCase{"LongCommentSkippedToItsLineEnd", "#" + std::string(600, 'c') + "tail\r\nNext\n",
                      {u"Next"}},
        ClassListCase{"LongCommentAsLastLine", "A\n#" + std::string(300, 'c'), {u"A"}},
        ClassListCase{"HashStartingTheSecondPieceOfALineSkipsThatPiece",
                      std::string(255, 'a') + "#x\nNext\n", {fromUtf8(std::string(255, 'a')), u"Next"}},
        ClassListCase{"LineOfExactlyOnePieceAndItsLineFeed", std::string(255, 'b') + "\r\nNext\n",
                      {fromUtf8(std::string(255, 'b')), u"Next"}},
        ClassListCase{"DuplicatesKept", "Win32_BIOS\nWin32_OS\nWin32_BIOS\n",
                      {u"Win32_BIOS", u"Win32_OS", u"Win32_BIOS"}},
        ClassListCase{"Utf8ByteOrderMarkReadAsUtf8", "\xEF\xBB\xBFWin32_BIOS\r\n Caf\xC3\xA9 \n",
                      {u"Win32_BIOS", u"Caf\u00E9"}},
        ClassListCase{"Utf8InvalidSequenceBecomesReplacement", "\xEF\xBB\xBF" "A\xE9" "B\n", {u"A\uFFFDB"}},
        ClassListCase{"Utf8CommentAndZeroCharacter",
                      "\xEF\xBB\xBF#" + repeated("\xC3\xA9", 300) + "\n" + std::string("X\0junk\n", 7) + " #Y\n",
                      {u"X", u"#Y"}},
        ClassListCase{"Utf8LongLineCutAtCharacters", "\xEF\xBB\xBF" + repeated("\xC3\xA9", 300) + "\n",
                      {std::u16string(255, u'\u00E9'), std::u16string(45, u'\u00E9')}},
        ClassListCase{"Utf16LeByteOrderMarkReadAsUtf16",
                      test::utf16LeWithMark(u"# list\r\n\tWin32_BIOS \r\nCaf\u00E9\r\n\r\n\u20AC"),
                      {u"Win32_BIOS", u"Caf\u00E9", u"\u20AC"}},
        ClassListCase{"Utf16LeCommentZeroAndLongLine",
                      test::utf16LeWithMark(u"#" + std::u16string(300, u'c') + u"\nA" + std::u16string(1, u'\0') + u"B\n" +
                              std::u16string(300, u'x')),
                      {u"A", std::u16string(255, u'x'), std::u16string(45, u'x')}},
        ClassListCase{"MarkNotAtTheStartIsAnsi", "A\n\xEF\xBB\xBF" "B\n", {u"A", u"\u00EF\u00BB\u00BF" u"B"}},
        ClassListCase{"Windows1252HighBytes", "\x80\x81\x8D\x9F\xA0\xE9\xFF\n",
                      {u"\u20AC\u0081\u008D\u0178\u00A0\u00E9\u00FF"}},
        ClassListCase{"ZeroByteEndsThePiece", std::string("Win32_A\0junk\nWin32_B\n", 21), {u"Win32_A", u"Win32_B"}},
        ClassListCase{"EmptyFile", "", {}},
        ClassListCase{"OnlyCommentsAndBlankLines", "# one\n\n   \n\t\r\n#two", {}}),
    test::CaseName());

TEST(ClassListMissingFile, ReportsTheOpenFailure) {
    ScopedTestLog log(LOG_LEVEL_VERBOSE);
    test::TempFolder folder;
    DumpConfig settings;
    // The percent sequence must come back unchanged, which shows that the name is never taken as a
    // format.
    settings.ConfigFileName = folder.wide("missing 100%s.cfg");
    EXPECT_FALSE(settings.GetList());
    const std::u16string message = u"File open error, file=" + settings.ConfigFileName + u".";
    EXPECT_EQ(settings.ErrorText, message);
    EXPECT_TRUE(settings.ClassList.empty());
    // The error is the only record: no count follows a failed open.
    EXPECT_EQ(recordsWithoutStamp(log),
              std::vector<std::u16string>{u"[Error] ZvTarnwick.exe!DumpConfig::GetList| " + message});
}

#ifndef _WIN32
// POSIX devices and pipes; tests/win32 has the Windows ones.
// Only a regular file is read; a device would never end and a pipe without
// a writer would block.
TEST(ClassListNotARegularFile, ReportsTheOpenFailureAtOnce) {
    ScopedTestLog log(LOG_LEVEL_VERBOSE);
    test::TempFolder folder;
    // Nobody opens the writing end, so a plain blocking open for reading would hang here.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    // An endless device, a pipe and a folder: all exist, yet each must give the same message as a
    // missing file.
    for (const std::string& path : {std::string("/dev/zero"), folder.file("fifo"), folder.path()}) {
        SCOPED_TRACE(path);
        // A new object for each path, so no error text carries over from the one before.
        DumpConfig settings;
        settings.ConfigFileName = fromUtf8(path);
        EXPECT_FALSE(settings.GetList());
        EXPECT_EQ(settings.ErrorText, u"File open error, file=" + settings.ConfigFileName + u".");
        EXPECT_TRUE(settings.ClassList.empty());
    }
}

#endif

} // namespace
} // namespace zv
