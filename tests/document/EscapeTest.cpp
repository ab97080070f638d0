/*
 * Checks how text is made fit for an XML document: markup characters become entities, a carriage
 * return becomes a numeric reference, and characters that XML forbids become U+FFFD. A table of
 * inputs and expected outputs drives one parameterized test, which sends each text through the
 * converter of the shared fixture. The plain fixture tests then look at the end of a view, at
 * strings that arrive in a Variant, and at whether the result is well-formed inside an element.
 */
#include <ostream>
#include <string>

#include "convert/ConvertTest.h"
#include "support/CaseName.h"

namespace zv {
namespace {

using test::ConvertTest;

struct EscapeCase {
    std::string name;
    std::u16string text;
    std::u16string expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// EscapeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds texts that a literal can't spell, since a universal character name may not denote a lone
// surrogate.
std::u16string units(std::initializer_list<char16_t> list) {
    return std::u16string(list);
}

// In TwoHighSurrogatesThenLow the first 0xD83D has no low half behind it and becomes U+FFFD, while
// the second pairs with 0xDE00 and stays U+1F600. Rows with an embedded zero pass the length, 5
// for a, b, the zero, & and c; without it the constructor would stop at the zero and the row would
// test nothing.
const EscapeCase kEscapeCases[] = {
    {"Markup", u"a<b&c>d", u"a&lt;b&amp;c&gt;d"},
    {"EntityEscapedAgain", u"&amp;&lt;", u"&amp;amp;&amp;lt;"},
    {"QuotesAndApostrophesKept", u"\"'", u"\"'"},
    {"Empty", u"", u""},
    {"OnlyMarkup", u"<<>>", u"&lt;&lt;&gt;&gt;"},
    {"TabAndLineFeedKept", u"a\tb\nc", u"a\tb\nc"},
    // A parser reads a literal carriage return back as a line feed.
    {"CarriageReturnAsReference", u"a\rb\r\nc\r", u"a&#13;b&#13;\nc&#13;"},
    {"LongCarriageReturns", u"abcdefghijklmno\rpqrstuvwxyz\r\r", u"abcdefghijklmno&#13;pqrstuvwxyz&#13;&#13;"},
    {"ControlOne", u"x\u0001y", u"x\uFFFDy"},
    {"ControlEightAndEleven", units({u'\u0008', u'\u000B', u'\u000C'}), u"\uFFFD\uFFFD\uFFFD"},
    {"ControlFourteenToThirtyOne", units({u'\u000E', u'\u001F', u' '}), u"\uFFFD\uFFFD "},
    {"NonCharacters", units({0xFFFE, 0xFFFF, 0xFFFD}), u"\uFFFD\uFFFD\uFFFD"},
    {"PairedSurrogatesKept", u"\U0001F600", u"\U0001F600"},
    {"UnpairedHighSurrogate", units({u'a', 0xD83D, u'b'}), u"a\uFFFDb"},
    {"UnpairedHighSurrogateAtEnd", units({u'a', 0xD83D}), u"a\uFFFD"},
    {"UnpairedLowSurrogate", units({0xDE00, u'a'}), u"\uFFFDa"},
    {"TwoHighSurrogatesThenLow", units({0xD83D, 0xD83D, 0xDE00}), u"\uFFFD\U0001F600"},
    {"DeleteAndC1ControlsAllowed", units({0x7F, 0x85, 0x9F}), units({0x7F, 0x85, 0x9F})},
    {"StopsAtZero", std::u16string(u"ab\0&c", 5), u"ab"},
    // Longer texts, for the runs taken several units at a time.
    {"LongMarkupAtEveryKindOfPlace", u"abcdefgh<ijklmnopqrs&tuvwxyz0123456789>ABCDEFG&",
     u"abcdefgh&lt;ijklmnopqrs&amp;tuvwxyz0123456789&gt;ABCDEFG&amp;"},
    {"LongStopsAtZero", std::u16string(u"abcdefghijkl\0mnopqrstuvwxyz", 27), u"abcdefghijkl"},
    {"LongControlAndSurrogates", units({u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', 0x0001, u'j', u'k', u'l',
                                        u'm', u'n', u'o', u'p', 0xD83D, 0xDE00, u'q', 0xDE00, u'r'}),
     units({u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', 0xFFFD, u'j', u'k', u'l', u'm', u'n', u'o', u'p',
            0xD83D, 0xDE00, u'q', 0xFFFD, u'r'})},
    {"LongWideTextKept", u"\u00e9\u00e8\u20ac\u4e2d\u6587\u00fc\u00f6\u00e4\u00df\u0416\u20ac\uE000\uFFFD",
     u"\u00e9\u00e8\u20ac\u4e2d\u6587\u00fc\u00f6\u00e4\u00df\u0416\u20ac\uE000\uFFFD"},
};

class EscapeXmlTest : public ConvertTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeXmlTest, ReplacesMarkupAndForbiddenCharacters) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(written(c.text), c.expected);
    // Replacing a forbidden character is normal work: it neither counts as an error nor leaves a
    // log record.
    EXPECT_EQ(converter_.errorCount(), 0u);
    EXPECT_TRUE(test::recordsOf(log_).empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, EscapeXmlTest, ::testing::ValuesIn(kEscapeCases), test::CaseName{});

TEST_F(ConvertTest, EscapingLooksNoFurtherThanTheText) {
    const std::u16string_view text = u"a&b<c";
    // The next unit in memory is '<', so code that ignored the view's length would write &lt; too.
    EXPECT_EQ(written(text.substr(0, 3)), u"a&amp;b");
    EXPECT_EQ(written(text.substr(0, 0)), u"");
    // A high surrogate at the end has no partner within the text.
    const std::u16string_view pair = u"\U0001F600";
    // The low half still lies just behind the view; reading one unit too far would keep the pair.
    EXPECT_EQ(written(pair.substr(0, 1)), u"\uFFFD");
}

TEST_F(ConvertTest, DocumentBuiltFromForbiddenCharactersIsWellFormed) {
    std::u16string hostile;
    // Starts at 1 because a zero would end the text there and hide everything after it.
    for (char16_t c = 0x01; c < 0x20; ++c)
        hostile.push_back(c);
    hostile += u"<tag attr=\"x\">&amp;</tag>";
    hostile.push_back(0xD800);
    hostile += u"mid";
    hostile.push_back(0xDC00);
    hostile.push_back(0xFFFE);
    hostile.push_back(0xFFFF);
    hostile += u"\U0001F600 end";

    Variant value;
    test::put(*value.get(), test::bstr(hostile));
    const std::u16string text = written(converter_.valueText(CIM_STRING, *value));
    EXPECT_EQ(text.find(u'\u0001'), std::u16string::npos);
    EXPECT_EQ(converter_.errorCount(), 0u);
    EXPECT_TRUE(xmlAccepts(log_.folder(), u"<VALUE>" + text + u"</VALUE>"));
    // The check is meant: the same text unmended is refused.
    EXPECT_FALSE(xmlAccepts(log_.folder(), u"<VALUE>x\u0001</VALUE>"));
}

TEST_F(ConvertTest, TextWithSurrogatePairsAndTabsRoundTrips) {
    const std::u16string text = u"Grüße\t\U0001F600\n\u4E2D";
    Variant value;
    test::put(*value.get(), test::bstr(text));
    EXPECT_EQ(written(converter_.valueText(CIM_STRING, *value)), text);
    Variant withReturn;
    test::put(*withReturn.get(), test::bstr(u"a\r\nb"));
    // Only the carriage return becomes a reference. Written literally, the two characters would
    // reach a parser's user as a single line feed.
    EXPECT_EQ(written(converter_.valueText(CIM_STRING, *withReturn)), u"a&#13;\nb");
}

} // namespace
} // namespace zv
