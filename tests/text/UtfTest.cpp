#include "text/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

// Names from the system survive the trip into wide text and back byte for
// byte, while the text shown to people gets replacement characters.
TEST(SystemBytes, RoundTripExactlyWhateverTheBytes) {
    struct Case {
        std::string bytes;
        std::u16string wide;
        std::string shown; // toUtf8 of the wide text
    };
    const Case cases[] = {
        {"plain.xml", u"plain.xml", "plain.xml"},
        {"caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"a\xFF" "b", u"a\xDCFF" u"b", "a\xEF\xBF\xBD" "b"},
        {"\xE9t\xE9", u"\xDCE9t\xDCE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},
        // Torn, overlong and surrogate sequences: each byte on its own.
        {"\xE2\x82", u"\xDCE2\xDC82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", u"\xDCC0\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A valid character next to a stray byte keeps both.
        {"\xF0\x9F\x98\x80\x80", u"\U0001F600\xDC80", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::u16string wide = fromSystemBytes(c.bytes);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(toSystemBytes(wide), c.bytes);
        EXPECT_EQ(toUtf8(wide), c.shown);
        EXPECT_EQ(toUtf8(fromUtf8(c.bytes)), c.shown);
    }
}

TEST(SystemBytes, EveryByteValueSurvives) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(toSystemBytes(fromSystemBytes(all)), all);
}

TEST(SystemBytes, OtherLoneSurrogatesHaveNoByte) {
    EXPECT_EQ(toSystemBytes(u"a\xD800" u"b\xDC7F"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

} // namespace
} // namespace zv
