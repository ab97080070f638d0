// The log's bytes to lines: whatever the file holds, every line comes out
// once, whole, in bounded memory, however the bytes arrive.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "reader/source/LogLines.h"
#include "text/Utf.h"

namespace zv::reader {
namespace {

// Feeds UTF-16LE bytes to LogLines and collects the lines it hands to its sink as UTF-8. The table
// test reads each input in several piece sizes and expects the same lines from all of them. The
// other tests drive startFile, feed and finishFile by hand, to look at a line still waiting for
// its end and at the change from one file to the next.
struct Collected final : LogLineSink {
    std::vector<std::string> lines;
    bool line(std::u16string_view text, std::uint64_t leftOut) override {
        lines.push_back(toUtf8(text) + (leftOut != 0 ? "<" + std::to_string(leftOut) + " left out>" : ""));
        return true;
    }
};

// UTF-16LE of the text, the way the log stores it.
std::string le(std::u16string_view text) {
    // Low byte first. Surrogates are written unit by unit without a check, which lets the cases
    // hold broken pairs.
    std::string bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xff));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The lines of one file fed in pieces of `piece` bytes.
std::vector<std::string> linesOf(const std::string& bytes, std::size_t piece) {
    Collected sink;
    LogLines lines(sink);
    lines.startFile();
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(lines.feed(std::string_view(bytes).substr(at, piece)));
    // finishFile hands out what is still held, such as a last line without a line end, so the
    // lines are complete only after it.
    EXPECT_TRUE(lines.finishFile());
    return sink.lines;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(LogLines, EveryKindOfFileReadsTheSameInAnyPieces) {
    // Three characters more than a line may keep. The limit counts bytes and each character takes
    // two, so "<6 left out>" is 3 times 2. In the case with a further CR before the line end, that
    // CR is cut as well, which makes 8.
    const std::string big(kLogLineLimit / 2 + 3, 'x');
    const std::vector<Case> cases = {
        {"records", le(u"a| one\r\nb| two\r\n"), {"a| one", "b| two"}},
        {"empty file", "", {}},
        {"byte-order mark", "\xff\xfe" + le(u"a\r\n"), {"a"}},
        {"mark only at the start", le(u"a\r\n\xFEFF" u"b\r\n"), {"a", "\xEF\xBB\xBF" "b"}},
        {"message with a line feed", le(u"a| x\ny\r\n"), {"a| x", "y"}},
        {"lone carriage return kept", le(u"a\rb\r\n"), {"a\rb"}},
        {"empty lines", le(u"\r\n\r\n"), {"", ""}},
        {"last line without its end", le(u"a\r\nb"), {"a", "b"}},
        {"odd byte count", le(u"a\r\nb") + "c", {"a", "b\xEF\xBF\xBD"}},
        {"pair of surrogates", le(u"\xD83D\xDE00\r\n"), {"\xF0\x9F\x98\x80"}},
        {"lone high surrogate", le(u"a\xD800" u"b\r\n"), {"a\xEF\xBF\xBD" "b"}},
        {"lone low surrogate at the end", le(u"a\xDC00\r\n"), {"a\xEF\xBF\xBD"}},
        {"line past the limit", le(fromUtf8(big) + u"\r\nnext\r\n"),
         {std::string(kLogLineLimit / 2, 'x') + "<6 left out>", "next"}},
        {"line past the limit, CR cut", le(fromUtf8(big) + u"\r\r\n"),
         {std::string(kLogLineLimit / 2, 'x') + "<8 left out>"}},
    };
    for (const Case& c : cases) {
        // Pieces of 1 byte split every character and every CR LF; pieces of 3 cut at changing
        // places within the pairs; the large piece takes the short cases whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(linesOf(c.bytes, piece), c.lines);
        }
    }
}

TEST(LogLines, LineWithoutItsEndWaitsForIt) {
    Collected sink;
    LogLines lines(sink);
    lines.startFile();
    const std::string record = le(u"07/03/2013 14:05:09.042 [Error] a| half and half\r\n");
    // 31 is odd, so the piece ends in the middle of a character: 15 whole ones and one byte.
    ASSERT_TRUE(lines.feed(record.substr(0, 31)));
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_TRUE(lines.holdsPart());
    // The CR without its LF is no line end yet.
    ASSERT_TRUE(lines.feed(record.substr(31, record.size() - 33)));
    EXPECT_TRUE(sink.lines.empty());
    // The last two bytes are the line feed alone; only now is the line complete.
    ASSERT_TRUE(lines.feed(record.substr(record.size() - 2)));
    EXPECT_EQ(sink.lines, std::vector<std::string>{"07/03/2013 14:05:09.042 [Error] a| half and half"});
    EXPECT_FALSE(lines.holdsPart());
}

TEST(LogLines, NextFileStartsItsOwnBytePairs) {
    Collected sink;
    LogLines lines(sink);
    lines.startFile();
    // The "z" is half a character. finishFile turns it into U+FFFD as a line of its own; if it
    // were carried over, every pair of the next file would be shifted by one byte and its
    // byte-order mark missed.
    ASSERT_TRUE(lines.feed(le(u"old\r\n") + "z"));
    ASSERT_TRUE(lines.finishFile());
    lines.startFile();
    ASSERT_TRUE(lines.feed("\xff\xfe" + le(u"new\r\n")));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"old", "\xEF\xBF\xBD", "new"}));
}

} // namespace
} // namespace zv::reader
