/*
 * Checks the conversions between Windows-1252 bytes and UTF-16 in both directions: fixed samples
 * first, then all 256 byte values there and back, then characters that the code page lacks.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Codepage.h"

namespace zv {
namespace {

TEST(Codepage, DecodesWindows1252WithUndefinedBytesAsThemselves) {
    EXPECT_EQ(platform::ansiToWide("Az\x7f"), u"Az\x7f");
    EXPECT_EQ(platform::ansiToWide("\x80\x82\x83\x8a\x8c\x8e\x91\x99\x9c\x9e\x9f"),
              u"\u20ac\u201a\u0192\u0160\u0152\u017d\u2018\u2122\u0153\u017e\u0178");
    EXPECT_EQ(platform::ansiToWide("\x81\x8d\x8f\x90\x9d"), u"\u0081\u008d\u008f\u0090\u009d");
    EXPECT_EQ(platform::ansiToWide("\xa0\xe9\xff"), u"\u00a0\u00e9\u00ff");
    EXPECT_EQ(platform::ansiToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Codepage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::u16string wide = platform::ansiToWide(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(platform::wideToAnsi(wide), all);
}

TEST(Codepage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // U+0080 must not turn into byte 0x80, which belongs to the euro sign. The surrogate pair of
    // U+1F600 counts as one character, so four characters give four marks.
    EXPECT_EQ(platform::wideToAnsi(u"\u20ac\u0100\u0080\u65e5\U0001F600x"), "\x80????x");
    EXPECT_EQ(platform::wideToAnsi(std::u16string{char16_t(0xD800), u'a', char16_t(0xDC00)}), "?a?") << "unpaired surrogates";
}

} // namespace
} // namespace zv
